#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "fakes/test_door.h"
#include "host/program_end.h"
#include "terminal/output.h"
#include "terminal/time_limit.h"

namespace {

int Minute(int hours, int minutes) { return hours * 60 + minutes; }

// A door whose caller came in at the given minute of the day with the given logoff minute.
struct TimedDoor : TestDoor {
  TimedDoor(int entry_minute, int logoff_minute) {
    fake.clock.Set(entry_minute * 60);
    door.caller.EntryTime = fake.clock.TimeOfDay().substr(0, 5);
    door.caller.LogoffMinute = static_cast<float>(logoff_minute);
  }
  void At(int minute) { fake.clock.Set(minute * 60 + 30); }
  // The warnings on the caller's area, in order: "5", "3", "1" and "E" for time up.
  std::string Messages() const {
    std::string seen;
    for (int row = 1; row <= 23; ++row) {
      std::string text = Text(row);
      if (text.starts_with("You have ")) seen += text.substr(9, 1);
      if (text == "Sorry, but your time is up!") seen += "E";
    }
    return seen;
  }
};

TEST(MinutesLeft, FromTheLogoffMinute) {
  TimedDoor t(590, 600);
  EXPECT_EQ(MinutesLeft(t.door), 10);
  t.At(600);
  EXPECT_EQ(MinutesLeft(t.door), 0);
}

// A logoff minute far beyond any call (one that did not come through a reader's limit) still
// gives a whole number of minutes from the one it holds, never a wrapped or undefined one.
TEST(MinutesLeft, FromALogoffMinuteBeyondAnyCall) {
  struct Case {
    float logoff;
    int left;  // at 12:00
  };
  const Case cases[] = {
      {1e12f, 1000000000 - 720},
      {std::numeric_limits<float>::infinity(), 1000000000 - 720},
      {-1e12f, -1000000000 - 720},
      {std::numeric_limits<float>::quiet_NaN(), -720},
      {750.9f, 30},  // toward zero, as before
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logoff);
    TimedDoor t(Minute(12, 0), 0);
    t.door.caller.LogoffMinute = c.logoff;
    EXPECT_EQ(MinutesLeft(t.door), c.left);
  }
}

TEST(MinutesLeft, RightAcrossMidnight) {
  struct Case {
    const char* name;
    int entry, logoff;
    std::vector<std::pair<int, int>> looks;  // minute of the day, minutes left expected
  } cases[] = {
      {"call runs past midnight",
       Minute(23, 0),
       1500,
       {{Minute(23, 50), 70}, {Minute(0, 5), 55}, {Minute(0, 59), 1}, {Minute(1, 0), 0}}},
      {"first look after midnight", Minute(23, 0), 1500, {{Minute(0, 5), 55}}},
      {"logoff before midnight, seen after it",
       Minute(23, 0),
       1430,
       {{Minute(23, 20), 30}, {Minute(0, 10), -20}}},
      {"logoff minute passed unseen in the day",
       Minute(12, 0),
       Minute(13, 0),
       {{Minute(12, 0), 60}, {Minute(15, 0), -120}}},
      {"clock set back an hour is no midnight",
       Minute(12, 0),
       Minute(13, 0),
       {{Minute(12, 30), 30}, {Minute(11, 30), 90}}},
      {"a second midnight",
       Minute(23, 0),
       4000,
       {{Minute(23, 0), 2620}, {Minute(1, 0), 2500}, {Minute(23, 0), 1180}, {Minute(0, 30), 1090}}},
  };
  for (const auto& c : cases) {
    TimedDoor t(c.entry, c.logoff);
    for (const auto& [minute, left] : c.looks) {
      t.At(minute);
      EXPECT_EQ(MinutesLeft(t.door), left) << c.name << " at " << minute;
    }
  }
}

TEST(TimeCheck, WarningsAtFiveThreeAndOneEachOnce) {
  struct Case {
    std::vector<int> checks;
    std::string messages;
  } cases[] = {
      {{5}, "5"},
      {{5, 5, 4}, "5"},
      {{4, 3, 2, 1}, "31"},
      {{6, 5, 4, 3, 2, 1}, "531"},
      {{3, 4, 3}, "3"},              // only the warning with the same number is blocked
      {{5, 3, 6, 5, 4, 3}, "5353"},  // a chat credit: each warning comes again
      {{7, 6, 2}, ""},
  };
  for (const auto& c : cases) {
    TimedDoor t(Minute(12, 0), Minute(13, 0));
    for (int m : c.checks) TimeCheck(t.door, m);
    EXPECT_EQ(t.Messages(), c.messages) << c.messages;
    EXPECT_EQ(t.fake.waiter.waits, 0);  // warnings do not pause
  }
}

TEST(TimeCheck, WarningInLightRedOnItsOwnLineWithTheBell) {
  TimedDoor t(Minute(12, 0), Minute(12, 5));
  t.door.caller.PageBell = -1;
  DoorPrint(t.door, "text", 0, 0, 7);  // a caller with exactly five minutes: at the first print
  EXPECT_EQ(t.Text(1), "");
  EXPECT_EQ(t.Text(2), "You have 5 minutes remaining.");
  EXPECT_EQ(t.Attr(2, 1), 0x0C);
  EXPECT_EQ(t.Text(3), "text");
  EXPECT_EQ(t.Attr(3, 1), 0x07);  // the line keeps its own colour after the warning
  EXPECT_EQ(t.fake.video.Bells(), 1u);
  EXPECT_EQ(t.door.caller.MinutesRemaining, 5);
  EXPECT_EQ(t.door.time.WarnLevel, 5);
}

TEST(TimeCheck, TimeUpEndsTheCallOnce) {
  for (const std::vector<int>& checks : {std::vector<int>{2, 0}, std::vector<int>{-7}}) {
    TimedDoor t(Minute(12, 0), Minute(13, 0));
    EXPECT_THROW(
        {
          for (int m : checks) TimeCheck(t.door, m);
        },
        ProgramEnd);
    EXPECT_EQ(t.Messages(), "E");
    EXPECT_EQ(t.door.time.WarnLevel, 99);
  }
}

TEST(TimeCheck, LogoffMinutePassedDuringASilenceStillEndsTheCall) {
  TimedDoor t(Minute(23, 0), Minute(23, 30));
  DoorPrint(t.door, "before", 0, 1, 7);
  t.At(Minute(0, 45));  // a shell or a long silence over the logoff minute and midnight
  EXPECT_THROW(DoorPrint(t.door, "after", 0, 1, 7), ProgramEnd);
  EXPECT_EQ(t.Messages(), "E");
}

TEST(TimeCheck, WarningsAndTheEndComeAcrossMidnight) {
  TimedDoor t(Minute(23, 0), 1443);  // logoff at 00:03 the next day
  for (int minute : {Minute(23, 58), Minute(0, 0), Minute(0, 2)}) {
    t.At(minute);
    DoorPrint(t.door, ".", 0, 1, 7);
  }
  EXPECT_EQ(t.Messages(), "531");
  t.At(Minute(0, 3));
  EXPECT_THROW(DoorPrint(t.door, ".", 0, 1, 7), ProgramEnd);
  EXPECT_EQ(t.Messages(), "531E");
}

}  // namespace
