// The system log's line at the end of a call: who, how long and how, for each way a call ends.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

#include "driver/serial.h"
#include "host/keyboard.h"
#include "host/signals.h"
#include "terminal/input_door.h"
#include "terminal/output.h"
#include "terminal/shutdown.h"
#include "terminal/time_limit.h"

namespace {

// The call began 5 minutes and 12 seconds ago, on node 3, for Jo Caller.
void Begin(InputDoor& t) {
  t.door.caller.UserName = "JO CALLER";
  t.door.caller.NodeNumber = 3;
  t.door.time.StartSecond = t.fake.clock.SecondsSinceMidnight();
  t.fake.clock.AdvanceSeconds(312);
}

// The last line of the system log, once the call has ended.
std::string EndLine(InputDoor& t) {
  const auto& log = t.fake.system.log;
  if (log.empty()) return "";
  EXPECT_EQ(log.back().first, LogPriority::kInfo);
  return log.back().second;
}

class CallEndLog : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSignalHandlers();
    TakePendingSignal();
  }
  void TearDown() override {
    TakePendingSignal();
    for (int s : {SIGHUP, SIGTERM, SIGINT, SIGPIPE}) std::signal(s, SIG_DFL);
  }
};

TEST_F(CallEndLog, SaysHowEachCallEnded) {
  struct Case {
    const char* how;
    std::function<void(InputDoor&)> end;
  } cases[] = {
      {"normal", [](InputDoor& t) { DoorClose(t.door); }},
      {"carrier lost",
       [](InputDoor& t) {
         t.uart->SetCarrier(false);
         ComServiceOnce(t.driver);
         DoorSend(t.door, "x");
       }},
      {"time up", [](InputDoor& t) { TimeCheck(t.door, 0); }},
      {"keyboard time-out",
       [](InputDoor& t) {
         t.door.settings.InputTimeout = 60;
         DoorInput(t.door, "? ", 0, 10, 14);
       }},
      {"sysop",
       [](InputDoor& t) {
         t.fake.keyboard.Press(pc_key::Extended(pc_key::kF8));
         DoorInput(t.door, "? ", 0, 10, 14);
       }},
      {"signal",
       [](InputDoor& t) {
         t.fake.waiter.on_wait = [&t] {
           ComServiceOnce(t.driver);
           std::raise(SIGTERM);
         };
         DoorInput(t.door, "? ", 0, 10, 14);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    InputDoor t(2400);
    Begin(t);
    const int start = t.door.time.StartSecond;
    ASSERT_TRUE(EndsTheProgram([&] { c.end(t); }));
    ASSERT_FALSE(t.fake.system.log.empty());
    const std::string line = EndLine(t);
    EXPECT_TRUE(line.starts_with("node 3: call of JO CALLER ended after 00:0")) << line;
    EXPECT_TRUE(line.ends_with(std::string(": ") + c.how)) << line;
    // The goodbye's own pauses count too: the time is the clock's at the very end.
    char expected[16];
    const int seconds = t.fake.clock.SecondsSinceMidnight() - start;
    std::snprintf(expected, sizeof expected, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    EXPECT_NE(line.find(std::string("after ") + expected + ": "), std::string::npos) << line;
    EXPECT_GE(seconds, 312);
    EXPECT_EQ(t.fake.system.log.size(), 1u) << "one line per call";
  }
}

// The first way out decides: a carrier lost during the goodbye of a normal end changes nothing,
// and the inner run that finishes the shutdown writes the one line.
TEST_F(CallEndLog, ACarrierLostWhileClosingKeepsTheFirstReason) {
  InputDoor t(2400);
  Begin(t);
  t.fake.waiter.on_wait = [&] {
    ComServiceOnce(t.driver);
    if (t.Row(1).starts_with("Closing Door . ")) t.uart->SetCarrier(false);
  };
  ASSERT_TRUE(EndsTheProgram([&] { DoorClose(t.door); }));
  ASSERT_TRUE(t.ScreenHas("Carrier Dropped..."));
  ASSERT_EQ(t.fake.system.log.size(), 1u);
  EXPECT_TRUE(EndLine(t).ends_with(": normal")) << EndLine(t);
}

TEST_F(CallEndLog, AnUnnamedCallerAndACallAcrossMidnight) {
  InputDoor t;
  t.door.caller.UserName = "          ";
  t.door.caller.NodeNumber = 0;
  t.door.time.StartSecond = 86400 - 30;  // 23:59:30; the fake clock stands at noon
  EXPECT_EQ(CallEndLine(t.door, 45), "node ?: call of an unknown caller ended after 00:01:15: normal");
  t.door.time.StartSecond = -1;  // a run that never went through the start-up
  EXPECT_EQ(CallEndLine(t.door, 45), "node ?: call of an unknown caller ended: normal");
}

}  // namespace
