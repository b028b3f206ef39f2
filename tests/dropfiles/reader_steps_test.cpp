#include "dropfiles/reader_steps.h"

#include <gtest/gtest.h>

namespace {

TEST(LogoffMinuteAt, WholeMinutesSinceMidnightPlusTheTimeAllowed) {
  struct Case {
    int seconds;
    float allowed;
    float expected;
  };
  const Case cases[] = {
      {0, 0, 0},
      {59, 10, 10},             // the started minute does not count
      {60, 10, 11},
      {12 * 3600 + 30, 45, 765},
      {86399, 90, 1529},        // past midnight: not wrapped
      {3600, 0.5f, 60.5f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LogoffMinuteAt(c.seconds, c.allowed), c.expected) << c.seconds << " + " << c.allowed;
  }
}

TEST(ReaderSteps, EntryTimeAndSysopNameOnTheRecord) {
  CallerRecord caller;
  caller.SysopFirstName = "Sam";
  caller.SysopLastName = "Sysop";
  SetSysopFullName(caller);
  EXPECT_EQ(caller.SysopFullName, "Sam Sysop");
  EXPECT_EQ(SysopFullNameOf("", ""), " ");

  caller.TimeAllowed = 30;
  SetEntryTimes(caller, 9 * 3600 + 5 * 60 + 59, "09:05:59");
  EXPECT_EQ(caller.EntryTime, "09:05");
  EXPECT_EQ(caller.LogoffMinute, 9 * 60 + 5 + 30);
  EXPECT_EQ(EntryTimeOf("9:5"), "9:5");
}

}  // namespace
