// The two local windows over emulated video memory, checked cell by cell.
#include "driver/windows.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/driver.h"
#include "fakes/fakes.h"
#include "link/uart.h"

namespace {

// Satisfies the UartBus reference that the Driver constructor takes. The windows are tested on
// local video memory only, so a lookup by number and address has nothing to find.
class NoPorts : public UartBus {
 public:
  Uart* Find(int, uint16_t) override { return nullptr; }
};

// Kept as its own string and joined with +, because a hex escape in a literal runs on over
// following hex digits: "\x1bc" would not be ESC and then c.
const std::string kEsc = "\x1b";
const std::string kBlankRow(80, ' ');

// Windows 1 (rows 1-23) and 2 (rows 24-25), both with ANSI on, as the door sets them up.
struct Screen {
  // fake and ports must stay declared above driver. Members are built in declaration order, and
  // the driver's initialiser takes references into both.
  FakeHost fake;
  NoPorts ports;
  Driver driver{fake.video, fake.system, ports, &fake.waiter};

  // After the window number the arguments are page, top row, left column, bottom row and right
  // column, all but the page counted from 1. Tests that need a different video card must change
  // the fake system before calling this.
  void DefineBoth() {
    int err = 0;
    WinDefine(driver, 1, 0, 1, 1, 23, 80, err);
    EXPECT_EQ(err, 0);
    WinAnsiOn(driver, 1, err);
    WinDefine(driver, 2, 0, 24, 1, 25, 80, err);
    EXPECT_EQ(err, 0);
    WinAnsiOn(driver, 2, err);
  }
  // err starts at 99, so a result of 0 shows that WinWrite stored it and is not a leftover.
  int Write(int window, const std::string& text) {
    int err = 99;
    WinWrite(driver, window, text, err);
    return err;
  }
  // 1-based screen rows and columns, as the door speaks of them.
  std::string Row(int row) const { return ScreenRow(fake.video, row - 1); }
  std::string Text(int row, int column, int length) const { return Row(row).substr(column - 1, length); }
  int Attr(int row, int column) const { return fake.video.AttrAt(row - 1, column - 1); }
  // The position is in screen coordinates, not relative to the window: the top left corner of
  // window 2 reads as row 24, column 1.
  std::pair<int, int> Cursor(int window) {
    int row = 0, column = 0, err = 0;
    WinGetCursor(driver, window, row, column, err);
    return {row, column};
  }
  // The emulated hardware cursor counts from 0, hence the + 1. There is one for both windows, and
  // on page 0 it stands where the window used last left it.
  std::pair<int, int> HardwareCursor() const {
    return {fake.video.CursorRow() + 1, fake.video.CursorColumn() + 1};
  }
  // Also used with positions outside the window. Those are moved inside and still have to report
  // 0.
  void SetCursor(int window, int row, int column) {
    int err = 0;
    WinSetCursor(driver, window, row, column, err);
    EXPECT_EQ(err, 0);
  }
  void SetColour(int window, int attribute) {
    int err = 0;
    WinSetColour(driver, window, attribute, err);
  }
};

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override { s.DefineBoth(); }
  Screen s;
};

// The last line ends in CR LF too, so writing 23 of them to window 1 would scroll it by one row
// unless the caller cuts off the final two characters.
std::string Numbered(int lines) {
  std::string text;
  for (int i = 1; i <= lines; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

TEST_F(WindowsTest, EightyCharacterLineEndsAtColumnOneOfTheNextRow) {
  std::string line(80, 'x');
  EXPECT_EQ(s.Write(1, line), 0);
  EXPECT_EQ(s.Row(1), line);
  EXPECT_EQ(s.Row(2), kBlankRow);
  EXPECT_EQ(s.Cursor(1), std::make_pair(2, 1));
  EXPECT_EQ(s.HardwareCursor(), std::make_pair(2, 1));

  // On the bottom row the same line scrolls the window instead.
  s.SetCursor(1, 23, 1);
  // The wrap happens as soon as column 80 is filled, not when the next character arrives. So the
  // y's are written on row 23 and scrolled at once to row 22, leaving the cursor on a blank bottom
  // row.
  s.Write(1, std::string(80, 'y'));
  EXPECT_EQ(s.Row(22), std::string(80, 'y'));
  EXPECT_EQ(s.Row(23), kBlankRow);
  EXPECT_EQ(s.Row(1), kBlankRow);  // the first line scrolled away
  EXPECT_EQ(s.Cursor(1), std::make_pair(23, 1));
  EXPECT_EQ(s.Row(24), kBlankRow);  // window 2 untouched
}

TEST_F(WindowsTest, LineFeedKeepsTheColumnAndCarriageReturnKeepsTheRow) {
  // The line feed leaves the cursor in column 4, so "def" lands in columns 4 to 6 of row 2. The
  // carriage return below then goes to column 1 of that same row, where X replaces a blank.
  s.Write(1, "abc\ndef");
  EXPECT_EQ(s.Text(1, 1, 6), "abc   ");
  EXPECT_EQ(s.Text(2, 1, 6), "   def");
  s.Write(1, "\rX");
  EXPECT_EQ(s.Text(2, 1, 6), "X  def");
  EXPECT_EQ(s.Cursor(1), std::make_pair(2, 2));
}

TEST_F(WindowsTest, WindowTwoScrollsAloneAndWindowOneIsUntouched) {
  s.Write(1, Numbered(23).substr(0, Numbered(23).size() - 2));  // fill rows 1..23, no scroll
  std::string before[24];
  for (int row = 1; row <= 23; ++row) before[row] = s.Row(row);
  // Three lines into two rows: the second line feed scrolls "first" out, "second" moves up to row
  // 24 and "third" stands on row 25 with the cursor after its five letters.
  s.Write(2, "first\r\nsecond\r\nthird");
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(s.Row(row), before[row]) << "row " << row;
  EXPECT_EQ(s.Text(24, 1, 7), "second ");
  EXPECT_EQ(s.Text(25, 1, 7), "third  ");
  EXPECT_EQ(s.Cursor(2), std::make_pair(25, 6));
  EXPECT_EQ(s.Text(1, 1, 6), "line 1");
}

TEST_F(WindowsTest, ScrollingKeepsAttributesAndBlanksTheNewLineInTheWindowColour) {
  s.SetCursor(2, 24, 1);
  s.SetColour(2, 0x1F);
  s.Write(2, "A\r\nB");
  s.SetColour(2, 0x4E);
  // The cursor is already on the bottom row, so this line feed scrolls. B moves up with its old
  // 0x1F, and the row that appears takes the colour set last, 0x4E, across its full width.
  s.Write(2, "\n");
  EXPECT_EQ(s.Text(24, 1, 1), "B");
  EXPECT_EQ(s.Attr(24, 1), 0x1F);
  EXPECT_EQ(s.Row(25), kBlankRow);
  EXPECT_EQ(s.Attr(25, 1), 0x4E);
  EXPECT_EQ(s.Attr(25, 80), 0x4E);
}

TEST_F(WindowsTest, ClearScreenSequenceClearsWindowOneOnly) {
  s.Write(1, "top\r\n\n\nmiddle");
  s.Write(2, "status line");
  s.SetColour(1, 0x17);
  // The blanks take the window's current colour, not the 0x07 the text was written in, and the
  // cursor goes home as well.
  s.Write(1, kEsc + "[2J");
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(s.Row(row), kBlankRow) << "row " << row;
    EXPECT_EQ(s.Attr(row, 40), 0x17) << "row " << row;
  }
  EXPECT_EQ(s.Text(24, 1, 11), "status line");
  EXPECT_EQ(s.Cursor(1), std::make_pair(1, 1));
  EXPECT_EQ(s.HardwareCursor(), std::make_pair(1, 1));
}

TEST_F(WindowsTest, FormFeedAndWinClearBlankTheRectangleAndHome) {
  s.Write(2, "status");
  // The form feed acts in the middle of the text: it wipes "one" and "two" and goes home, so X is
  // the only character left, in column 1 of row 1.
  s.Write(1, "one\r\ntwo\fX");
  EXPECT_EQ(s.Text(1, 1, 3), "X  ");
  EXPECT_EQ(s.Row(2), kBlankRow);
  s.Write(1, "abc");
  int err = 99;
  WinClear(s.driver, 1, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(s.Row(1), kBlankRow);
  EXPECT_EQ(s.Cursor(1), std::make_pair(1, 1));
  EXPECT_EQ(s.Text(24, 1, 6), "status");
}

// Each sequence starts from an attribute and is followed by an "X", whose cell shows the result.
TEST_F(WindowsTest, SelectGraphicRenditionTable) {
  struct Case {
    const char* name;
    int start;
    std::string sequence;
    int expected;
  };
  // Swapping exchanges only the three-bit colours, while bright (0x08) and blink (0x80) stay in
  // place. 0x1E is bright 6 on 1 and becomes bright 1 on 6, 0x69. The sequences number colours in
  // another bit order than the attribute byte: 31 is red, which is 4 in the byte, and 34 is blue,
  // which is 1.
  const Case cases[] = {
      {"reset, bright, yellow", 0x07, "[0;1;33m", 0x0E},
      {"swap keeps bright", 0x1E, "[7m", 0x69},
      {"swap keeps blink", 0x9C, "[7m", 0xC9},
      {"no parameters is reset", 0x4E, "[m", 0x07},
      {"bright off", 0x0E, "[2m", 0x06},
      {"underline is blue", 0x4E, "[4m", 0x41},
      {"blink", 0x07, "[5m", 0x87},
      {"concealed is black on black", 0x1E, "[8m", 0x00},
      {"red on green", 0x07, "[31;42m", 0x24},
      {"blue on cyan keeps bright", 0x0F, "[34;46m", 0x39},
      {"white on black", 0x70, "[37;40m", 0x07},
      {"unknown values ignored", 0x07, "[3;38;99;48m", 0x07},
      {"in order: red then reset", 0x07, "[31;0m", 0x07},
      {"in order: reset then red", 0x1F, "[0;31m", 0x04},
      {"equals sign ignored", 0x07, "[=1m", 0x0F},
      // Separators after the tenth parameter are ignored, so "3;1" reads as 31 there.
      {"tenth parameter takes the rest", 0x07, "[0;0;0;0;0;0;0;0;0;3;1m", 0x04},
  };
  // Each case gets its own row, so the table must not outgrow the 23 rows of window 1. Beyond that
  // SetCursor would clamp to row 23 while the checks read further down.
  int row = 1;
  for (const Case& c : cases) {
    s.SetCursor(1, row, 1);
    s.SetColour(1, c.start);
    s.Write(1, kEsc + c.sequence + "X");
    EXPECT_EQ(s.Text(row, 1, 2), "X ") << c.name;
    EXPECT_EQ(s.Attr(row, 1), c.expected) << c.name;
    ++row;
  }
}

TEST_F(WindowsTest, EraseToEndOfLineInTheMiddleOfText) {
  s.Write(1, "0123456789");
  s.SetColour(1, 0x1E);
  // The text returns to column 1 and "abc" covers "012". The erase then blanks columns 4 to 80 in
  // the current colour without moving the cursor, so "xy" follows directly and the cursor ends in
  // column 6.
  s.Write(1, "\r" + std::string("abc") + kEsc + "[Kxy");
  EXPECT_EQ(s.Text(1, 1, 10), "abcxy     ");
  EXPECT_EQ(s.Attr(1, 10), 0x1E);
  EXPECT_EQ(s.Attr(1, 80), 0x1E);
  // The erase stops at the window's right edge: the row below keeps its first colour.
  EXPECT_EQ(s.Attr(2, 1), 0x07);
  EXPECT_EQ(s.Cursor(1), std::make_pair(1, 6));
}

TEST_F(WindowsTest, CursorSequencesMoveAndStopAtTheWindowEdges) {
  struct Case {
    const char* name;
    int window;
    std::pair<int, int> from;
    std::string sequence;
    std::pair<int, int> to;
  };
  // The from and to positions are screen coordinates, but rows and columns inside a sequence count
  // from the window's own corner. That is why [1;1H in window 2 ends on screen row 24.
  const Case cases[] = {
      {"up 3", 1, {10, 10}, "[3A", {7, 10}},
      {"up 0 counts as 1", 1, {10, 10}, "[0A", {9, 10}},
      {"up past the top", 1, {2, 10}, "[5A", {1, 10}},
      {"down", 1, {10, 10}, "[B", {11, 10}},
      {"down past the bottom", 1, {22, 10}, "[9B", {23, 10}},
      {"right", 1, {10, 10}, "[5C", {10, 15}},
      {"right past the edge", 1, {10, 78}, "[9C", {10, 80}},
      {"left", 1, {10, 10}, "[4D", {10, 6}},
      {"left at the edge", 1, {10, 1}, "[D", {10, 1}},
      {"position", 1, {10, 10}, "[5;20H", {5, 20}},
      {"position f", 1, {10, 10}, "[12;3f", {12, 3}},
      {"position without parameters", 1, {10, 10}, "[H", {1, 1}},
      {"position clamped", 1, {10, 10}, "[30;200H", {23, 80}},
      {"window 2 row 1 is its top row", 2, {25, 10}, "[1;1H", {24, 1}},
      {"window 2 down stops at 25", 2, {24, 1}, "[5B", {25, 1}},
  };
  for (const Case& c : cases) {
    s.SetCursor(c.window, c.from.first, c.from.second);
    s.Write(c.window, kEsc + c.sequence);
    EXPECT_EQ(s.Cursor(c.window), c.to) << c.name;
    EXPECT_EQ(s.HardwareCursor(), c.to) << c.name;
  }
  EXPECT_EQ(s.Row(5), kBlankRow);  // moves show nothing
}

TEST_F(WindowsTest, SaveAndRestoreCursor) {
  s.SetCursor(1, 5, 7);
  // The save remembers row 5, column 7. "abc" fills columns 7 to 9 there, "def" goes to row 10,
  // and after the restore Z overwrites the a, leaving the cursor in column 8.
  s.Write(1, kEsc + "[s" + "abc" + kEsc + "[10;1H" + "def" + kEsc + "[uZ");
  EXPECT_EQ(s.Text(5, 7, 3), "Zbc");
  EXPECT_EQ(s.Text(10, 1, 3), "def");
  EXPECT_EQ(s.Cursor(1), std::make_pair(5, 8));
}

TEST_F(WindowsTest, WhatTheInterpreterDoesNotUnderstandIsShown) {
  struct Case {
    const char* name;
    std::string input;
    std::string shown;
  };
  // When a sequence fails, its ESC, bracket and parameters are dropped and only the character that
  // broke it is shown. A carriage return does not break it: in the last case the cursor goes back
  // to column 1, the parameters are still read, and c replaces the a.
  const Case cases[] = {
      {"unknown final byte", kEsc + "[5z", "z"},
      {"J other than 2", kEsc + "[1J", "J"},
      {"ESC not followed by [", kEsc + "Q.", "Q."},
      {"ESC ESC", kEsc + kEsc + "x", "\x1bx"},
      {"CR inside a sequence still acts", "ab" + kEsc + "[\r1;33mc", "cb"},
  };
  int row = 1;
  for (const Case& c : cases) {
    s.SetCursor(1, row, 1);
    s.Write(1, c.input);
    // One cell more than the expected text is compared, so a stray character shown after it would
    // fail the case.
    EXPECT_EQ(s.Text(row, 1, static_cast<int>(c.shown.size()) + 1), c.shown + " ") << c.name;
    ++row;
  }
  // Row 5 belongs to the fifth case, so this check depends on the order of the table.
  EXPECT_EQ(s.Attr(5, 1), 0x0E);  // the sequence around the CR took effect
}

TEST_F(WindowsTest, SequenceSplitAcrossWritesAndAnsiOff) {
  // The half-read sequence is kept between writes. Even a number may be split: the 3 of the second
  // write and the 1 of the third make 31, so the result is bright red, 0x0C.
  s.Write(1, kEsc);
  s.Write(1, "[1;3");
  s.Write(1, "1mR");
  EXPECT_EQ(s.Text(1, 1, 2), "R ");
  EXPECT_EQ(s.Attr(1, 1), 0x0C);

  int err = 99;
  WinAnsiOff(s.driver, 1, err);
  EXPECT_EQ(err, 0);
  s.SetCursor(1, 2, 1);
  // With ANSI off the ESC is a character like the others and fills a cell of its own. The reset is
  // not carried out, so the colour stays 0x0C.
  s.Write(1, kEsc + "[0m");
  EXPECT_EQ(s.Text(2, 1, 4), "\x1b[0m");
  EXPECT_EQ(s.Attr(2, 1), 0x0C);

  // Turning it on again starts afresh: a half-read sequence is forgotten.
  WinAnsiOn(s.driver, 1, err);
  // The four characters shown before left the cursor in column 5. If the open bracket were still
  // remembered, "5A" would move the cursor up instead of appearing there.
  s.Write(1, kEsc + "[");
  WinAnsiOn(s.driver, 1, err);
  s.Write(1, "5A");
  EXPECT_EQ(s.Text(2, 5, 2), "5A");
}

TEST_F(WindowsTest, WordWrapMovesTheUnfinishedWord) {
  int err = 0;
  WinWordWrapOn(s.driver, 1, err);
  s.SetCursor(1, 1, 71);
  s.SetColour(1, 0x1F);
  // "hello " takes columns 71 to 76 and "worl" fills the row up to column 80. At that point "worl"
  // is moved to row 2, its old cells are blanked in the window colour, and "ds" follows it.
  s.Write(1, "hello worlds");  // "worlds" reaches column 81
  EXPECT_EQ(s.Text(1, 71, 10), "hello     ");
  EXPECT_EQ(s.Attr(1, 80), 0x1F);
  EXPECT_EQ(s.Text(2, 1, 7), "worlds ");
  EXPECT_EQ(s.Attr(2, 1), 0x1F);
  EXPECT_EQ(s.Cursor(1), std::make_pair(2, 7));
}

TEST_F(WindowsTest, WordWrapEdgeCases) {
  int err = 0;
  WinWordWrapOn(s.driver, 1, err);
  // No blank on the row (the leftmost cell is not looked at): broken like plain wrap.
  s.Write(1, " " + std::string(79, 'a') + "b");
  // The only blank is in column 1, which does not count as a break. The row stays as it is and
  // just the b goes to the next one.
  EXPECT_EQ(s.Row(1), " " + std::string(79, 'a'));
  EXPECT_EQ(s.Text(2, 1, 2), "b ");
  // A blank in the last column: no word to move.
  s.SetCursor(1, 5, 75);
  // "abcde" takes columns 75 to 79 and the blank column 80, so the row ends between words and "fg"
  // simply starts the next row.
  s.Write(1, "abcde fg");
  EXPECT_EQ(s.Text(5, 75, 6), "abcde ");
  EXPECT_EQ(s.Text(6, 1, 3), "fg ");
  // On the bottom row the window scrolls first.
  s.SetCursor(1, 23, 76);
  // "ab cd" fills columns 76 to 80. The scroll takes "ab" up to row 22, and "cd" lands on the
  // fresh row 23, where e joins it.
  s.Write(1, "ab cde");
  EXPECT_EQ(s.Text(22, 76, 5), "ab   ");
  EXPECT_EQ(s.Text(23, 1, 4), "cde ");
  EXPECT_EQ(s.Cursor(1), std::make_pair(23, 4));
  // ESC[l turns it off again, ESC[7h on.
  s.Write(1, kEsc + "[l");
  // With wrapping off the same text breaks inside the word: "cd" stays at the edge and e goes
  // alone to the next row.
  s.SetCursor(1, 10, 76);
  s.Write(1, "ab cde");
  EXPECT_EQ(s.Text(10, 76, 5), "ab cd");
  s.Write(1, kEsc + "[7h");
  s.SetCursor(1, 12, 76);
  s.Write(1, "ab cde");
  EXPECT_EQ(s.Text(13, 1, 4), "cde ");
}

TEST_F(WindowsTest, WordWrapInANarrowWindow) {
  int err = 0;
  WinDefine(s.driver, 1, 0, 3, 11, 6, 20, err);  // rows 3-6, columns 11-20
  WinWordWrapOn(s.driver, 1, err);
  // The window is ten columns wide. "one two th" fills row 3, so "th" moves down, and "three four"
  // then fills row 4 exactly, which sends "four" to row 5.
  s.Write(1, "one two three four");
  EXPECT_EQ(s.Text(3, 11, 10), "one two   ");
  // "four" ends exactly at the edge; the writer cannot know the word is complete.
  EXPECT_EQ(s.Text(4, 11, 10), "three     ");
  EXPECT_EQ(s.Text(5, 11, 5), "four ");
  EXPECT_EQ(s.Text(3, 21, 1), " ");
  EXPECT_EQ(s.Cursor(1), std::make_pair(5, 15));
}

TEST_F(WindowsTest, TabGoesToTheNextMultipleOfTheWidthFromTheLeftEdge) {
  // The width starts at 8, giving stops in columns 9, 17 and so on. A stands in column 9, so the
  // second tab starts from column 10 and reaches 17.
  s.Write(1, "\tA\tB");
  EXPECT_EQ(s.Text(1, 9, 1), "A");
  EXPECT_EQ(s.Text(1, 17, 1), "B");
  EXPECT_EQ(s.Text(1, 1, 8), "        ");  // nothing written on the way
  // Column 75 is 74 cells from the edge and the next multiple of 8 is 80, which lies outside the
  // window, so the tab wraps to the start of row 3.
  s.SetCursor(1, 2, 75);
  s.Write(1, "\tC");
  EXPECT_EQ(s.Text(3, 1, 1), "C");

  int err = 0;
  WinSetTabWidth(s.driver, 1, 4, err);
  s.SetCursor(1, 5, 6);
  s.Write(1, "\tD");
  EXPECT_EQ(s.Text(5, 9, 1), "D");

  WinDefine(s.driver, 1, 0, 1, 11, 23, 80, err);  // counted from the window's left edge
  // Column 11 is offset 0 in this window and the width is still 4, so the stop is column 15.
  // Counted from the screen edge it would be column 13.
  s.SetCursor(1, 6, 11);
  s.Write(1, "\tE");
  EXPECT_EQ(s.Text(6, 15, 1), "E");

  // A width of 0 would never move the cursor (and divides by zero): it counts as 1.
  WinSetTabWidth(s.driver, 1, 0, err);
  EXPECT_EQ(err, 0);
  s.SetCursor(1, 7, 20);
  s.Write(1, "\tF");
  EXPECT_EQ(s.Text(7, 21, 1), "F");
}

TEST_F(WindowsTest, RestoreBeforeAnySaveGoesToTheWindowCorner) {
  s.SetCursor(2, 25, 40);
  // Before a save, the remembered position is the window's own corner, row 24 here, and not the
  // corner of the screen.
  s.Write(2, kEsc + "[uR");
  EXPECT_EQ(s.Text(24, 1, 2), "R ");
  EXPECT_EQ(s.Row(1), kBlankRow);
}

TEST_F(WindowsTest, BackspaceMovesWithoutErasingAndStopsAtTheLeftEdge) {
  // Two steps back from column 4 reach column 2, so X replaces the b and the c stays. In the next
  // write both backspaces are spent in column 1, and Y replaces the a.
  s.Write(1, "abc\b\bX");
  EXPECT_EQ(s.Text(1, 1, 3), "aXc");
  s.Write(1, "\r\b\bY");
  EXPECT_EQ(s.Text(1, 1, 3), "YXc");
  EXPECT_EQ(s.Cursor(1), std::make_pair(1, 2));
}

TEST_F(WindowsTest, BellRingsUnlessSilentAndWritesNothing) {
  s.Write(1, "a\ab");
  EXPECT_EQ(s.fake.video.Bells(), 1u);
  EXPECT_EQ(s.Text(1, 1, 3), "ab ");
  int err = 99;
  // 0xFF silences the bell and 0 lets it ring. The mode is set through one window and tried
  // through the other, which shows that it is shared.
  WinBellMode(s.driver, 2, 0xFF, err);  // one setting for both windows
  EXPECT_EQ(err, 0);
  s.Write(1, "\a");
  EXPECT_EQ(s.fake.video.Bells(), 1u);
  WinBellMode(s.driver, 1, 0, err);
  s.Write(2, "\a");
  EXPECT_EQ(s.fake.video.Bells(), 2u);
}

TEST_F(WindowsTest, SetCursorIsClampedIntoTheWindow) {
  struct Case {
    int window, row, column;
    std::pair<int, int> expected;
  };
  // Row and column are clamped separately: row -5 becomes 1 while column 40 is kept. Rows here are
  // screen rows for both windows, so row 1 in window 2 is moved to 24, its nearest row.
  const Case cases[] = {
      {1, 5, 10, {5, 10}}, {1, 24, 81, {23, 80}}, {1, 0, 0, {1, 1}},   {1, -5, 40, {1, 40}},
      {2, 1, 1, {24, 1}},  {2, 25, 80, {25, 80}}, {2, 30, 5, {25, 5}},
  };
  for (const Case& c : cases) {
    s.SetCursor(c.window, c.row, c.column);
    EXPECT_EQ(s.Cursor(c.window), c.expected) << c.window << ":" << c.row << "," << c.column;
    EXPECT_EQ(s.HardwareCursor(), c.expected);
  }
  s.SetCursor(2, 1, 1);
  s.Write(2, "Q");
  EXPECT_EQ(s.Text(24, 1, 1), "Q");
}

TEST(WindowErrors, BadWindowNumbersGiveMinusOne) {
  Screen s;
  s.DefineBoth();
  // err goes back to 0 before each call, so the -1 of one call cannot pass for the result of the
  // next.
  for (int window : {0, 3, -1, 256}) {
    int err = 0, row = 0, column = 0;
    WinDefine(s.driver, window, 0, 1, 1, 5, 5, err);
    EXPECT_EQ(err, -1) << window;
    err = 0;
    WinWrite(s.driver, window, "x", err);
    EXPECT_EQ(err, -1) << window;
    err = 0;
    WinGetCursor(s.driver, window, row, column, err);
    EXPECT_EQ(err, -1) << window;
    err = 0;
    WinSetColour(s.driver, window, 0x1F, err);
    EXPECT_EQ(err, -1) << window;
    err = 0;
    WinBellMode(s.driver, window, 0xFF, err);
    EXPECT_EQ(err, -1) << window;
  }
  EXPECT_EQ(s.Row(1), kBlankRow);
  // The refused calls asked for 0xFF. The mode belongs to both windows, so a bad window number
  // must be rejected before it is stored.
  EXPECT_EQ(s.driver.windows.bell_mode, 1);
}

TEST(WindowErrors, UndefinedWindowGivesMinusElevenAndShowsNothing) {
  Screen s;
  int err = 0;
  WinDefine(s.driver, 1, 0, 1, 1, 23, 80, err);
  EXPECT_EQ(s.Write(2, "hidden"), -11);
  // The window is checked before the text: even an empty write to an undefined window is an error.
  EXPECT_EQ(s.Write(2, ""), -11);
  err = 0;
  WinSetCursor(s.driver, 2, 1, 1, err);
  EXPECT_EQ(err, -11);
  err = 0;
  WinClear(s.driver, 2, err);
  EXPECT_EQ(err, -11);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.Row(row), kBlankRow);
  EXPECT_EQ(s.Write(1, ""), 0);  // an empty text on a defined window is no error
}

TEST(WindowErrors, PageAboveThreeGivesMinusTenAndKeepsTheWindow) {
  Screen s;
  s.DefineBoth();
  s.Write(1, "ab");
  int err = 0;
  // The page is refused before the new rectangle is taken over. The window keeps its old place and
  // its cursor, so the c below follows "ab" on row 1.
  WinDefine(s.driver, 1, 4, 5, 5, 10, 10, err);
  EXPECT_EQ(err, -10);
  s.Write(1, "c");
  EXPECT_EQ(s.Text(1, 1, 4), "abc ");
  EXPECT_EQ(s.Cursor(1), std::make_pair(1, 4));
}

TEST(WindowPages, HigherPagesWriteTheirOwnMemoryAndLeaveTheCursorAlone) {
  Screen s;
  s.DefineBoth();
  int err = 0;
  WinDefine(s.driver, 2, 3, 1, 1, 2, 80, err);
  ASSERT_EQ(err, 0);
  s.Write(1, "visible");
  s.Write(2, "page three");
  EXPECT_EQ(s.Text(1, 1, 8), "visible ");
  // Each page takes 4096 bytes, so page 3 begins at 3 * 4096 from the start of the colour segment.
  // The hardware cursor stays behind the seven letters written on page 0.
  EXPECT_EQ(s.fake.video.Peek(VideoMemory::kColourSegment, 3 * 4096), 'p');
  EXPECT_EQ(s.HardwareCursor(), std::make_pair(1, 8));
}

TEST(WindowSegments, MonochromeEquipmentWordChoosesB000) {
  Screen s;
  // Bits 4 and 5 of the BIOS equipment word, both set, mean a monochrome display. The value has to
  // be in place before the windows are defined, as the segment is worked out from it.
  s.fake.system.equipment = 0x0030;
  s.DefineBoth();
  EXPECT_EQ(s.driver.windows.video_segment, VideoMemory::kMonoSegment);
  EXPECT_EQ(s.fake.video.DisplaySegment(), VideoMemory::kMonoSegment);
  s.Write(1, "mono");
  EXPECT_EQ(s.fake.video.CharAt(0, 0, VideoMemory::kMonoSegment), 'm');
  EXPECT_EQ(s.fake.video.CharAt(0, 0, VideoMemory::kColourSegment), ' ');
  // Monochrome has one page: a page number is taken as 0, and no -10.
  int err = 0;
  WinDefine(s.driver, 2, 5, 24, 1, 25, 80, err);
  EXPECT_EQ(err, 0);
  s.Write(2, "status");
  EXPECT_EQ(s.fake.video.CharAt(23, 0, VideoMemory::kMonoSegment), 's');
}

TEST(WindowSegments, ColourEquipmentAndForcedSegment) {
  Screen colour;
  colour.DefineBoth();
  EXPECT_EQ(colour.driver.windows.video_segment, VideoMemory::kColourSegment);
  EXPECT_EQ(colour.driver.windows.window[0].retrace_port, 0);  // EGA/VGA: no snow to avoid

  Screen forced;
  int err = 0;
  // Forced before the windows are defined, the segment stays in force when they are, although this
  // fake machine would otherwise get the colour segment.
  WinSetVideoSegment(forced.driver, 1, VideoMemory::kMonoSegment, err);
  EXPECT_EQ(err, 0);
  forced.DefineBoth();
  forced.Write(1, "m");
  EXPECT_EQ(forced.fake.video.CharAt(0, 0, VideoMemory::kMonoSegment), 'm');
  EXPECT_EQ(forced.fake.video.CharAt(0, 0, VideoMemory::kColourSegment), ' ');
}

TEST(WindowSegments, PlainCgaWaitsForRetraceAndMonochromeNever) {
  Screen cga;
  cga.fake.system.ega = false;
  cga.DefineBoth();
  EXPECT_TRUE(cga.driver.windows.avoid_snow);
  // 0x3DA is the CGA status port, where the retrace can be read. A port of 0 in a window means
  // that it writes without waiting, as the monochrome screen below does although it has no EGA
  // either.
  EXPECT_EQ(cga.driver.windows.window[0].retrace_port, 0x3DA);
  EXPECT_EQ(cga.driver.windows.window[1].retrace_port, 0x3DA);
  cga.Write(1, "snow-free");
  EXPECT_EQ(cga.Text(1, 1, 9), "snow-free");

  Screen mono;
  mono.fake.system.ega = false;
  mono.fake.system.equipment = 0x0030;
  mono.DefineBoth();
  EXPECT_FALSE(mono.driver.windows.avoid_snow);
  EXPECT_EQ(mono.driver.windows.window[0].retrace_port, 0);
}

TEST(ColourAttributeTest, ForegroundAndBackgroundMakeTheByte) {
  struct Case {
    int fg, bg, expected;
  };
  // Foregrounds from 16 up are the colours 0 to 15 with blink added. 28 on 1 is 16 + 12, so the
  // byte is 0x80 for blink, 0x10 for the background and 0x0C for the colour: 0x9C.
  const Case cases[] = {
      {7, 0, 0x07},  {14, 1, 0x1E}, {15, 7, 0x7F}, {0, 0, 0x00},
      {16, 0, 0x80}, {28, 1, 0x9C}, {31, 7, 0xFF}, {12, 4, 0x4C},
  };
  for (const Case& c : cases) EXPECT_EQ(ColourAttribute(c.fg, c.bg), c.expected) << c.fg << "," << c.bg;
}

}  // namespace
