/*
 * Drives the local login over a fake door: a test queues the typed keys, calls LocalLogin, then
 * compares the caller record, the screen rows or the fake clock with what those keys should give.
 * The keys go in before the call, since the login reads them while it runs. Every run gets a new
 * TestDoor, so no record or screen text carries over from one to the next. The last test queues no
 * keys and ends the run from inside a wait.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "door/local_login.h"
#include "fakes/test_door.h"
#include "host/program_end.h"
#include "host/signals.h"

namespace {

// typed holds both answers, each ended by \r; the other fields are what the caller record must
// then hold.
struct LoginCase {
  const char* typed;
  std::string user, first, last;
  int graphics;
};

TEST(LocalLogin, NameAndGraphicsAnswers) {
  const LoginCase cases[] = {
      {"john smith\ryes\r", "JOHN SMITH", "JOHN", "SMITH", 1},
      {"MIKE\rY\r", "MIKE", "MIKE", "", 1},
      {"   jo   \ry\r", "JO", "JO", "", 1},
      {"mary ann lee\r  y\r", "MARY ANN LEE", "MARY", "ANN LEE", 1},
      {"bob\rn\r", "BOB", "BOB", "", 0},
      {"bob\r\r", "BOB", "BOB", "", 0},
      {"bob\rok\r", "BOB", "BOB", "", 0},
      {"jox\bhn\r\by\r", "JOHN", "JOHN", "", 1},  // Backspace takes a key back; at an empty line nothing
  };
  for (const LoginCase& c : cases) {
    SCOPED_TRACE(c.typed);
    TestDoor t;
    t.fake.keyboard.Type(c.typed);
    LocalLogin(t.door);
    EXPECT_EQ(t.door.caller.UserName, c.user);
    EXPECT_EQ(t.door.caller.FirstName, c.first);
    EXPECT_EQ(t.door.caller.LastName, c.last);
    EXPECT_EQ(t.door.caller.GraphicsMode, c.graphics);
    // Both answers must be used up to their last \r; a key left over would answer the next prompt.
    EXPECT_TRUE(t.fake.keyboard.Empty());
  }
}

TEST(LocalLogin, FillsALocalCallerRecord) {
  TestDoor t;
  // BaudRate, LocalQuiet and ForeColour start at values the login has to replace, while the two
  // sysop names are input for SysopFullName.
  t.door.caller.BaudRate = 2400;
  t.door.caller.SysopFirstName = "Anne";
  t.door.caller.SysopLastName = "Keeper";
  t.door.out.LocalQuiet = 1;
  t.door.out.ForeColour = 3;
  t.fake.clock.Set(23 * 3600 + 59);  // 23:00:59
  t.fake.keyboard.Type("ann\ry\r");
  LocalLogin(t.door);

  const CallerRecord& c = t.door.caller;
  EXPECT_EQ(c.SysopFullName, "Anne Keeper");
  EXPECT_EQ(c.BaudRate, 1);
  EXPECT_EQ(c.DownloadLimitK, 999);
  EXPECT_EQ(c.TimeAllowed, 500);
  EXPECT_EQ(c.PortNumber, 0);
  EXPECT_EQ(c.LogoffMinute, 1880);  // 1380 + 500, not wrapped at midnight
  EXPECT_EQ(c.MinutesRemaining, 500);
  EXPECT_EQ(c.EntryTime, "23:00");
  EXPECT_EQ(c.PageBell, kOn);
  EXPECT_EQ(c.CallerAlarm, kOn);
  EXPECT_EQ(c.PrinterOn, kOff);
  EXPECT_EQ(c.NodeNumber, 1);
  EXPECT_EQ(t.door.out.LocalQuiet, 0);
  EXPECT_EQ(t.door.out.ForeColour, 7);
}

TEST(LocalLogin, QuestionsOnAClearedScreenInTheirColours) {
  TestDoor t;
  int err = 0;
  // Without a clear first, the question would not stand alone at the start of row 1.
  WinWrite(t.driver, 1, "left over from before", err);
  t.fake.keyboard.Type("ann\ry\r");
  LocalLogin(t.door);
  EXPECT_EQ(RightTrimmed(t.Row(1)), "Please enter your full complete name? ann");
  EXPECT_EQ(t.Attr(1, 1), 0x0E);
  EXPECT_EQ(RightTrimmed(t.Row(2)), "Do you want ANSI graphics (Y/N)? y");
  EXPECT_EQ(t.Attr(2, 1), 0x0A);
}

TEST(LocalLogin, CommaAnswerIsAskedAgain) {
  TestDoor t;
  t.fake.keyboard.Type("smith, john\rjohn smith\ry,es\ryes\r");
  LocalLogin(t.door);
  EXPECT_EQ(t.door.caller.UserName, "JOHN SMITH");
  // "y,es" begins with y too, so this value cannot show that it was refused; the second "Redo from
  // start" in row 5 does.
  EXPECT_EQ(t.door.caller.GraphicsMode, 1);
  EXPECT_EQ(RightTrimmed(t.Row(1)), "Please enter your full complete name? smith, john");
  EXPECT_EQ(RightTrimmed(t.Row(2)), "Redo from start");
  EXPECT_EQ(RightTrimmed(t.Row(3)), "Please enter your full complete name? john smith");
  EXPECT_EQ(RightTrimmed(t.Row(5)), "Redo from start");
}

// The sysop takes a while to type: the login waits through the waiter, and the keys typed later
// are still read in order.
TEST(LocalLogin, WaitsForKeysThroughTheWaiter) {
  TestDoor t;
  const long long start = t.fake.clock.TotalMs();
  t.fake.keyboard.Type("ed\r", start + 5000);
  t.fake.keyboard.Type("n\r", start + 9000);
  LocalLogin(t.door);
  EXPECT_EQ(t.door.caller.UserName, "ED");
  EXPECT_GE(t.fake.clock.TotalMs(), start + 9000);
  // More than 100 waits over about nine seconds means roughly 90 ms or less each, so the login
  // keeps coming back to look for keys.
  EXPECT_GT(t.fake.waiter.waits, 100);
  EXPECT_GT(t.fake.console.refreshes, 0);
}

TEST(LocalLogin, LongAnswerStopsAtTheLineLimit) {
  TestDoor t;
  // Of the 300 letters 255 are kept and 45 dropped, yet the \r after them still ends the answer.
  t.fake.keyboard.Type(std::string(300, 'a') + "\rn\r");
  LocalLogin(t.door);
  EXPECT_EQ(t.door.caller.UserName, std::string(255, 'A'));
}

}  // namespace

namespace {

// An end request (SIGTERM) while the login waits for the sysop ends the run through the shutdown.
TEST(LocalLogin, EndRequestWhileWaitingEndsTheRun) {
  // The handlers must be in place before the raise, because the default action of SIGTERM would
  // kill the test process.
  InstallSignalHandlers();
  TestDoor t;
  t.fake.waiter.on_wait = [] { std::raise(SIGTERM); };
  EXPECT_THROW(LocalLogin(t.door), ProgramEnd);
  EXPECT_TRUE(t.door.time.Closing);
}

}  // namespace
