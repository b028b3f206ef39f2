#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "driver/serial.h"
#include "driver/windows.h"
#include "fakes/test_door.h"
#include "host/keyboard.h"
#include "host/program_end.h"
#include "host/signals.h"
#include "terminal/input.h"
#include "terminal/input_door.h"
#include "terminal/output.h"

namespace {

using namespace std::string_literals;

constexpr long long kSecond = 1000;

struct EditCase {
  const char* name;
  std::string keys;
  int maxlen;
  std::string answer;
  std::string row1;  // what the caller's area shows after the prompt "? "
};

TEST(DoorInput, EditsTheAnswerFromTheLocalKeyboard) {
  const std::vector<EditCase> cases = {
      {"maxlen 3 drops the fourth key", "abcd\r", 3, "abc", "? abc "},
      {"single key returns at once", "Yz", -1, "Y", "? Y "},
      {"single key Enter gives empty", "\r", -1, "", "?  "},
      {"backspace on empty does nothing", "\b\bab\r", 0, "ab", "? ab "},
      {"backspace erases on screen", "ab\bc\r", 0, "ac", "? ac "},
      {"no limit", "hello world\r", 0, "hello world", "? hello world "},
      {"local Esc outside chat is a character", "a\x1b\r", 0, "a\x1b", "? a"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    InputDoor t;
    t.fake.keyboard.Type(c.keys);
    ASSERT_FALSE(t.Input("? ", c.maxlen));
    EXPECT_EQ(t.door.in.InputText, c.answer);
    EXPECT_EQ(t.Row(1).substr(0, c.row1.size()), c.row1);
    EXPECT_EQ(t.Cursor().first, 2) << "Enter or the single key ends the line";
  }
}

// A flood at a prompt without a limit keeps 4096 characters, and the keys after them are refused
// as keys past a limit are: neither stored, nor echoed, nor restarting the deadline.
TEST(DoorInput, AnAnswerWithoutALimitKeepsAtMost4096Characters) {
  for (const bool chat : {false, true}) {
    SCOPED_TRACE(chat ? "a chat line of bells" : "an answer");
    InputDoor t(2400);
    if (chat) t.fake.keyboard.Press(pc_key::Extended(pc_key::kF10));
    const char key = chat ? '\a' : 'x';  // a bell never moves the cursor, so no wrap ends the line
    t.fake.keyboard.Type(std::string(10000, key));
    if (chat) t.fake.keyboard.Press("\x1b");
    t.fake.keyboard.Type("\r");
    ASSERT_FALSE(t.Input("", 0));
    const std::string sent = t.Sent();
    // A chat line begins with the greeting (here "Hello, . This is . ": no names).
    const size_t kept = chat ? 4096 - std::string("Hello, . This is . ").size() : 4096;
    EXPECT_EQ(static_cast<size_t>(std::count(sent.begin(), sent.end(), key)), kept) << "echoed";
    if (!chat) {
      EXPECT_EQ(t.door.in.InputText, std::string(4096, 'x'));
    }
  }
}

TEST(DoorInput, KeysOutsideAllowedKeysAreNeitherStoredNorShown) {
  InputDoor t;
  t.door.settings.AllowedKeys = "0123456789";
  t.fake.keyboard.Type("1x2-\r");
  ASSERT_FALSE(t.Input("", 0));
  EXPECT_EQ(t.door.in.InputText, "12");
  EXPECT_EQ(t.Row(1).substr(0, 3), "12 ");
}

TEST(DoorInput, PromptInItsColourAndTheAnswerInInputColour) {
  InputDoor t;
  t.fake.keyboard.Type("ok\r");
  ASSERT_FALSE(t.Input("Name? ", 0, 14));
  EXPECT_EQ(t.Row(1).substr(0, 8), "Name? ok");
  EXPECT_EQ(t.Attr(1, 1), ColourAttribute(14, 0));
  EXPECT_EQ(t.Attr(1, 7), ColourAttribute(11, 0));
  EXPECT_EQ(t.door.out.ForeColour, 11);
}

TEST(DoorInput, NoEnterLineEndKeepsTheCursorOnTheLineOnce) {
  InputDoor t;
  t.door.in.NoEnterLineEnd = 1;
  t.fake.keyboard.Type("a\r");
  ASSERT_FALSE(t.Input("", 0));
  EXPECT_EQ(t.Cursor(), std::make_pair(1, 2));
  EXPECT_EQ(t.door.in.NoEnterLineEnd, 0);

  t.fake.keyboard.Type("b\r");
  ASSERT_FALSE(t.Input("", 0));
  EXPECT_EQ(t.Cursor(), std::make_pair(2, 1));
}

TEST(DoorInput, LineCountStartsAgainAtEveryInput) {
  InputDoor t;
  t.door.out.LineCount = 17;
  t.fake.keyboard.Type("\r");
  ASSERT_FALSE(t.Input("", 0));
  EXPECT_EQ(t.door.out.LineCount, 1);
}

// What happens 200 seconds into a 300-second keyboard limit decides when the call ends.
struct DeadlineCase {
  const char* name;
  std::string late_key;
  int maxlen;
  long long expected_end_s;  // seconds after the start
};

TEST(DoorInput, OnlyAnAcceptedKeyRestartsTheKeyboardDeadline) {
  const std::vector<DeadlineCase> cases = {
      {"accepted key restarts", "a", 0, 500},
      {"key beyond maxlen does not", "d", 3, 300},
      {"key outside AllowedKeys does not", "~", 0, 300},
      {"backspace does not", "\b", 0, 300},
      {"unlisted sysop key does not", pc_key::Extended(pc_key::kF1), 0, 300},
  };
  for (const DeadlineCase& c : cases) {
    SCOPED_TRACE(c.name);
    InputDoor t;
    t.door.settings.AllowedKeys = "abcd";
    const long long start = t.fake.clock.TotalMs();
    t.fake.keyboard.Type("abc", start);
    t.fake.keyboard.Press(c.late_key, start + 200 * kSecond);
    ASSERT_TRUE(t.Input("", c.maxlen));
    const long long ended_s = (t.fake.clock.TotalMs() - start) / kSecond;
    // The closing lines pause three seconds after the time-out itself.
    EXPECT_GE(ended_s, c.expected_end_s);
    EXPECT_LE(ended_s, c.expected_end_s + 4);
    EXPECT_TRUE(t.ScreenHas("Sorry, but your keyboard time has expired!"));
    EXPECT_TRUE(t.ScreenHas("Closing Door . . . Click!"));
  }
}

TEST(DoorInput, KeyboardDeadlineCarriesOverMidnight) {
  InputDoor t;
  t.fake.clock.Set(86400 - 100);  // 23:58:20; the deadline falls at 00:03:20
  t.door.caller.LogoffMinute = 1439 + 120;
  long long timed_out_at = -1;
  t.fake.waiter.on_wait = [&] {
    if (timed_out_at < 0 && t.ScreenHas("keyboard time has expired")) timed_out_at = t.fake.clock.TotalMs();
  };
  const long long start = t.fake.clock.TotalMs();
  ASSERT_TRUE(t.Input("", 0));
  ASSERT_GE(timed_out_at, 0);
  const long long waited_s = (timed_out_at - start) / kSecond;
  EXPECT_GE(waited_s, 300);
  EXPECT_LE(waited_s, 301);
}

// An idle prompt sleeps until the next instant the clock matters: the minute turns, or the
// keyboard deadline comes. The keyboard time-out still comes to the second.
TEST(DoorInput, AnIdlePromptSleepsUntilTheMinuteTurnsOrTheDeadline) {
  InputDoor t;
  t.fake.clock.AdvanceMs(20 * kSecond + 500);  // 12:00:20.5: the deadline is 12:05:20
  const long long start = t.fake.clock.TotalMs();
  std::vector<long long> woke;  // milliseconds after the start
  int refreshes_before_wait = 0;
  t.fake.waiter.on_wait = [&] {
    woke.push_back(t.fake.clock.TotalMs() - start);
    refreshes_before_wait = t.fake.console.refreshes;
  };
  ASSERT_TRUE(t.Input("", 0));
  ASSERT_GE(woke.size(), 6u);
  const std::vector<long long> expected = {39500, 99500, 159500, 219500, 279500, 299500};
  EXPECT_EQ(std::vector<long long>(woke.begin(), woke.begin() + 6), expected)
      << "each minute, then the deadline's second";
  EXPECT_TRUE(t.ScreenHas("Sorry, but your keyboard time has expired!"));
  EXPECT_GE(refreshes_before_wait, 1);
}

// Sleeping a minute at a time changes nothing the caller or the sysop sees: the status line's
// clock and minutes left turn with the minute, the 5, 3 and 1 minute warnings and the time-up
// come at their minutes.
TEST(DoorInput, StatusLineAndWarningsComeOnTimeWhileTheDoorSleeps) {
  InputDoor t;
  t.fake.clock.AdvanceMs(30 * kSecond);      // 12:00:30
  t.door.caller.LogoffMinute = 12 * 60 + 6;  // 12:06
  t.door.settings.InputTimeout = 3600;
  struct Seen {
    std::string text;
    long long at_ms = -1;  // fake clock when it first showed
  };
  std::vector<Seen> seen = {{"You have 5 minutes remaining."},
                            {"You have 3 minutes remaining."},
                            {"You have 1 minute remaining."},
                            {"Sorry, but your time is up!"}};
  std::string clock_shown;
  std::vector<std::string> clocks;
  long long last_wake = 0;
  t.fake.waiter.on_wait = [&] {
    // What the pass before this wait drew, as of the wake that began it.
    for (Seen& s : seen)
      if (s.at_ms < 0 && t.ScreenHas(s.text)) s.at_ms = last_wake;
    const std::string row = RightTrimmed(t.Row(25));
    const std::string shown = row.substr(row.size() - 5);
    if (shown != clock_shown) clocks.push_back(clock_shown = shown);
    last_wake = t.fake.clock.TotalMs();
  };
  ASSERT_TRUE(t.Input("", 0));
  for (Seen& s : seen)
    if (s.at_ms < 0 && t.ScreenHas(s.text)) s.at_ms = last_wake;
  const long long minute = 60 * kSecond, noon = 12 * (3600 * kSecond);
  EXPECT_EQ(seen[0].at_ms, noon + 1 * minute) << seen[0].text;
  EXPECT_EQ(seen[1].at_ms, noon + 3 * minute) << seen[1].text;
  EXPECT_EQ(seen[2].at_ms, noon + 5 * minute) << seen[2].text;
  EXPECT_EQ(seen[3].at_ms, noon + 6 * minute) << seen[3].text;
  EXPECT_EQ(clocks,
            (std::vector<std::string>{"12:00", "12:01", "12:02", "12:03", "12:04", "12:05", "12:06"}));
}

struct ToggleCase {
  const char* name;
  int scan;
  int CallerRecord::*flag;
  int before;
  int after;
  int CallerRecord::*other;  // starts on; null when the key touches nothing else
  int other_after;
  std::string status;  // the switches the redrawn status line shows, where it shows them
};

TEST(SysopKey, TogglesSwitchesAndNeverTypesIntoTheAnswer) {
  const std::vector<ToggleCase> cases = {
      {"F3 printer on", pc_key::kF3, &CallerRecord::PrinterOn, kOff, kOn, nullptr, 0, "(P)"},
      {"F4 page bell off", pc_key::kF4, &CallerRecord::PageBell, kOn, kOff, nullptr, 0, "()"},
      {"F7 caller alarm", pc_key::kF7, &CallerRecord::CallerAlarm, kOff, kOn, nullptr, 0, "(A)"},
      {"Alt-X exit to DOS, sysop next off", pc_key::kAltX, &CallerRecord::ExitToDos, kOff, kOn,
       &CallerRecord::SysopNext, kOff, ""},
      {"Alt-N sysop next, exit to DOS off", pc_key::kAltN, &CallerRecord::SysopNext, kOff, kOn,
       &CallerRecord::ExitToDos, kOff, ""},
      {"a value that is no switch stays, nothing else changes", pc_key::kAltX, &CallerRecord::ExitToDos, 5, 5,
       &CallerRecord::SysopNext, kOn, ""},
  };
  for (const ToggleCase& c : cases) {
    SCOPED_TRACE(c.name);
    InputDoor t;
    if (c.other) t.door.caller.*c.other = kOn;
    t.door.caller.*c.flag = c.before;
    t.fake.keyboard.Press(pc_key::Extended(c.scan));
    t.fake.keyboard.Type("x\r");
    ASSERT_FALSE(t.Input("", 0));
    EXPECT_EQ(t.door.caller.*c.flag, c.after);
    if (c.other) {
      EXPECT_EQ(t.door.caller.*c.other, c.other_after);
    }
    EXPECT_EQ(t.door.in.InputText, "x");
    if (!c.status.empty()) {
      EXPECT_EQ(t.Row(24).substr(39, c.status.size()), c.status) << "status line redrawn after the toggle";
    }
  }
}

TEST(SysopKey, OtherExtendedKeysAreIgnored) {
  for (int scan : {pc_key::kF1, pc_key::kUp, pc_key::kDelete, 64 /* F6 */, 67 /* F9 */}) {
    InputDoor t;
    t.fake.keyboard.Press(pc_key::Extended(scan));
    t.fake.keyboard.Type("\r");
    ASSERT_FALSE(t.Input("", 0)) << scan;
    EXPECT_EQ(t.fake.system.shells, 0);
    EXPECT_EQ(t.door.in.InputText, "");
  }
}

TEST(SysopKey, F8ReturnsTheCallerThroughDoorClose) {
  InputDoor t;
  t.fake.keyboard.Type("ab");
  t.fake.keyboard.Press(pc_key::Extended(pc_key::kF8));
  ASSERT_TRUE(t.Input("", 0));
  const std::string message = "Sysop requested you return to TIDEWATER BBS...";
  EXPECT_EQ(t.Row(4).substr(0, message.size()), message);
  EXPECT_EQ(t.Attr(4, 1), ColourAttribute(12, 0));
  EXPECT_EQ(t.Row(5).substr(0, 25), "Closing Door . . . Click!");
  EXPECT_TRUE(t.door.time.Closing);
}

// Real signals, as the shell or the line would send them; the handlers are put back afterwards.
class SignalTest : public ::testing::Test {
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

TEST_F(SignalTest, TermAndIntEndTheCallThroughDoorClose) {
  for (int s : {SIGTERM, SIGINT}) {
    InputDoor t;
    t.fake.keyboard.Type("ab");
    bool raised = false;
    t.fake.waiter.on_wait = [s, &raised] {
      if (!raised) std::raise(s);
      raised = true;
    };
    ASSERT_TRUE(t.Input("? ", 0)) << s;
    EXPECT_EQ(t.Row(1).substr(0, 5), "? ab ");
    EXPECT_EQ(t.Row(2).substr(0, 25), "Closing Door . . . Click!") << "the goodbye on a line of its own";
    EXPECT_FALSE(t.ScreenHas("Carrier Dropped..."));
  }
}

TEST_F(SignalTest, HangUpIsACarrierLoss) {
  InputDoor t;
  t.fake.keyboard.Type("ab");
  t.fake.waiter.on_wait = [] { std::raise(SIGHUP); };
  ASSERT_TRUE(t.Input("", 0));
  EXPECT_TRUE(t.ScreenHas("Carrier Dropped..."));
  EXPECT_TRUE(t.ScreenHas("Closing Door . . . Click!"));
  EXPECT_EQ(t.door.in.InputText, "ab");
}

// A modem holding CTS low keeps the ring full: the end request is still heard, and the goodbye
// that cannot leave is given up on so that the door still ends.
TEST_F(SignalTest, AnEndRequestIsHeardWhileTheLineIsHeldShut) {
  InputDoor t(2400);
  t.uart->SetCts(false);
  ComServiceOnce(t.driver);
  DoorSend(t.door, std::string(8000, 'x'));
  int waits = 0;
  t.fake.waiter.on_wait = [&] {
    ComServiceOnce(t.driver);
    if (++waits == 3) std::raise(SIGTERM);
  };
  EXPECT_THROW(DoorSend(t.door, std::string(500, 'y')), ProgramEnd);
  EXPECT_TRUE(t.door.time.Closing);
  EXPECT_TRUE(t.ScreenHas("Closing Door . . . Click!"));
  EXPECT_EQ(t.Sent().find('y'), std::string::npos) << "nothing sent past the full ring";
}

TEST_F(SignalTest, AnEndRequestIsHeardDuringAPause) {
  InputDoor t;
  t.fake.waiter.on_wait = [] { std::raise(SIGTERM); };
  EXPECT_THROW(DoorDelay(t.door, 30), ProgramEnd);
  EXPECT_TRUE(t.ScreenHas("Closing Door . . . Click!"));
}

TEST_F(SignalTest, SigpipeAndSigxfszAreIgnored) {
  for (int s : {SIGPIPE, SIGXFSZ}) {
    std::raise(s);  // would end the test program if it were not ignored
    EXPECT_EQ(TakePendingSignal(), PendingSignal::None) << s;
  }
}

// The caller's side, over a simulated line.

TEST(DoorInputRemote, CallerKeysAreEchoedToBothSides) {
  InputDoor t(2400);
  t.uart->PeerSend("hi@X0E\b!\r");
  ASSERT_FALSE(t.Input("? ", 0));
  EXPECT_EQ(t.door.in.InputText, "hi@X0!");
  const std::string sent = t.Sent();
  EXPECT_NE(sent.find("? "), std::string::npos);
  // Typed codes are shown as typed, never turned into colours.
  EXPECT_NE(sent.find("hi@X0E\b \b!\r\n"), std::string::npos) << sent;
  EXPECT_EQ(t.Row(1).substr(0, 9), "? hi@X0! ");
}

TEST(DoorInputRemote, BackspaceOnAnEmptyAnswerSendsNothing) {
  InputDoor t(2400);
  t.uart->PeerSend("\b\b\r");
  ASSERT_FALSE(t.Input("", 0));
  EXPECT_EQ(t.Sent().find('\b'), std::string::npos);
}

// Each Enter form a terminal sends ends one answer, and its second byte never starts the next
// one ("\nQUIT"). The sysop's keyboard is untouched by any of it.
TEST(DoorInputRemote, EveryEnterFormEndsOneAnswer) {
  InputDoor t(2400);
  t.uart->PeerSend("yes\r\nno\rlf\nnul\r"s + '\0' + "\n");
  for (const char* answer : {"yes", "no", "lf", "nul", ""}) {
    ASSERT_FALSE(t.Input("", 0));
    EXPECT_EQ(t.door.in.InputText, answer);
  }
  t.uart->PeerSend("x\r");
  ASSERT_FALSE(t.Input("", 0));
  t.uart->PeerSend("\nz\r");  // an LF in a later read is still the CR's partner
  ASSERT_FALSE(t.Input("", 0));
  EXPECT_EQ(t.door.in.InputText, "z");
  t.fake.keyboard.Type("a\n\r");  // the sysop's LF is a character, as it always was
  ASSERT_FALSE(t.Input("", 0));
  EXPECT_EQ(t.door.in.InputText, "a\n");
}

// DEL erases as Backspace does, in an answer and in a chat; a cursor key is ignored whole: not
// stored, not echoed, and the keyboard deadline goes on running.
TEST(DoorInputRemote, DelErasesAndCursorKeysChangeNothing) {
  InputDoor t(2400);
  t.uart->PeerSend(
      "12-24\x7f"
      "5\r");
  ASSERT_FALSE(t.Input("? ", 0));
  EXPECT_EQ(t.door.in.InputText, "12-25");
  EXPECT_NE(t.Sent().find("12-24\b \b5\r\n"), std::string::npos);
  EXPECT_EQ(t.Text(1), "? 12-25");

  InputDoor arrows(2400);
  arrows.uart->PeerSend("\x1b[A\x1b[Axy\x1bOD\x1b[1;5C\r");
  ASSERT_FALSE(arrows.Input("? ", 0));
  EXPECT_EQ(arrows.door.in.InputText, "xy");
  const std::string sent = arrows.Sent();
  EXPECT_EQ(sent.find("\x1b[A"), std::string::npos) << sent;
  EXPECT_EQ(sent.substr(sent.size() - 4), "xy\r\n");
  EXPECT_EQ(arrows.Text(1), "? xy");
}

TEST(DoorInputRemote, CursorKeysDoNotRestartTheKeyboardDeadline) {
  InputDoor t(2400);
  t.door.settings.InputTimeout = 10;
  t.fake.waiter.on_wait = [&t] {
    ComServiceOnce(t.driver);
    if (t.fake.clock.TotalMs() % 2000 < 50) t.uart->PeerSend("\x1b[B");
  };
  ASSERT_TRUE(t.Input("", 0));
  EXPECT_NE(t.Sent().find("keyboard time has expired"), std::string::npos);
}

// The caller's Esc key alone is the key it always was: stored and echoed once the short pause
// shows no sequence follows, without the caller having to type anything more.
TEST(DoorInputRemote, ALoneEscFromTheCallerIsStoredAfterThePause) {
  InputDoor t(2400);
  t.uart->PeerSend("\x1b");
  ComServiceOnce(t.driver);
  const long long start = t.fake.clock.TotalMs();
  // The echo is made in the pass after a wake-up, and seen at the wake-up after it.
  long long echoed_at = -1, last_wake = start;
  t.fake.waiter.on_wait = [&] {
    ComServiceOnce(t.driver);
    if (echoed_at < 0 && t.Sent().find('\x1b') != std::string::npos) {
      echoed_at = last_wake;
      t.uart->PeerSend("\r");
      ComServiceOnce(t.driver);
    }
    last_wake = t.fake.clock.TotalMs();
  };
  ASSERT_FALSE(t.Input("", 0));
  EXPECT_EQ(t.door.in.InputText, "\x1b");
  EXPECT_GE(echoed_at - start, CallerKeys::kPauseMs);
  EXPECT_LT(echoed_at - start, 2 * CallerKeys::kPauseMs) << "the door slept past the pause";
}

TEST(DoorInputRemote, CallersCrLfBeforeASingleKeyPrompt) {
  InputDoor t(2400);
  t.uart->PeerSend("01-15-96\r\nE");
  ASSERT_FALSE(t.Input("", 0));
  ASSERT_FALSE(t.Input("", -1));
  EXPECT_EQ(t.door.in.InputText, "E");
}

// Byte 0 and a scan code from the line are the caller's characters, never the sysop's keys.
TEST(DoorInputRemote, CallerCannotSendSysopKeys) {
  InputDoor t(2400);
  t.door.settings.AllowedKeys = std::string(1, '\0') + t.door.settings.AllowedKeys;
  t.door.caller.PrinterOn = kOff;
  const std::string bytes = {'\0', char(pc_key::kF5),   '\0', char(pc_key::kF8), '\0', char(pc_key::kF3),
                             '\0', char(pc_key::kAltX), '\r'};
  t.uart->PeerSend(bytes);
  ASSERT_FALSE(t.Input("", 0)) << "0+66 must not end the call as F8 does";
  EXPECT_EQ(t.door.in.InputText, bytes.substr(0, 8));
  EXPECT_EQ(t.fake.system.shells, 0);
  EXPECT_EQ(t.door.caller.PrinterOn, kOff);
  EXPECT_EQ(t.door.caller.ExitToDos, kOff);
  EXPECT_FALSE(t.ScreenHas("Sysop requested"));

  // With the default keys the byte 0 is dropped and 63, 66 are plain '?' and 'B'.
  InputDoor d(2400);
  d.uart->PeerSend(std::string{'\0', '?', '\0', 'B', '\r'});
  ASSERT_FALSE(d.Input("", 0));
  EXPECT_EQ(d.door.in.InputText, "?B");
}

TEST(DoorInputRemote, ALocalKeyWinsAndTheCallersByteWaits) {
  InputDoor t(2400);
  t.uart->PeerSend("R");
  t.fake.keyboard.Type("L");
  ASSERT_FALSE(t.Input("", -1));
  EXPECT_EQ(t.door.in.InputText, "L");
  EXPECT_EQ(RemoteKey(t.door), "R");
}

TEST(DoorInputRemote, KeyboardTimeOutTellsTheCallerAndSaysGoodbye) {
  InputDoor t(2400);
  ASSERT_TRUE(t.Input("", 0));
  const std::string sent = t.Sent();
  EXPECT_NE(sent.find("Sorry, but your keyboard time has expired!\x07\r\nClosing Door . . . Click!\r\n"),
            std::string::npos)
      << sent;
  EXPECT_TRUE(t.ScreenHas("Sorry, but your keyboard time has expired!"));
}

TEST(DoorInputRemote, CarrierLossAtThePromptEndsTheCallLocally) {
  InputDoor t(2400);
  int waits = 0;
  t.fake.waiter.on_wait = [&] {
    ComServiceOnce(t.driver);
    if (++waits == 5) t.uart->SetCarrier(false);
  };
  t.uart->PeerSend("ab");
  ASSERT_TRUE(t.Input("? ", 0));
  EXPECT_TRUE(t.ScreenHas("Carrier Dropped..."));
  EXPECT_TRUE(t.ScreenHas("Closing Door . . . Click!"));
  EXPECT_EQ(t.Sent().find("Closing"), std::string::npos) << "nothing more reaches a dead line";
}

}  // namespace
