#include <gtest/gtest.h>

#include <string>

#include "driver/windows.h"
#include "fakes/test_door.h"
#include "host/program_end.h"
#include "terminal/output.h"

namespace {

const std::string kEsc = "\x1b";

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

TEST(AnsiColour, SequencesForPcColours) {
  struct Case { int fg, bg; std::string expected; } cases[] = {
      {14, 0, kEsc + "[1;33;40m"},
      {7, 1, kEsc + "[0;37;44m"},
      {9, 4, kEsc + "[1;34;41m"},
      {0, 6, kEsc + "[0;30;43m"},
      {4, 11, kEsc + "[0;31;21m"},  // a bright background has no ANSI code: 11 + 10
  };
  for (const auto& c : cases) EXPECT_EQ(AnsiColour(c.fg, c.bg), c.expected) << c.fg << "," << c.bg;
  const int pc_to_ansi[] = {30, 34, 32, 36, 31, 35, 33, 37};
  for (int colour = 0; colour < 8; ++colour) EXPECT_EQ(AnsiColourCode(colour), pc_to_ansi[colour]);
  EXPECT_EQ(AnsiColourCode(12), 12);
  EXPECT_EQ(AnsiColourCode(-5), -5);
}

TEST(DoorColour, KeepColourChangesNothingAndPlainCallersGetNoSequence) {
  TestDoor t;
  t.door.caller.GraphicsMode = 1;
  EXPECT_EQ(DoorColour(t.door, KeepColour, 3), "");
  EXPECT_EQ(t.door.out.ForeColour, 7);
  EXPECT_EQ(t.door.out.BackColour, 0);

  t.door.out.BlinkNext = 1;
  EXPECT_EQ(DoorColour(t.door, 10, 1), kEsc + "[1;32;44m" + kEsc + "[5m");
  LocalWrite(t.door, "x", 0);
  EXPECT_EQ(t.Attr(1, 1), ColourAttribute(26, 1));  // blinking locally too

  t.door.out.BlinkNext = 0;
  t.door.caller.GraphicsMode = 0;
  EXPECT_EQ(DoorColour(t.door, 12, 0), "");
  LocalWrite(t.door, "y", 0);
  EXPECT_EQ(t.Attr(1, 2), 0x0C);  // the local colour follows whatever the caller's mode
  EXPECT_EQ(t.door.out.ForeColour, 12);
}

// Texts with codes on the local side: what the window shows, the colour of its first cell and
// the colours the output state is left with.
TEST(DoorOutput, EmbeddedCodesOnTheLocalWindow) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
    int first_attr;
    int fore, back;
  } cases[] = {
      {"colour code", "@X0EHello", "Hello", 0x0E, 14, 0},
      {"double at", "a@@b", "ab", 0x07, 7, 0},
      {"lone at drops the next character", "a@bc", "ac", 0x07, 7, 0},
      {"lone at at the end", "a@", "a", 0x07, 7, 0},
      {"not a macro", "x@NOSUCH@y", "xy", 0x07, 7, 0},
      {"small-letter macro is no macro", "x@user@y", "xy", 0x07, 7, 0},
      {"macro", "<@USER@>", "<JOHN SMITH>", 0x07, 7, 0},
      {"cut colour code at the end", "ab@X1", "ab", 0x07, 0, 1},
      {"bare @X at the end", "ab@X", "ab", 0x07, 0, 0},
      {"capital B is a background digit", "@XB7z", "z", ColourAttribute(7, 11), 7, 11},
      {"small b is blink", "@Xb7", "7", ColourAttribute(23, 0), 7, 0},
      {"inverse", "@X1E@Xii", "i", ColourAttribute(1, 14), 14, 1},
      {"not hexadecimal counts as 0", "@XZ9q", "q", 0x09, 9, 0},
      {"lower-case hexadecimal", "@X1eq", "q", 0x1E, 14, 1},
  };
  for (const auto& c : cases) {
    TestDoor t;
    t.door.caller.UserName = "JOHN SMITH";
    DoorOutput(t.door, c.text);
    EXPECT_EQ(t.Text(1), c.shown) << c.name;
    EXPECT_EQ(t.Attr(1, 1), c.first_attr) << c.name;
    EXPECT_EQ(t.door.out.ForeColour, c.fore) << c.name;
    EXPECT_EQ(t.door.out.BackColour, c.back) << c.name;
  }
}

TEST(DoorOutput, NormalAfterInverseRestoresTheLocalColour) {
  TestDoor t;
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

TEST(PlainText, CodesRemovedMacrosReplaced) {
  TestDoor t;
  t.door.caller.UserName = "ANN LEE";
  struct Case { std::string text, plain; } cases[] = {
      {"@X0EHello", "Hello"},   {"a@@b", "ab"},      {"a@bc", "ac"},
      {"@Xb@Xi@Xnx", "x"},      {"Hi @USER@!", "Hi ANN LEE!"}, {"x@NOSUCH@y", "xy"},
      {"@XB7", ""},             {"tail@X", "tail"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlainText(t.door, c.text), c.plain) << c.text;
  EXPECT_EQ(t.Text(1), "");  // measuring writes nothing
}

TEST(DoorPrint, ColourLineEndAndStateInLocalMode) {
  TestDoor t;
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
  DoorCenter(t.door, text);
  EXPECT_EQ(t.door.out.CentreColumn, 30);
  DoorPrint(t.door, text, 0, 0, 7);
  EXPECT_EQ(text, std::string(29, ' ') + "@X0BTwenty visible chars");
  EXPECT_EQ(t.Text(1), std::string(29, ' ') + "Twenty visible chars");
  EXPECT_EQ(t.door.out.CentreColumn, 0);
}

TEST(DoorPrint, NoCentringBlanksPastTheColumnOrForAWideText) {
  TestDoor t;
  LocalWrite(t.door, std::string(34, '-'), 0);  // cursor at column 35
  t.door.out.CentreColumn = 30;
  std::string text = "x";
  DoorPrint(t.door, text, 0, 0, 7);
  EXPECT_EQ(text, "x");
  EXPECT_EQ(t.Text(1), std::string(34, '-') + "x");

  DoorCenter(t.door, std::string(81, 'w'));
  EXPECT_EQ(t.door.out.CentreColumn, -1);  // rounded down
  EXPECT_EQ(CentrePad(t.door), 0);
}

TEST(DoorPrint, BlinkNextAppendsResetAndBlinksOnlyForTheCaller) {
  TestDoor t;
  t.door.out.BlinkNext = 1;
  std::string text = "Alert";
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

  t.door.out.LineCount = 23;
  DoorNewLines(t.door, 2);
  EXPECT_EQ(t.door.out.LineCount, 25);  // the test comes before the line ends
}

TEST(DoorNewLines, PagingRunsTheMorePromptOrThePressAnyKeyPrompt) {
  for (int mode : {1, 2}) {
    TestDoor t;
    t.door.out.PageMode = mode;
    t.door.out.LineCount = 24;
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
  struct Case { int start_s; int start_ms; int seconds; int end_s; } cases[] = {
      {86397, 0, 5, 2},    // the worked example
      {86399, 999, 1, 0},  // the very last millisecond before midnight
      {100, 500, 0, 100},
      {43200, 250, 3, 43203},
  };
  for (const auto& c : cases) {
    TestDoor t;
    t.fake.clock.Set(c.start_s);
    t.fake.clock.AdvanceMs(c.start_ms);
    DoorDelay(t.door, c.seconds);
    EXPECT_EQ(t.fake.clock.SecondsSinceMidnight(), c.end_s) << c.start_s;
    if (c.seconds > 0) {
      EXPECT_GT(t.fake.waiter.waits, 0) << c.start_s;
    }
  }
}

TEST(DoorDelay, DoesNotWaitADayWhenALookSkipsTheTargetSecond) {
  TestDoor t;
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
  LocalWrite(t.door, "typing", 0);
  EXPECT_EQ(CarrierPresent(t.door), 0);
  EXPECT_THROW(CarrierLost(t.door), ProgramEnd);
  EXPECT_EQ(t.door.caller.BaudRate, 1);
  EXPECT_EQ(t.Text(2), "Carrier Dropped...");
  EXPECT_EQ(t.Attr(2, 1), 0x0C);
}

}  // namespace
