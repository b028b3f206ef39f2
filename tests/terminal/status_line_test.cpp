/*
 * Checks the two status rows at the bottom of the screen: where the fields stand, their colours,
 * and what happens when a field is too long. StatusLine draws from the caller record, the settings
 * and the clock, and leaves a note of the rows in out.StatusRows so that a later redraw can do
 * less. The later tests hold that shortcut to account by running two doors through the same steps,
 * one of which forgets the note before it draws, and requiring equal screens, cursors, windows and
 * bell counts.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver/windows.h"
#include "fakes/test_door.h"
#include "terminal/output.h"
#include "terminal/status_line.h"

namespace {

constexpr int kBody = 0x70;     // black on light grey
constexpr int kNode = 0x4E;     // yellow on red
constexpr int kBanner = 0x71;   // blue on light grey
constexpr int kRequest = 0x87;  // blinking light grey on black

// A status row as expected: blanks with texts at their 1-based columns, 79 cells (the last
// blank run stops with the cursor on column 80, which is never written).
std::string Expected(std::initializer_list<std::pair<int, std::string>> fields) {
  std::string row(79, ' ');
  // Columns are 1-based and string positions 0-based, hence the minus one. As many blanks are
  // taken out as text goes in, so the row stays 79 long while a field fits inside it.
  for (const auto& [column, text] : fields) row.replace(static_cast<size_t>(column - 1), text.size(), text);
  return row;
}

// A caller whose fields have known widths. EntryTime and the clock's 12:00 stand side by side on
// row 25, so they are chosen to differ.
struct StatusDoor : TestDoor {
  StatusDoor() {
    door.caller.BaudRate = 2400;  // remote as far as the status line cares; no port is touched
    door.caller.UserName = "JOHN SMITH";
    door.caller.NodeNumber = 12;
    door.caller.EntryTime = "11:58";
    door.settings.ProgramFile = "TIDMRK";
    door.settings.ProgramVersion = "1.05";
  }
  // Cut to 79 cells because the last column is not part of what the status line writes.
  std::string Row24() const { return Row(24).substr(0, 79); }
  std::string Row25() const { return Row(25).substr(0, 79); }
};

TEST(StatusLine, RemoteCallerRowsToTheColumn) {
  StatusDoor t;
  StatusLine(t.door);
  // With no switch on, the brackets at column 40 stay, empty. The time left has a blank where a
  // minus sign would go, hence two blanks before the 60.
  EXPECT_EQ(t.Row24(),
            Expected({{3, " (2400) JOHN SMITH"}, {40, "()"}, {46, "(NGR)"}, {62, "Timeleft :  60"}}));
  EXPECT_EQ(t.Row25(),
            Expected({{1, " Porchlight 4.0B"}, {35, "TIDMRK 1.05"}, {68, "11:58"}, {74, "12:00"}}));
  for (int column = 1; column <= 79; ++column) EXPECT_EQ(t.Attr(24, column), kBody) << column;
  // The banner colour covers the 16 characters of " Porchlight 4.0B" and stops there.
  for (int column = 1; column <= 16; ++column) EXPECT_EQ(t.Attr(25, column), kBanner) << column;
  for (int column = 17; column <= 79; ++column) EXPECT_EQ(t.Attr(25, column), kBody) << column;
}

TEST(StatusLine, LocalModeSwitchesAndTerminalModes) {
  // Switches are -1 for on and 0 for off, and appear in the order P, B, A. A rate of 1 stands for
  // a local call, and graphics 0, 1 and 2 give NGR, GR and AVT.
  struct Case {
    int baud, printer, bell, alarm, graphics;
    std::string rate, switches, mode;
  } cases[] = {
      {1, 0, 0, 0, 0, "(Local)", "()", "(NGR)"},
      {2400, 0, -1, -1, 1, "(2400)", "(BA)", "(GR)"},
      {19200, -1, -1, -1, 2, "(19200)", "(PBA)", "(AVT)"},
      {300, -1, 0, 0, 1, "(300)", "(P)", "(GR)"},
  };
  for (const auto& c : cases) {
    StatusDoor t;
    t.door.caller.BaudRate = c.baud;
    t.door.caller.PrinterOn = c.printer;
    t.door.caller.PageBell = c.bell;
    t.door.caller.CallerAlarm = c.alarm;
    t.door.caller.GraphicsMode = static_cast<float>(c.graphics);
    // The minus sign takes the place of the leading blank, so the number still starts in the same
    // cell.
    t.door.caller.MinutesRemaining = -3;
    StatusLine(t.door);
    EXPECT_EQ(
        t.Row24(),
        Expected({{3, " " + c.rate + " JOHN SMITH"}, {40, c.switches}, {46, c.mode}, {62, "Timeleft : -3"}}))
        << c.rate;
  }
}

TEST(StatusLine, NodeNumberInNetworkMode) {
  StatusDoor t;
  t.door.settings.NetworkMode = 1;
  StatusLine(t.door);
  EXPECT_EQ(t.Row24().substr(0, 10), "12 (2400) ");
  EXPECT_EQ(t.Attr(24, 1), kNode);
  EXPECT_EQ(t.Attr(24, 2), kNode);
  EXPECT_EQ(t.Attr(24, 3), kBody);

  // Drawn again on the same door, so the 2 of the old 12 must be wiped by the blank that follows
  // the 3.
  t.door.caller.NodeNumber = 3;
  StatusLine(t.door);
  EXPECT_EQ(t.Row24().substr(0, 10), "3  (2400) ");
  EXPECT_EQ(t.Attr(24, 2), kNode);  // the blank after a one-digit node is part of it
  EXPECT_EQ(t.Attr(24, 3), kBody);
}

TEST(StatusLine, ExitRequestsBlinkAndTheClockFollows) {
  struct Case {
    int exit, next;
    std::string shown;
  } cases[] = {
      {-1, -1, "XN"},
      {-1, 0, "X"},
      {0, -1, "N"},
  };
  for (const auto& c : cases) {
    StatusDoor t;
    t.door.caller.ExitToDos = c.exit;
    t.door.caller.SysopNext = c.next;
    StatusLine(t.door);
    // Position 67 is column 68. The entry time fills 68 to 72 and the letters start at 73. With
    // "XN" the clock begins at 75, with one letter at 74, and blanks fill the rest of the twelve
    // cells.
    EXPECT_EQ(t.Row25().substr(67), "11:58" + c.shown + "12:00" + std::string(2 - c.shown.size(), ' '))
        << c.shown;
    for (size_t k = 0; k < c.shown.size(); ++k)
      EXPECT_EQ(t.Attr(25, 73 + static_cast<int>(k)), kRequest) << c.shown;
    // The blinking ends with the last letter; the clock right behind it is in the body colour.
    EXPECT_EQ(t.Attr(25, 73 + static_cast<int>(c.shown.size())), kBody) << c.shown;
  }
}

TEST(StatusLine, ALongFieldPushesTheRestRightAndTheRowEndsAtColumn79) {
  StatusDoor t;
  // The name starts in column 11 and 40 letters reach column 50, so the switches move from 40 to
  // 51 and the mode follows at 53. The time left still fits at its own column 62.
  t.door.caller.UserName = std::string(40, 'N');
  StatusLine(t.door);
  EXPECT_EQ(t.Row24(),
            Expected({{3, " (2400) " + std::string(40, 'N') + "()(NGR)"}, {62, "Timeleft :  60"}}));

  // Fields that would run past the row are cut rather than scrolling the status window.
  t.door.caller.UserName = std::string(70, 'N');
  t.door.settings.ProgramFile = std::string(60, 'P');
  StatusLine(t.door);
  // Ten cells before the name leave 69 of the 79, so the last of the 70 letters is cut and no
  // later field appears.
  EXPECT_EQ(t.Row24(), "   (2400) " + std::string(69, 'N'));
  // The long program name starts directly behind the banner: 16 + 60 cells leave three, which hold
  // the blank and "1." of the version.
  EXPECT_EQ(t.Row25(), " Porchlight 4.0B" + std::string(60, 'P') + " 1.");
  EXPECT_EQ(t.Attr(25, 1), kBanner);
}

TEST(StatusLine, WindowOneCursorPutBackAndStatusRowsLeftAlone) {
  StatusDoor t;
  // One line with a line end and one without leave the cursor in the middle of row 2, a place that
  // a careless restore would miss.
  LocalWrite(t.door, "ab", 1);
  LocalWrite(t.door, "cd", 0);
  StatusLine(t.door);
  EXPECT_EQ(t.door.out.ActiveWindow, 1);
  EXPECT_TRUE(t.fake.video.CursorVisible());
  // The fake video counts from 0, so row 1 and column 2 are the third cell of the second screen
  // row, right behind "cd".
  EXPECT_EQ(t.fake.video.CursorRow(), 1);
  EXPECT_EQ(t.fake.video.CursorColumn(), 2);
  LocalWrite(t.door, "e", 0);
  EXPECT_EQ(t.Text(2), "cde");
  // Redrawing twice does not scroll window 2.
  StatusLine(t.door);
  EXPECT_EQ(t.Row25().substr(0, 16), " Porchlight 4.0B");
  EXPECT_EQ(t.Row24().substr(0, 10), "   (2400) ");
}

// Everything a status redraw could have touched: both segments whole, the hardware cursor and
// its visibility, the bells, both window records and the bell mode.
struct Screen {
  std::vector<uint8_t> colour, mono;
  int cursor_row = 0, cursor_column = 0;
  bool cursor_visible = false;
  unsigned bells = 0;
  std::array<WindowRecord, 2> windows{};
  uint8_t bell_mode = 0;
  // The comparison covers the members by itself, but a new member must also be filled in by Seen,
  // or it would compare equal without having been looked at.
  bool operator==(const Screen&) const = default;
};

// Takes a copy of the state so that two doors can be compared as wholes. The buffers are sized
// first because Read fills memory that must already be there.
Screen Seen(const TestDoor& t) {
  Screen s;
  s.colour.resize(VideoMemory::kSegmentBytes);
  s.mono.resize(VideoMemory::kSegmentBytes);
  t.fake.video.Read(VideoMemory::kColourSegment, 0, VideoMemory::kSegmentBytes, s.colour.data());
  t.fake.video.Read(VideoMemory::kMonoSegment, 0, VideoMemory::kSegmentBytes, s.mono.data());
  s.cursor_row = t.fake.video.CursorRow();
  s.cursor_column = t.fake.video.CursorColumn();
  s.cursor_visible = t.fake.video.CursorVisible();
  s.bells = t.fake.video.Bells();
  s.windows = t.driver.windows.window;
  s.bell_mode = t.driver.windows.bell_mode;
  return s;
}

// A redraw may leave out what the rows already show; the screen must come out as a redraw in
// full leaves it, whatever happened to the fields, window 2 or its cells in between.
TEST(StatusLine, RedrawsComeOutAsRedrawsInFull) {
  using Step = std::function<void(StatusDoor&)>;
  // Makes a step that writes behind the status line's back, at row 24, column 10 of window 2. The
  // text is captured by value because the step runs long after this call has returned.
  const auto in_window_2 = [](const std::string& text) {
    return [text](StatusDoor& t) {
      int err = 0;
      WinSetCursor(t.driver, 2, 24, 10, err);
      WinWrite(t.driver, 2, text, err);
    };
  };
  // The steps build on one another, so their order matters: a change is often followed by a step
  // that does nothing, which tests the shortcut right after it. The poke goes to offset (24 * 80 +
  // 30) * 2 + 1 = 3901, the attribute byte of row 25, column 31, and so changes a colour without
  // going through the driver.
  const std::vector<std::pair<std::string, Step>> steps = {
      {"nothing", [](StatusDoor&) {}},
      {"nothing again", [](StatusDoor&) {}},
      {"the minute turns", [](StatusDoor& t) { t.fake.clock.AdvanceSeconds(60); }},
      {"seconds only", [](StatusDoor& t) { t.fake.clock.AdvanceSeconds(7); }},
      {"time left", [](StatusDoor& t) { t.door.caller.MinutesRemaining = 12; }},
      {"a cell overwritten", in_window_2("zz")},
      {"an attribute changed",
       [](StatusDoor& t) { t.fake.video.Poke(VideoMemory::kColourSegment, (24 * 80 + 30) * 2 + 1, 0x1F); }},
      {"a row cleared", in_window_2("\x1b[K")},
      {"window 2 cleared",
       [](StatusDoor& t) {
         int err = 0;
         WinClear(t.driver, 2, err);
       }},
      {"window 2's colour",
       [](StatusDoor& t) {
         int err = 0;
         WinSetColour(t.driver, 2, 0x1F, err);
       }},
      {"window 1 written", [](StatusDoor& t) { LocalWrite(t.door, "hello", 1); }},
      {"exit requested", [](StatusDoor& t) { t.door.caller.ExitToDos = -1; }},
      {"network mode", [](StatusDoor& t) { t.door.settings.NetworkMode = 1; }},
      {"a bell in the name", [](StatusDoor& t) { t.door.caller.UserName = "JOHN\aSMITH"; }},
      {"the bell again", [](StatusDoor&) {}},
      {"bells silenced",
       [](StatusDoor& t) {
         // Silent bells must not ring in either door, though the name still contains the bell
         // character.
         int err = 0;
         WinBellMode(t.driver, 2, 0xFF, err);
       }},
      {"still silent", [](StatusDoor&) {}},
      {"bells back",
       [](StatusDoor& t) {
         int err = 0;
         WinBellMode(t.driver, 2, 1, err);
       }},
      {"a line feed in the name", [](StatusDoor& t) { t.door.caller.UserName = "JOHN\nSMITH"; }},
      {"the line feed again", [](StatusDoor&) {}},
      {"a sequence left open", [](StatusDoor& t) { t.door.caller.UserName = "JOHN\x1b[3"; }},
      {"open again", [](StatusDoor&) {}},
      {"a tab and a clear", [](StatusDoor& t) { t.door.caller.UserName = "\tJO\fHN"; }},
      {"a plain name", [](StatusDoor& t) { t.door.caller.UserName = "JOHN SMITH"; }},
      {"settled", [](StatusDoor&) {}},
      {"wrap on", in_window_2("\x1b[7h")},
      {"a long name", [](StatusDoor& t) { t.door.caller.UserName = std::string(90, 'N'); }},
      {"window 2 on page 1",
       [](StatusDoor& t) {
         // The same rows on another video page: cells remembered from page 0 say nothing about
         // what is there.
         int err = 0;
         WinDefine(t.driver, 2, 1, 24, 1, 25, 80, err);
       }},
      {"page 1 again", [](StatusDoor&) {}},
      {"window 2 where window 1 is",
       [](StatusDoor& t) {
         // Window 2 now lies over rows 1 and 2, so the status text lands on cells that window 1
         // has written.
         int err = 0;
         WinDefine(t.driver, 2, 0, 1, 1, 2, 80, err);
       }},
      {"window 2 back",
       [](StatusDoor& t) {
         int err = 0;
         WinDefine(t.driver, 2, 0, 24, 1, 25, 80, err);
       }},
      {"settled at last", [](StatusDoor&) {}},
  };
  // The doors are separate, each with its own clock, screen and driver, so a step has to be
  // applied to both to keep them in line.
  StatusDoor kept, full;
  for (const auto& [what, step] : steps) {
    SCOPED_TRACE(what);
    step(kept);
    step(full);
    StatusLine(kept.door);
    full.door.out.StatusRows.reset();  // what the last redraw left is forgotten
    StatusLine(full.door);
    EXPECT_EQ(kept.Row24(), full.Row24());
    EXPECT_EQ(kept.Row25(), full.Row25());
    EXPECT_TRUE(Seen(kept) == Seen(full));
  }
  // Shows that the bell steps did ring; two silent doors would also have compared equal.
  EXPECT_GT(kept.fake.video.Bells(), 0u);
}

// The same through DoorPrint, for a caller: the bytes sent and the screen are those of a door
// whose every print redraws the rows in full.
TEST(StatusLine, PrintsSendAndShowAsWithRedrawsInFull) {
  // Plain doors with a real line this time, because the bytes that go out to the caller are
  // compared as well.
  TestDoor kept(2400), full(2400);
  const std::vector<std::string> texts = {
      "Hello",    "@X1Fblue@X07 and @USER@", "",    "A long line " + std::string(90, '-'),
      "\r\nnext", "\x1b[2Jcleared",          "last"};
  for (TestDoor* t : {&kept, &full}) {
    t->door.caller.UserName = "JOHN SMITH";
    t->door.caller.GraphicsMode = 1;
  }
  for (size_t k = 0; k < texts.size(); ++k) {
    SCOPED_TRACE(texts[k]);
    for (TestDoor* t : {&kept, &full}) {
      // Forgets the rows before the print, so the redraw that comes with it starts from nothing.
      if (t == &full) t->door.out.StatusRows.reset();
      // The clock and the page bell change between prints, so the rows have something new to show
      // while the texts go by.
      if (k == 3) t->fake.clock.AdvanceSeconds(60);
      if (k == 5) t->door.caller.PageBell = -1;
      DoorPrint(t->door, std::string(texts[k]), 0, 1, static_cast<int>(k % 16));
    }
    EXPECT_EQ(kept.Sent(), full.Sent());
    EXPECT_TRUE(Seen(kept) == Seen(full));
  }
  // Guards against two empty outputs being equal, and shows that @USER@ was replaced by the name.
  EXPECT_NE(kept.Sent().find("JOHN SMITH"), std::string::npos);
}

// The cells are the same after the second and third redraw, but the ring is an effect of writing
// the name, so a redraw may not skip it on the ground that nothing changed.
TEST(StatusLine, ARedrawOverTheSameRowsRingsTheNamesBellEachTime) {
  StatusDoor t;
  t.door.caller.UserName = "JOHN\aSMITH";
  for (unsigned k = 1; k <= 3; ++k) {
    StatusLine(t.door);
    EXPECT_EQ(t.fake.video.Bells(), k);
  }
}

TEST(StatusLine, ARedrawAfterTheRowsWereOverwrittenPutsThemBack) {
  StatusDoor t;
  StatusLine(t.door);
  StatusLine(t.door);
  const std::string row24 = t.Row24(), row25 = t.Row25();
  int err = 0;
  WinSetCursor(t.driver, 2, 25, 20, err);
  WinWrite(t.driver, 2, "XYZ", err);
  // Window 2 is left with another colour too, so the redraw must set its own colours and not rely
  // on the window's present one.
  WinSetColour(t.driver, 2, 0x4E, err);
  // Confirms that the damage is visible before the repair is tested.
  ASSERT_NE(t.Row25(), row25);
  StatusLine(t.door);
  EXPECT_EQ(t.Row24(), row24);
  EXPECT_EQ(t.Row25(), row25);
  for (int column = 17; column <= 79; ++column) EXPECT_EQ(t.Attr(25, column), kBody) << column;
  // The clock's minute turning shows on the next redraw.
  t.fake.clock.AdvanceSeconds(60);
  StatusLine(t.door);
  // Position 73 is column 74, where the clock stands when no exit request pushes it to the right.
  EXPECT_EQ(t.Row25().substr(73, 5), "12:01");
}

}  // namespace
