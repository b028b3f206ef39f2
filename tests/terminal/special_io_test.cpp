/*
 * Drives the door's list, highlighting, rainbow, question and key routines and compares the screen
 * cell by cell. The calls run to completion on one thread, so keys are queued beforehand, on the
 * fake keyboard for the local side or through PeerSend for the caller. Afterwards the tests read
 * rows, colours and the cursor from the screen, typed answers from InputText, and the caller's
 * bytes from Sent. Doors built with a rate of 2400 are remote, the others local.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/serial.h"
#include "driver/windows.h"
#include "fakes/test_door.h"
#include "terminal/special_io.h"

namespace {

struct IoDoor : TestDoor {
  IoDoor() = default;
  explicit IoDoor(int32_t baud_rate) : TestDoor(baud_rate) {}
  // The colours of the first n cells of row 1, as PC colour numbers on black.
  std::vector<int> Colours(size_t n) const {
    std::vector<int> colours;
    // Screen columns count from 1, so the loop runs up to and including n.
    for (size_t column = 1; column <= n; ++column)
      colours.push_back(Attr(1, static_cast<int>(column)) & 0x0F);
    return colours;
  }
};

const std::vector<std::string> kSeven = {"one", "two", "three", "four", "five", "six", "seven"};

TEST(DoorShowLines, AKeyCanCutTheListShort) {
  struct Case {
    const char* name;
    std::string keys;  // one key is read after each line
    int rows_shown;
  };
  // In "ab " the a is read after line one, the b after line two and the space after line three,
  // which ends the list at three rows. The last case has five keys for seven lines: the final two
  // lines find no key and must not wait for one.
  const std::vector<Case> cases = {
      {"space after the third line", "ab ", 3},
      {"Ctrl-K after the first", "\x0b", 1},
      {"Ctrl-X after the second", "q\x18", 2},
      {"other keys are dropped", "xyz\r\x1b", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IoDoor t;
    t.fake.keyboard.Type(c.keys);
    DoorShowLines(t.door, kSeven, 0, 7);
    for (int row = 1; row <= 7; ++row) {
      const std::string expected = row <= c.rows_shown ? kSeven[static_cast<size_t>(row - 1)] : "";
      EXPECT_EQ(t.Row(row).substr(0, 5), (expected + "     ").substr(0, 5)) << "row " << row;
    }
    // A cut list ends without a line end after its last line.
    const bool cut = c.rows_shown < 7;
    // After a cut the cursor stays on the last line shown; after the full list it has moved on to
    // row 8.
    EXPECT_EQ(t.Cursor().first, cut ? c.rows_shown : 8);
  }
}

TEST(DoorShowLines, CentresEachLineAndShowsNoMoreThanItHas) {
  IoDoor t;
  const std::string twenty = "twenty characters!!!";
  DoorShowLines(t.door, {twenty, "@X0Eab"}, 1, 5);
  // The start column is (80 - 20) / 2 = 30, which leaves 29 blanks before the text. For "ab" it is
  // (80 - 2) / 2 = 39, as the four characters of @X0E take no room. Asking for five of two lines
  // shows two.
  EXPECT_EQ(t.Row(1), std::string(29, ' ') + twenty + std::string(31, ' '));
  EXPECT_EQ(t.Row(2).substr(0, 41), std::string(38, ' ') + "ab ") << "centred on the visible text";
  EXPECT_EQ(t.Cursor(), std::make_pair(3, 1));
  // The centring must not stay pending, or the next print would be shifted as well.
  EXPECT_EQ(t.door.out.CentreColumn, 0);

  IoDoor none;
  DoorShowLines(none.door, kSeven, 0, 0);
  EXPECT_EQ(none.Cursor(), std::make_pair(1, 1));
}

TEST(DoorPrintText, PendingCentreIsWrittenIntoTheText) {
  IoDoor t;
  // Column 5 means four blanks in front. They go before the colour code and into the caller's own
  // string, which the call changes.
  t.door.out.CentreColumn = 5;
  std::string text = "@X0Ehi";
  DoorPrintText(t.door, text, 2);
  EXPECT_EQ(text, "    @X0Ehi");
  EXPECT_EQ(t.Row(1).substr(0, 7), "    hi ");
  EXPECT_EQ(t.Attr(1, 5), ColourAttribute(14, 0));
  EXPECT_EQ(t.Cursor(), std::make_pair(3, 1));
  EXPECT_EQ(t.door.out.CentreColumn, 0);
}

TEST(DoorPrintHighlighted, ColoursByCharacterClass) {
  struct Case {
    std::string text;
    int avoid;
    std::vector<int> colours;
  };
  // Capitals are 11, small letters 10, digits 12 and brackets 15, while a blank keeps the colour
  // before it. The avoided colour has a stand-by for its class: 14 for capitals, 13 for small
  // letters, 9 for digits.
  const std::vector<Case> cases = {
      {"Call (555) 1234!", 0, {11, 10, 10, 10, 10, 15, 12, 12, 12, 15, 15, 12, 12, 12, 12, 14}},
      {"[x-y]", 0, {15, 10, 13, 10, 15}},
      {"x-y", 0, {10, 10, 10}},  // outside brackets a dash keeps the colour before it
      {"Ab1", 11, {14, 10, 12}},
      {"Ab1", 10, {11, 13, 12}},
      {"Ab1", 12, {11, 10, 9}},
      {"<a:b>", 0, {15, 10, 14, 10, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " avoiding " + std::to_string(c.avoid));
    IoDoor t;
    DoorPrintHighlighted(t.door, c.text, c.avoid, 1);
    EXPECT_EQ(t.Row(1).substr(0, c.text.size()), c.text);
    EXPECT_EQ(t.Colours(c.text.size()), c.colours);
    EXPECT_EQ(t.Cursor(), std::make_pair(2, 1));
  }
}

TEST(DoorPrintRainbow, CyclesTheBrightColours) {
  struct Case {
    std::string text;
    int start;
    std::vector<int> colours;
  };
  // The cycle runs 9, 11, 10, 14, 12, 13 and back to 9. The start is the colour before the first
  // letter, so 9 gives the a 11. Colours 7 and 15 are not in the cycle and stay as they are.
  const std::vector<Case> cases = {
      {"abc", 9, {11, 10, 14}},
      {"abcdefg", 13, {9, 11, 10, 14, 12, 13, 9}},
      {"abc", 7, {7, 7, 7}},
      {"ab", 15, {15, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " from " + std::to_string(c.start));
    IoDoor t;
    DoorPrintRainbow(t.door, c.text, 0, 0, c.start);
    EXPECT_EQ(t.Row(1).substr(0, c.text.size()), c.text);
    EXPECT_EQ(t.Colours(c.text.size()), c.colours);
  }
}

TEST(DoorPrintRainbow, AStartOutsideThePaletteDoesNotCycle) {
  IoDoor t;
  // 40 is beyond the 16 PC colours; the text and the line end must still come out.
  DoorPrintRainbow(t.door, "ab", 0, 1, 40);
  EXPECT_EQ(t.Row(1).substr(0, 2), "ab");
  EXPECT_EQ(t.Cursor(), std::make_pair(2, 1));
}

TEST(DoorAskField, PlainCallerGetsAQuestionMark) {
  IoDoor t;
  t.fake.keyboard.Type("abcdef\r");
  // The length limit is 4, so "ef" is dropped. The number is drawn in 10 and the question in 14.
  DoorAskField(t.door, "1. ", "Your city", 14, 4, 10);
  EXPECT_EQ(t.door.in.InputText, "abcd");
  EXPECT_EQ(t.Row(1).substr(0, 20), "1. Your city ? abcd ");
  EXPECT_EQ(t.Attr(1, 1), ColourAttribute(10, 0));
  EXPECT_EQ(t.Attr(1, 4), ColourAttribute(14, 0));
  EXPECT_EQ(t.Attr(1, 14), ColourAttribute(15, 0));
  EXPECT_EQ(t.Attr(1, 16), ColourAttribute(11, 0)) << "the answer in InputColour";
}

TEST(DoorAskField, AnsiCallerTypesInsideTheField) {
  IoDoor t;
  t.door.caller.GraphicsMode = 1;
  t.fake.keyboard.Type("ab\r");
  // With graphics on, brackets mark out the four cells, and the unused two stay blank before the
  // closing one.
  DoorAskField(t.door, "", "City", 14, 4, 10);
  EXPECT_EQ(t.door.in.InputText, "ab");
  EXPECT_EQ(t.Row(1).substr(0, 12), "City (ab  ) ");
}

TEST(DoorAskRuler, DashesStandAboveTheAnswer) {
  IoDoor t;
  t.fake.keyboard.Type("abcdefg\r");
  // The prompt is six characters long, so the answer starts in column 7. The opening bracket
  // stands in column 6, which puts the five dashes right above the five cells allowed.
  DoorAskRuler(t.door, "Name: ", 5, 9, 15);
  EXPECT_EQ(t.Row(1).substr(0, 13), "     (-----) ");
  EXPECT_EQ(t.Row(2).substr(0, 12), "Name: abcde ");
  EXPECT_EQ(t.door.in.InputText, "abcde");
  EXPECT_EQ(t.Attr(1, 6), ColourAttribute(9, 0));
}

TEST(DoorGetKey, LocalKeyOrNothingWithoutWaiting) {
  IoDoor t;
  // An empty string is the answer for no key, given without a single wait.
  EXPECT_EQ(DoorGetKey(t.door), "");
  EXPECT_EQ(t.fake.waiter.waits, 0);
  t.fake.keyboard.Press(pc_key::Extended(pc_key::kF1));
  EXPECT_EQ(DoorGetKey(t.door), pc_key::Extended(pc_key::kF1));
  t.fake.keyboard.Type("k");
  EXPECT_EQ(DoorGetKey(t.door), "k");
  EXPECT_EQ(t.door.in.InputText, "k");
}

TEST(DoorGetKeyRemote, TheLocalKeyReplacesTheCallers) {
  IoDoor t(2400);
  t.uart->PeerSend("c");
  ComServiceOnce(t.driver);  // no wait here runs the line service
  EXPECT_EQ(DoorGetKey(t.door), "c");
  EXPECT_EQ(DoorGetKey(t.door), "");

  t.uart->PeerSend("r");
  ComServiceOnce(t.driver);
  t.fake.keyboard.Type("l");
  EXPECT_EQ(DoorGetKey(t.door), "l");
  EXPECT_EQ(DoorGetKey(t.door), "") << "the caller's key was taken and lost";
}

TEST(DoorShowLinesRemote, TheCallersSpaceCutsTheList) {
  IoDoor t(2400);
  t.uart->PeerSend("x ");
  DoorShowLines(t.door, kSeven, 0, 7);
  // The x after "one" is dropped and the blank after "two" cuts the list, so no line end follows
  // "two".
  EXPECT_EQ(t.Sent(), "one\r\ntwo");
}

TEST(DoorPrintHighlightedRemote, EachCharacterCarriesTheLastSequence) {
  IoDoor ansi(2400);
  ansi.door.caller.GraphicsMode = 1;
  const std::string before = ansi.Sent();
  DoorPrintHighlighted(ansi.door, "aB", 0, 0);
  const std::string green = "\x1b[1;32;40m", cyan = "\x1b[1;36;40m";
  // Colours 10 and 11 go out as bright green and bright cyan, and the sequence is sent before the
  // letter it colours.
  EXPECT_EQ(ansi.Sent().substr(before.size()), green + "a" + cyan + "B");

  IoDoor plain(2400);
  DoorPrintHighlighted(plain.door, "aB 1", 0, 1);
  EXPECT_EQ(plain.Sent(), "aB 1\r\n");
}

}  // namespace
