// The service thread's wake-ups: every kick is followed by a pass that sees what the kicker did
// before kicking, and a burst of requests is gathered into few passes. The tick is set far off so
// that only the kicks can drive the passes: a lost wake-up shows as a pass that never comes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "link/serial_poller.h"

namespace {

constexpr int kNoTickMs = 600000;

// Counts the passes and remembers the latest value of `queued` a pass has seen.
struct Recorder {
  std::atomic<long> queued{0};
  std::atomic<int> passes{0};
  std::mutex lock;
  std::condition_variable changed;
  long seen = 0;

  void Pass() {
    passes++;
    std::lock_guard<std::mutex> hold(lock);
    seen = queued.load();
    changed.notify_all();
  }
  // True once a pass has seen at least `value`, within a bound far above any wake-up time.
  bool SeenBy(long value) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(5), [&] { return seen >= value; });
  }
};

SerialPoller MakePoller(Recorder& r) {
  return SerialPoller([](PollInterest*, int) { return 0; },
                      [&r](const PollInterest*, int, SerialPoller::Cause) { r.Pass(); }, [] {}, kNoTickMs);
}

// Kick and KickSoon each, one request at a time: the next comes only once the last was served,
// which is where a cleared-too-late pending flag would swallow a wake-up.
TEST(SerialPollerTest, EveryRequestIsServedByALaterPass) {
  for (bool soon : {false, true}) {
    Recorder r;
    SerialPoller poller = MakePoller(r);
    poller.Start();
    for (long i = 1; i <= 1000; ++i) {
      r.queued = i;
      soon ? poller.KickSoon() : poller.Kick();
      ASSERT_TRUE(r.SeenBy(i)) << (soon ? "KickSoon " : "Kick ") << i << " was never served";
    }
    poller.Stop();
  }
}

// Several senders at once, each also without waiting for the pass: the last thing any of them
// queued is seen by some pass.
TEST(SerialPollerTest, RequestsFromSeveralThreadsAreAllServed) {
  Recorder r;
  SerialPoller poller = MakePoller(r);
  poller.Start();
  std::thread senders[3];
  for (int t = 0; t < 3; ++t) {
    senders[t] = std::thread([&, t] {
      for (int i = 0; i < 20000; ++i) {
        r.queued.fetch_add(1);
        (t + i) % 2 ? poller.KickSoon() : poller.Kick();
      }
    });
  }
  for (std::thread& sender : senders) sender.join();
  EXPECT_TRUE(r.SeenBy(60000));
  poller.Stop();
}

// A burst of KickSoon calls costs a pass to start gathering and few more, not one pass each.
TEST(SerialPollerTest, ABurstOfSoonRequestsIsGathered) {
  Recorder r;
  SerialPoller poller = MakePoller(r);
  poller.Start();
  for (long i = 1; i <= 10000; ++i) {
    r.queued = i;
    poller.KickSoon();
  }
  ASSERT_TRUE(r.SeenBy(10000));
  EXPECT_LT(r.passes.load(), 1000);
  EXPECT_GE(r.passes.load(), 1);
  poller.Stop();
}

// A pass says why it runs: a descriptor alone (the port's own "interrupt", which services only
// the slots on its line), or a kick, which services every slot.
TEST(SerialPollerTest, APassTellsADescriptorFromAKick) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<SerialPoller::Cause, bool>> passes;  // cause, descriptor readable
  SerialPoller poller(
      [&](PollInterest* out, int) {
        out[0] = PollInterest{pipe_fds[0], true, false, 7};
        return 1;
      },
      [&](const PollInterest* ready, int count, SerialPoller::Cause cause) {
        char byte;
        if (count > 0 && ready[0].readable) (void)!read(pipe_fds[0], &byte, 1);
        std::lock_guard<std::mutex> hold(lock);
        passes.emplace_back(cause, count > 0 && ready[0].readable && ready[0].tag == 7);
        changed.notify_all();
      },
      [] {}, kNoTickMs);
  poller.Start();
  auto pass = [&](size_t n) {  // the n-th pass, once it has run
    std::unique_lock<std::mutex> hold(lock);
    if (!changed.wait_for(hold, std::chrono::seconds(5), [&] { return passes.size() >= n; })) {
      return std::make_pair(SerialPoller::Cause::kGathered, false);  // never came: fails below
    }
    return passes[n - 1];
  };
  ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
  EXPECT_EQ(pass(1), std::make_pair(SerialPoller::Cause::kDescriptors, true));
  poller.Kick();
  EXPECT_EQ(pass(2), std::make_pair(SerialPoller::Cause::kKick, false));
  poller.Stop();
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

}  // namespace
