/*
 * Runs the door's output routines against a TestDoor and compares the local window's text and
 * attributes, the output state and the bytes sent. A TestDoor built without an argument is in
 * local mode; one built with a baud rate talks to a simulated UART, and Sent() returns what the
 * caller received. The routines share the state in door.out (colours, line count, centring column,
 * one-shot flags), so tests set those fields first and check what a call leaves there. Waiting is
 * simulated: a test's on_wait hook runs during a wait and can move the clock or change a line
 * signal. After changing a signal, tests run ComServiceOnce so that the driver takes it in.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "driver/windows.h"
#include "fakes/test_door.h"
#include "host/program_end.h"
#include "terminal/output.h"

namespace {

// A std::string rather than a character pointer, so that kEsc + "[..." joins the two; two pointers
// cannot be added.
const std::string kEsc = "\x1b";

// The last argument of LocalWrite is the number of line ends. "ab" fills columns 4 and 5, the tab
// moves from 6 to 10 for "c", and its one line end puts "d" on row 3.
TEST(LocalHelpers, WriteTabAndLocateOnTheActiveWindow) {
  TestDoor t;
  LocalLocate(t.door, 2.5, 4.4);  // halves to even: row 2, column 4
  LocalWrite(t.door, "ab", 0);
  LocalTab(t.door, 10);
  LocalWrite(t.door, "c", 1);
  LocalTab(t.door, 0);  // behind the cursor: nothing
  LocalWrite(t.door, "d", 0);
  EXPECT_EQ(t.Text(2), "   ab    c");
  EXPECT_EQ(t.Text(3), "d");
}

// Foregrounds from 8 up give a bold 1 and the code of the colour less 8: 14 is 8 + 6, so 1;33,
// while 7 stays 0;37. Background codes are the foreground ones plus 10.
TEST(AnsiColour, SequencesForPcColours) {
  struct Case {
    int fg, bg;
    std::string expected;
  } cases[] = {
      {14, 0, kEsc + "[1;33;40m"}, {7, 1, kEsc + "[0;37;44m"},  {9, 4, kEsc + "[1;34;41m"},
      {0, 6, kEsc + "[0;30;43m"},  {4, 11, kEsc + "[0;31;21m"},  // a bright background has no ANSI code: 11 + 10
  };
  for (const auto& c : cases) EXPECT_EQ(AnsiColour(c.fg, c.bg), c.expected) << c.fg << "," << c.bg;
  // Indexed by PC colour number. PC and ANSI numbering exchange the red and blue bits, so blue is
  // 1 here but 34 there, and red is 4 but 31.
  const int pc_to_ansi[] = {30, 34, 32, 36, 31, 35, 33, 37};
  for (int colour = 0; colour < 8; ++colour) EXPECT_EQ(AnsiColourCode(colour), pc_to_ansi[colour]);
  // Numbers outside 0 to 7 come back unchanged, so the bright 8 has to be taken off a foreground
  // first. This is also why background 11 above ends as 21 and not as 46, the code for 3.
  EXPECT_EQ(AnsiColourCode(12), 12);
  EXPECT_EQ(AnsiColourCode(-5), -5);
}

TEST(DoorColour, KeepColourChangesNothingAndPlainCallersGetNoSequence) {
  TestDoor t;
  t.door.caller.GraphicsMode = 1;
  // KeepColour makes the call ignore the background as well: 3 is passed, yet the state stays 7 on
  // 0 and even an ANSI caller gets nothing.
  EXPECT_EQ(DoorColour(t.door, KeepColour, 3), "");
  EXPECT_EQ(t.door.out.ForeColour, 7);
  EXPECT_EQ(t.door.out.BackColour, 0);

  t.door.out.BlinkNext = 1;
  // 10 is 8 + 2, so bright green on blue; blinking follows as a sequence of its own.
  EXPECT_EQ(DoorColour(t.door, 10, 1), kEsc + "[1;32;44m" + kEsc + "[5m");
  LocalWrite(t.door, "x", 0);
  // Blinking is written as 16 added to the foreground: 10 + 16 = 26.
  EXPECT_EQ(t.Attr(1, 1), ColourAttribute(26, 1));  // blinking locally too

  t.door.out.BlinkNext = 0;
  t.door.caller.GraphicsMode = 0;
  EXPECT_EQ(DoorColour(t.door, 12, 0), "");
  LocalWrite(t.door, "y", 0);
  EXPECT_EQ(t.Attr(1, 2), 0x0C);  // the local colour follows whatever the caller's mode
  EXPECT_EQ(t.door.out.ForeColour, 12);
}

// Texts with codes on both sides: what the local window shows, the colour of its first cell, the
// colours the output state is left with, and the exact bytes an ANSI and a plain caller receive.
TEST(DoorOutput, EmbeddedCodesOnBothSides) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
    // Background times 16 plus foreground, so 0x1E is 14 on 1. It can differ from the final
    // colours: "ab@X1" writes its letters in 0x07 before the code is reached.
    int first_attr;
    // Missing digits count as 0, so "@X1" leaves 0 on 1. The blink, inverse and normal codes do
    // not touch these two fields: after "@X1E@Xii" they are still 14 and 1.
    int fore, back;
    std::string ansi_bytes, plain_bytes;
  } cases[] = {
      {"colour code", "@X0EHello", "Hello", 0x0E, 14, 0, kEsc + "[1;33;40mHello", "Hello"},
      {"double at", "a@@b", "ab", 0x07, 7, 0, "ab", "ab"},
      {"lone at drops the next character", "a@bc", "ac", 0x07, 7, 0, "ac", "ac"},
      {"lone at at the end", "a@", "a", 0x07, 7, 0, "a", "a"},
      {"not a macro", "x@NOSUCH@y", "xy", 0x07, 7, 0, "xy", "xy"},
      {"small-letter macro is no macro", "x@user@y", "xy", 0x07, 7, 0, "xy", "xy"},
      {"macro", "<@USER@>", "<JOHN SMITH>", 0x07, 7, 0, "<JOHN SMITH>", "<JOHN SMITH>"},
      {"cut colour code at the end", "ab@X1", "ab", 0x07, 0, 1, "ab" + kEsc + "[0;30;44m", "ab"},
      {"bare @X at the end", "ab@X", "ab", 0x07, 0, 0, "ab" + kEsc + "[0;30;40m", "ab"},
      {"capital B is a background digit", "@XB7z", "z", ColourAttribute(7, 11), 7, 11, kEsc + "[0;37;21mz",
       "z"},
      {"small b is blink", "@Xb7", "7", ColourAttribute(23, 0), 7, 0, kEsc + "[5m7", "7"},
      {"inverse", "@X1E@Xii", "i", ColourAttribute(1, 14), 14, 1, kEsc + "[1;33;44m" + kEsc + "[7mi", "i"},
      {"normal", "@Xnn", "n", 0x07, 7, 0, kEsc + "[0mn", "n"},
      {"not hexadecimal counts as 0", "@XZ9q", "q", 0x09, 9, 0, kEsc + "[1;34;40mq", "q"},
      {"lower-case hexadecimal", "@X1eq", "q", 0x1E, 14, 1, kEsc + "[1;33;44mq", "q"},
  };
  // The window and the output state must come out the same in the three modes; what differs is the
  // bytes sent.
  for (const auto& c : cases) {
    for (int mode = 0; mode < 3; ++mode) {  // local, remote ANSI, remote plain
      // A new door for each pass, so that colours left by one text cannot colour the next. The
      // pointer lets the mode choose the constructor at run time.
      auto t = mode == 0 ? std::make_unique<TestDoor>() : std::make_unique<TestDoor>(2400);
      t->door.caller.GraphicsMode = mode == 1 ? 1 : 0;
      t->door.caller.UserName = "JOHN SMITH";
      DoorOutput(t->door, c.text);
      std::string where = std::string(c.name) + " mode " + std::to_string(mode);
      EXPECT_EQ(t->Text(1), c.shown) << where;
      EXPECT_EQ(t->Attr(1, 1), c.first_attr) << where;
      EXPECT_EQ(t->door.out.ForeColour, c.fore) << where;
      EXPECT_EQ(t->door.out.BackColour, c.back) << where;
      EXPECT_EQ(t->Sent(), mode == 0 ? "" : mode == 1 ? c.ansi_bytes : c.plain_bytes) << where;
    }
  }
}

TEST(DoorOutput, NormalAfterInverseRestoresTheLocalColour) {
  TestDoor t;
  // A hexadecimal code takes two characters after @X, a letter code just one, so a, b and c are
  // the visible text. Inverse swaps the halves of 0x1E to give 0xE1, and normal goes back to 0x1E
  // rather than to 7 on 0.
  DoorOutput(t.door, "@X1Ea@Xib@Xnc");
  EXPECT_EQ(t.Text(1), "abc");
  EXPECT_EQ(t.Attr(1, 1), 0x1E);
  EXPECT_EQ(t.Attr(1, 2), 0xE1);
  EXPECT_EQ(t.Attr(1, 3), 0x1E);
}

TEST(DoorOutput, LocalQuietKeepsPlainTextOffTheWindow) {
  TestDoor t;
  t.door.out.LocalQuiet = 1;
  DoorOutput(t.door, "secret");
  EXPECT_EQ(t.Text(1), "");
}

TEST(DoorOutput, APauseThatReplacesTheShownAnswerLeavesTheScanWhole) {
  TestDoor t;
  t.door.caller.UserName = "JOHN";
  t.door.in.InputText = "ab@WAIT@c@USER@d";  // a caller's answer shown back, with a pause in it
  t.fake.keyboard.Type("x");
  // The argument is the very field the pause stores its key in. A scan that read on through a
  // reference would find "x" there and lose the rest, so it has to work on text of its own.
  DoorOutput(t.door, t.door.in.InputText);
  EXPECT_EQ(t.door.in.InputText, "x");
  EXPECT_EQ(t.Text(1), "cJOHNd");
}

TEST(PlainText, CodesRemovedMacrosReplaced) {
  TestDoor t;
  t.door.caller.UserName = "ANN LEE";
  // The same scanning rules as in DoorOutput: unknown macros vanish, a lone @ takes the next
  // character with it, and an unfinished code at the end is dropped.
  struct Case {
    std::string text, plain;
  } cases[] = {
      {"@X0EHello", "Hello"},        {"a@@b", "ab"},       {"a@bc", "ac"}, {"@Xb@Xi@Xnx", "x"},
      {"Hi @USER@!", "Hi ANN LEE!"}, {"x@NOSUCH@y", "xy"}, {"@XB7", ""},   {"tail@X", "tail"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlainText(t.door, c.text), c.plain) << c.text;
  EXPECT_EQ(t.Text(1), "");  // measuring writes nothing
}

TEST(DoorPrint, ColourLineEndAndStateInLocalMode) {
  TestDoor t;
  // After the text come the beep flag, the number of line ends and the foreground colour.
  DoorPrint(t.door, "@X0EHello", 0, 1, KeepColour);
  EXPECT_EQ(t.Text(1), "Hello");
  EXPECT_EQ(t.Attr(1, 1), 0x0E);
  EXPECT_EQ(t.door.out.ForeColour, 14);
  EXPECT_EQ(t.door.out.LineCount, 1);
  EXPECT_EQ(t.Cursor(), std::make_pair(2, 1));
  // The status line is drawn by every output.
  EXPECT_NE(t.Text(25).find("Porchlight"), std::string::npos);
}

TEST(DoorPrint, CentringBlanksStayInTheCallersText) {
  TestDoor t;
  std::string text = "@X0BTwenty visible chars";
  // Codes do not count towards the width: 20 visible characters give (80 - 20) / 2 = 30.
  DoorCenter(t.door, text);
  EXPECT_EQ(t.door.out.CentreColumn, 30);
  DoorPrint(t.door, text, 0, 0, 7);
  // DoorPrint changes the caller's string. 29 blanks bring the text to column 30, and they stand
  // before the colour code, so they are written before it takes effect.
  EXPECT_EQ(text, std::string(29, ' ') + "@X0BTwenty visible chars");
  EXPECT_EQ(t.Text(1), std::string(29, ' ') + "Twenty visible chars");
  // Centring is used up by one print, so the next text is not shifted.
  EXPECT_EQ(t.door.out.CentreColumn, 0);
}

TEST(DoorPrint, NoCentringBlanksPastTheColumnOrForAWideText) {
  TestDoor t;
  LocalWrite(t.door, std::string(34, '-'), 0);  // cursor at column 35
  // The wanted column lies behind the cursor, so there is nothing to fill and the string stays as
  // it was.
  t.door.out.CentreColumn = 30;
  std::string text = "x";
  DoorPrint(t.door, text, 0, 0, 7);
  EXPECT_EQ(text, "x");
  EXPECT_EQ(t.Text(1), std::string(34, '-') + "x");

  // (80 - 81) / 2 is -0.5. Integer division in C++ would cut that to 0, so -1 shows that the
  // result is floored.
  DoorCenter(t.door, std::string(81, 'w'));
  EXPECT_EQ(t.door.out.CentreColumn, -1);  // rounded down
  EXPECT_EQ(CentrePad(t.door), 0);
}

TEST(DoorPrint, BlinkNextAppendsResetAndBlinksOnlyForTheCaller) {
  TestDoor t;
  t.door.out.BlinkNext = 1;
  std::string text = "Alert";
  // Unlike the direct DoorColour call tested earlier, which put the blink into the local colour,
  // DoorPrint keeps the window steady. It also appends the reset to the caller's string.
  DoorPrint(t.door, text, 0, 0, 12);
  EXPECT_EQ(text, "Alert" + kEsc + "[0m");
  EXPECT_EQ(t.door.out.BlinkNext, 0);
  EXPECT_EQ(t.Text(1), "Alert");
  EXPECT_EQ(t.Attr(1, 1), 0x0C);  // not blinking locally
  LocalWrite(t.door, "z", 0);
  EXPECT_EQ(t.Attr(1, 6), 0x07);  // the reset went through the window's ANSI interpreter
}

TEST(DoorPrint, SkipTimeCheckAffectsOneCall) {
  TestDoor t;
  t.door.caller.MinutesRemaining = 0;
  // "N" holds back the time check for the next print, which then puts "Y" back. The second print
  // therefore works out the minutes anew and replaces the 0.
  t.door.out.SkipTimeCheck = "N";
  DoorPrint(t.door, "a", 0, 0, 7);
  EXPECT_EQ(t.door.out.SkipTimeCheck, "Y");
  EXPECT_EQ(t.door.caller.MinutesRemaining, 0);  // not refreshed
  DoorPrint(t.door, "b", 0, 0, 7);
  EXPECT_EQ(t.door.caller.MinutesRemaining, 60);
}

TEST(DoorNewLines, CountsAndPaging) {
  TestDoor t;
  DoorNewLines(t.door, 0);
  EXPECT_EQ(t.Cursor(), std::make_pair(1, 1));
  EXPECT_EQ(t.door.out.LineCount, 0);

  t.door.out.LineCount = 24;
  DoorNewLines(t.door, 1);
  EXPECT_EQ(t.door.out.LineCount, 1);  // reset, then the new line end counted
  EXPECT_EQ(t.Cursor(), std::make_pair(2, 1));

  // 23 is still below the limit of 24. The limit is tested once per call, not per line end, so two
  // line ends carry the count to 25.
  t.door.out.LineCount = 23;
  DoorNewLines(t.door, 2);
  EXPECT_EQ(t.door.out.LineCount, 25);  // the test comes before the line ends
}

TEST(DoorNewLines, PagingRunsTheMorePromptOrThePressAnyKeyPrompt) {
  for (int mode : {1, 2}) {
    TestDoor t;
    t.door.out.PageMode = mode;
    t.door.out.LineCount = 24;
    // A marker that shows whether the prompt stored an answer: mode 1 stores the key in upper
    // case, mode 2 takes any key and leaves the field alone.
    t.door.in.MoreResult = "untouched";
    t.fake.keyboard.Type("c");
    DoorNewLines(t.door, 1);
    EXPECT_TRUE(t.fake.keyboard.Empty()) << mode;  // the prompt took the key
    EXPECT_EQ(t.door.out.LineCount, 1) << mode;
    EXPECT_EQ(t.door.in.MoreResult, mode == 1 ? "C" : "untouched") << mode;
  }
}

TEST(DoorCls, ClearsWindowOneInTheCurrentColour) {
  TestDoor t;
  // The two line ends move the cursor and the count away from their starting values, so the home
  // position and the 0 below must come from the clearing.
  DoorPrint(t.door, "@X1Ftext", 0, 2, KeepColour);
  DoorCls(t.door);
  EXPECT_EQ(t.Text(1), "");
  EXPECT_EQ(t.Attr(1, 1), 0x1F);
  EXPECT_EQ(t.Attr(23, 80), 0x1F);
  EXPECT_EQ(t.Cursor(), std::make_pair(1, 1));
  EXPECT_EQ(t.door.out.LineCount, 0);
  EXPECT_NE(t.Text(25).find("Porchlight"), std::string::npos);
}

TEST(EraseLine, ErasesBackToColumnOneOrToAColumn) {
  TestDoor t;
  LocalWrite(t.door, "abcdef", 0);
  // The argument is a column, not a number of characters: going from column 7 back to 4 removes d,
  // e and f.
  EraseBack(t.door, 4);
  EXPECT_EQ(t.Text(1), "abc");
  EXPECT_EQ(t.Cursor(), std::make_pair(1, 4));
  EraseLine(t.door);
  EXPECT_EQ(t.Text(1), "");
  EXPECT_EQ(t.Cursor(), std::make_pair(1, 1));
  EraseBack(t.door, 5);  // column behind the cursor: nothing
  EXPECT_EQ(t.Cursor(), std::make_pair(1, 1));
}

TEST(DoorBeep, LocalSpeakerOnlyWithThePageBell) {
  TestDoor t;
  DoorBeep(t.door);
  EXPECT_EQ(t.fake.video.Bells(), 0u);
  t.door.caller.PageBell = -1;
  DoorBeep(t.door);
  EXPECT_EQ(t.fake.video.Bells(), 1u);
}

TEST(DoorDelay, CountsWholeSecondsAcrossMidnight) {
  struct Case {
    int start_s;
    int start_ms;
    int seconds;
    int end_s;
  } cases[] = {
      {86397, 0, 5, 2},    // the worked example
      {86399, 999, 1, 0},  // the very last millisecond before midnight
      {100, 500, 0, 100},
      {43200, 250, 3, 43203},
  };
  for (const auto& c : cases) {
    TestDoor t;
    t.fake.clock.Set(c.start_s);
    t.fake.clock.AdvanceMs(c.start_ms);
    // The delay counts changes of the whole second, not elapsed milliseconds. From 86397, five
    // seconds lead to 86402 - 86400 = 2; from 86399.999, one second is over after a single
    // millisecond.
    DoorDelay(t.door, c.seconds);
    EXPECT_EQ(t.fake.clock.SecondsSinceMidnight(), c.end_s) << c.start_s;
    if (c.seconds > 0) {
      EXPECT_GT(t.fake.waiter.waits, 0) << c.start_s;
    }
    EXPECT_GE(t.fake.console.refreshes, 1) << c.start_s;  // the screen is drawn before the pause
  }
}

TEST(DoorDelay, DoesNotWaitADayWhenALookSkipsTheTargetSecond) {
  TestDoor t;
  // The target is 86399, but the first wait lands past midnight. A loop that waited for exactly
  // that second, or for a larger number, would run on until the next day.
  t.fake.clock.Set(86398);
  int waits = 0;
  // A slow machine: each wait takes three seconds, so 86399 is never seen.
  t.fake.waiter.on_wait = [&] {
    ++waits;
    t.fake.clock.AdvanceSeconds(3);
  };
  DoorDelay(t.door, 1);
  EXPECT_EQ(waits, 1);
}

TEST(CarrierPresent, AlwaysInLocalMode) {
  TestDoor t;
  EXPECT_EQ(CarrierPresent(t.door), 1);
  DoorSend(t.door, "ignored");  // local: nothing to send, nothing to fail
}

TEST(CarrierLost, LightRedMessageLocalModeAndTheEnd) {
  TestDoor t;
  t.door.caller.BaudRate = 2400;  // port never opened: no carrier
  // Leaves the cursor in the middle of row 1, so the message has to begin a new line to appear
  // whole on row 2.
  LocalWrite(t.door, "typing", 0);
  EXPECT_EQ(CarrierPresent(t.door), 0);
  EXPECT_THROW(CarrierLost(t.door), ProgramEnd);
  EXPECT_EQ(t.door.caller.BaudRate, 1);
  EXPECT_EQ(t.Text(2), "Carrier Dropped...");
  EXPECT_EQ(t.Attr(2, 1), 0x0C);
}

// The caller's side, over a simulated UART.

TEST(RemoteOutput, DoorPrintSendsColourTextAndLineEnd) {
  for (int graphics : {1, 0}) {
    TestDoor t(2400);
    t.door.caller.GraphicsMode = static_cast<float>(graphics);
    DoorPrint(t.door, "@X0EHello", 0, 1, KeepColour);
    EXPECT_EQ(t.Sent(), graphics ? kEsc + "[1;33;40mHello\r\n" : "Hello\r\n") << graphics;
    EXPECT_EQ(t.Text(1), "Hello");
    EXPECT_EQ(t.Attr(1, 1), 0x0E);  // the local colour changes for a plain caller too
    EXPECT_EQ(t.door.out.ForeColour, 14);
    EXPECT_EQ(t.door.out.BackColour, 0);
  }
}

TEST(RemoteOutput, DoorPrintColourBeepAndBlink) {
  TestDoor t(9600);
  t.door.caller.GraphicsMode = 1;
  t.door.out.BlinkNext = 1;
  DoorPrint(t.door, "Hi", 1, 2, 12);
  // The order matters: colour, blink, text, then the reset so that blinking ends with the text,
  // then the bell, and the line ends last.
  EXPECT_EQ(t.Sent(), kEsc + "[1;31;40m" + kEsc + "[5mHi" + kEsc + "[0m\a\r\n\r\n");
  EXPECT_EQ(t.door.out.LineCount, 2);
}

// A form feed for every caller; after it an ANSI (or AVATAR) caller also gets the erase and
// cursor home that xterm-like terminals need, since the form feed only scrolls there.
TEST(RemoteOutput, ClearScreenIsAFormFeedAndForAnsiCallersTheEraseToo) {
  const std::string ansi_clear = "\f" + kEsc + "[2J" + kEsc + "[H";
  // The list's type is deduced from the first entry, which is why that one names std::pair and the
  // others can be plain braces.
  for (auto [graphics, clear] : {std::pair{1, ansi_clear}, {2, ansi_clear}, {0, std::string("\f")}}) {
    TestDoor t(2400);
    t.door.caller.GraphicsMode = static_cast<float>(graphics);
    t.door.out.ForeColour = 14;
    DoorCls(t.door);
    EXPECT_EQ(t.Sent(), clear) << graphics;
    EXPECT_EQ(t.Attr(5, 5), 0x0E);
  }
  TestDoor local;
  DoorCls(local.door);
  EXPECT_EQ(local.Sent(), "");
}

TEST(RemoteOutput, BellEraseAndLineEnds) {
  TestDoor t(2400);
  DoorBeep(t.door);
  EXPECT_EQ(t.fake.video.Bells(), 0u);  // PageBell 0: no local sound
  DoorOutput(t.door, "abc");
  EraseBack(t.door, 3);
  EraseLine(t.door);
  DoorNewLines(t.door, 0);
  // After "abc" the cursor is at column 4. Going back to 3 sends one backspace, blank, backspace
  // group and erasing the line sends two more; zero line ends add nothing.
  EXPECT_EQ(t.Sent(), "\aabc\b \b\b \b\b \b");
  EXPECT_EQ(t.Text(1), "");
}

TEST(RemoteOutput, CentringBlanksGoToTheCallerToo) {
  TestDoor t(2400);
  std::string text = "@X0BTwenty visible chars";
  DoorCenter(t.door, text);
  DoorPrint(t.door, text, 0, 0, 7);
  EXPECT_EQ(t.Sent(), std::string(29, ' ') + "Twenty visible chars");
}

TEST(RemoteOutput, PagingAsksTheCallerAtTheMorePrompt) {
  TestDoor t(2400);
  t.door.caller.GraphicsMode = 1;
  t.door.out.PageMode = 1;
  t.door.out.LineCount = 24;
  // Sent ahead of the call, so the key is already there when the prompt looks for it.
  t.uart->PeerSend("n");
  DoorNewLines(t.door, 1);
  EXPECT_EQ(t.door.in.MoreResult, "N");
  std::string sent = t.Sent();
  EXPECT_NE(sent.find("More ["), std::string::npos);
  EXPECT_EQ(sent.substr(sent.size() - 2), "\r\n");  // the line end after the pause
  EXPECT_EQ(t.door.out.LineCount, 1);
}

TEST(DoorSend, AFullRingTextGoesOnceTheRingIsEmpty) {
  TestDoor t(2400);
  const std::string head(100, 'h');
  // As long as the whole send ring, so it fits only once the head has drained completely. A wait
  // that demanded even one byte more than that would never end.
  const std::string full(8192, 'f');
  t.uart->SetCts(false);  // held: the head stays in the ring
  ComServiceOnce(t.driver);
  DoorSend(t.door, head);
  EXPECT_EQ(t.fake.waiter.waits, 0);
  EXPECT_GT(t.Waiting(), 0);
  int waits = 0;
  t.fake.waiter.on_wait = [&] {
    // The line is released at the tenth wait; until then nothing drains, so returning earlier
    // would mean that text was dropped.
    if (++waits == 10) t.uart->SetCts(true);
    ComServiceOnce(t.driver);
  };
  DoorSend(t.door, full);
  EXPECT_GE(waits, 10);  // waited for room rather than losing the text
  EXPECT_EQ(t.Sent(), head + full);
}

TEST(DoorOutput, CharactersWaitForRoomRatherThanBeingLost) {
  TestDoor t(2400);
  t.uart->SetCts(false);
  ComServiceOnce(t.driver);
  const std::string full(8192, 'f');
  // Fills the ring to the last byte, so even the single characters of the next output find no
  // room.
  DoorSend(t.door, full);
  int waits = 0;
  t.fake.waiter.on_wait = [&] {
    if (++waits == 5) t.uart->SetCts(true);
    ComServiceOnce(t.driver);
  };
  DoorOutput(t.door, "abc");
  EXPECT_GE(waits, 5);
  EXPECT_EQ(t.Sent(), full + "abc");
}

TEST(DoorSend, ALongerTextGoesInPieces) {
  TestDoor t(2400);
  std::string text;
  // The 26-letter pattern makes a lost, repeated or misplaced piece visible, since 8192 is not a
  // multiple of 26.
  for (int k = 0; k < 20000; ++k) text += static_cast<char>('a' + k % 26);
  DoorSend(t.door, text);
  EXPECT_EQ(t.Sent(), text);
}

TEST(DoorSend, PiecesFollowARingTheDoorMadeSmaller) {
  TestDoor t(2400);
  int err = 0;
  // The split gives 12384 bytes to receiving. Pieces cut for the usual 8192-byte ring would never
  // fit into the 4000 left, so the piece size has to follow the actual ring.
  ComSetBufferSplit(t.driver, 1, 12384, err);  // 4000 bytes left for sending
  ASSERT_EQ(err, 0);
  const std::string text(9000, 'p');
  DoorSend(t.door, text);
  EXPECT_EQ(t.Sent(), text);
}

TEST(DoorSend, CarrierLostWhileWaitingForRoomEndsTheCall) {
  TestDoor t(2400);
  t.uart->SetCts(false);  // the modem holds the line: the ring cannot drain
  ComServiceOnce(t.driver);
  // Fits into the 8192-byte ring but leaves too little room for the 500 bytes that follow, so the
  // second send has to wait.
  DoorSend(t.door, std::string(8000, 'x'));
  int waits = 0;
  t.fake.waiter.on_wait = [&] {
    ComServiceOnce(t.driver);
    // The carrier drops after this round's service, so the driver notices it at the next one at
    // the earliest.
    if (++waits == 20) t.uart->SetCarrier(false);
  };
  EXPECT_THROW(DoorSend(t.door, std::string(500, 'y')), ProgramEnd);
  EXPECT_GE(waits, 20);
  EXPECT_EQ(t.door.caller.BaudRate, 1);
  EXPECT_EQ(t.Text(2), "Carrier Dropped...");
  EXPECT_EQ(t.Attr(2, 1), 0x0C);
}

TEST(CarrierPresent, FollowsTheCarrierDetectLine) {
  TestDoor t(2400);
  EXPECT_EQ(CarrierPresent(t.door), 1);
  t.uart->SetCarrier(false);
  ComServiceOnce(t.driver);
  EXPECT_EQ(CarrierPresent(t.door), 0);
}

// The two routines look at the carrier at different points. DoorSend writes nothing to the window
// itself, so row 1 stays empty in the second half.
TEST(CarrierLost, DetectedAfterAnOutputAndBeforeASend) {
  {
    TestDoor t(2400);
    t.uart->SetCarrier(false);
    ComServiceOnce(t.driver);
    EXPECT_THROW(DoorOutput(t.door, "abc"), ProgramEnd);
    EXPECT_EQ(t.Text(1), "abc");  // the characters go out first; the check follows the scan
    EXPECT_EQ(t.Text(2), "Carrier Dropped...");
  }
  {
    TestDoor t(2400);
    t.uart->SetCarrier(false);
    ComServiceOnce(t.driver);
    EXPECT_THROW(DoorSend(t.door, ""), ProgramEnd);  // also for an empty text
    EXPECT_EQ(t.Text(1), "");
    EXPECT_EQ(t.Text(2), "Carrier Dropped...");
  }
}

TEST(DoorDelay, CarrierWatchedThroughout) {
  TestDoor t(2400);
  t.fake.clock.Set(86397);
  t.fake.waiter.on_wait = [&] {
    ComServiceOnce(t.driver);
    // The delay would end at second 2. Dropping the carrier at midnight, three seconds in, means
    // that it was present at the start and lost on the way.
    if (t.fake.clock.SecondsSinceMidnight() == 0) t.uart->SetCarrier(false);
  };
  EXPECT_THROW(DoorDelay(t.door, 5), ProgramEnd);
  EXPECT_EQ(t.door.caller.BaudRate, 1);
}

}  // namespace
