// The transmit policy's decisions over a fake clock, a row per situation. Each row is a script of
// sends, the sender's passes and the service thread's looks, as the driver makes them, with the
// decision expected at every step; the times sit on either side of each number, so a changed
// number or rule fails a row.
#include "link/transmit_policy.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "fakes/fake_monotonic_clock.h"

namespace {

using Path = TransmitPolicy::Path;

constexpr size_t kRing = 8192;

struct Step {
  enum Kind { kSend, kLook } kind;
  long long after_us;  // the clock moves this far before the step
  bool thread = true;  // the service thread runs
  size_t queued = 0;   // the transmit count once the text is in
  bool was_empty = false;
  Path path = Path::kLeave;  // kSend: the decision
  bool streaming = false;    // kLook: whether the thread leaves the port to the sender
};

// A text queued; a decision for the sender's thread is followed by its pass, as in the driver.
Step Send(long long after_us, size_t queued, bool was_empty, Path path, bool thread = true) {
  return {Step::kSend, after_us, thread, queued, was_empty, path, false};
}
// A gathered pass of the service thread asks whether the sender is streaming.
Step Look(long long after_us, bool streaming) {
  return {Step::kLook, after_us, true, 0, false, Path::kLeave, streaming};
}

std::string Name(Path path) {
  switch (path) {
    case Path::kLeave: return "leave";
    case Path::kThread: return "thread";
    case Path::kSender: return "sender";
    case Path::kSenderGathered: return "sender, gathered";
  }
  return "?";
}

struct Row {
  const char* situation;
  std::vector<Step> steps;
};

// Eight texts of a line, 60 us apart into an idle line, starting now: each the sender's own.
std::vector<Step> EightOwnPasses() {
  std::vector<Step> steps{Send(0, 80, true, Path::kSender)};
  for (int i = 1; i < 8; ++i) steps.push_back(Send(60, 80, true, Path::kSender));
  return steps;
}

std::vector<Step> Then(std::vector<Step> first, const std::vector<Step>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

const Row kRows[] = {
    {"first send after quiet is written by the sender", {Send(0, 80, true, Path::kSender)}},
    {"a send behind bytes still waiting is the thread's", {Send(0, 160, false, Path::kThread)}},
    {"a send within 50 us of the sender's own pass belongs to a stream",
     {Send(0, 80, true, Path::kSender), Send(49, 80, true, Path::kThread), Send(1, 80, true, Path::kSender)}},
    {"a burst within the window: eight own passes, then the thread",
     Then(EightOwnPasses(), {Send(60, 80, true, Path::kThread), Send(60, 80, true, Path::kThread)})},
    {"sends refused within the quiet time do not use the window up",
     Then({Send(0, 80, true, Path::kSender), Send(10, 80, true, Path::kThread),
           Send(10, 80, true, Path::kThread)},
          {Send(30, 80, true, Path::kSender), Send(60, 80, true, Path::kSender),
           Send(60, 80, true, Path::kSender), Send(60, 80, true, Path::kSender),
           Send(60, 80, true, Path::kSender), Send(60, 80, true, Path::kSender),
           Send(60, 80, true, Path::kSender), Send(60, 80, true, Path::kThread)})},
    {"the window rolls over 1000 us after it began",
     Then(EightOwnPasses(), {Send(579, 80, true, Path::kThread), Send(1, 80, true, Path::kSender),
                             Send(60, 80, true, Path::kSender)})},
    {"a full ring is the sender's, gathered, however soon after its last pass",
     {Send(0, 80, true, Path::kSender), Send(1, kRing, false, Path::kSenderGathered),
      Send(1, kRing, true, Path::kSenderGathered)}},
    {"a streaming sender: the thread leaves the port to it for 2000 us after its pass",
     {Look(0, false), Send(0, 80, true, Path::kSender), Look(1999, true), Look(1, false),
      Send(0, kRing, false, Path::kSenderGathered), Look(1999, true), Look(1, false)}},
    {"a send left to the thread does not make the sender streaming",
     {Send(0, 80, true, Path::kSender), Look(2000, false), Send(0, 160, false, Path::kThread),
      Look(1, false)}},
    {"without the thread only a send into an empty ring is serviced at once, every time",
     Then(std::vector<Step>(10, Send(0, 80, true, Path::kSender, false)),
          {Send(0, 160, false, Path::kLeave, false), Send(0, kRing, false, Path::kLeave, false),
           Send(0, kRing, true, Path::kSender, false)})},
};

TEST(TransmitPolicyTest, DecisionsOverTime) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.situation);
    FakeMonotonicClock clock;
    TransmitPolicy policy(clock);
    for (size_t i = 0; i < row.steps.size(); ++i) {
      const Step& step = row.steps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1));
      clock.AdvanceUs(step.after_us);
      if (step.kind == Step::kLook) {
        EXPECT_EQ(policy.SenderStreaming(), step.streaming);
        continue;
      }
      const Path path = policy.AfterQueue(step.thread, step.queued, kRing, step.was_empty);
      EXPECT_EQ(Name(path), Name(step.path));
      if (path == Path::kSender || path == Path::kSenderGathered) policy.AfterSenderPass(path, false);
    }
  }
}

// After the sender's own pass: what it left wakes the thread now; a gathered pass has the thread
// come back for what the device kept.
TEST(TransmitPolicyTest, WakeRuleAfterTheSendersPass) {
  struct Case {
    Path path;
    bool left;
    bool now, soon;
  };
  const Case cases[] = {
      {Path::kSender, false, false, false},
      {Path::kSender, true, true, false},
      {Path::kSenderGathered, false, false, true},
      {Path::kSenderGathered, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.path) + (c.left ? ", bytes left" : ", nothing left"));
    FakeMonotonicClock clock;
    TransmitPolicy policy(clock);
    const TransmitPolicy::Wake wake = policy.AfterSenderPass(c.path, c.left);
    EXPECT_EQ(wake.now, c.now);
    EXPECT_EQ(wake.soon, c.soon);
  }
}

// The choices that need no clock: the ring that will not take a text, the push before a wait,
// the 8250 model's batches and a layer's held bytes.
TEST(TransmitPolicyTest, FixedRulesAndSizes) {
  EXPECT_EQ(Name(TransmitPolicy::WhenFull(true)), Name(Path::kSenderGathered));
  EXPECT_EQ(Name(TransmitPolicy::WhenFull(false)), Name(Path::kLeave));
  EXPECT_EQ(Name(TransmitPolicy::BeforeWait(true)), Name(Path::kSender));
  EXPECT_EQ(Name(TransmitPolicy::BeforeWait(false)), Name(Path::kLeave));

  struct GatherCase {
    bool asked, modem_lines, link_takes, gathers;
  };
  const GatherCase gathers[] = {
      {true, false, true, true},   {false, false, true, false}, {true, true, true, false},
      {true, false, false, false}, {true, true, false, false},
  };
  for (const GatherCase& c : gathers) {
    SCOPED_TRACE(testing::Message() << "asked " << c.asked << " modem lines " << c.modem_lines
                                    << " link takes " << c.link_takes);
    EXPECT_EQ(TransmitPolicy::MayGather(c.asked, c.modem_lines, c.link_takes), c.gathers);
  }

  EXPECT_EQ(TransmitPolicy::BatchBytes(false), 8192);
  EXPECT_EQ(TransmitPolicy::BatchBytes(true), 131072);
  EXPECT_TRUE(TransmitPolicy::KeepsBack(true, 131071));
  EXPECT_FALSE(TransmitPolicy::KeepsBack(true, 131072));
  EXPECT_FALSE(TransmitPolicy::KeepsBack(false, 1));
  EXPECT_TRUE(TransmitPolicy::LayerTakesMore(16384));
  EXPECT_FALSE(TransmitPolicy::LayerTakesMore(16385));
}

}  // namespace
