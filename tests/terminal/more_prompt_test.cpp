/*
 * Checks MorePrompt, which picks its prompt by door.in.MoreWord and leaves the answer in
 * door.in.MoreResult, and NameCase, which puts a name into capitals and small letters. The prompt
 * tests set the word, supply a key beforehand or from the waiter's hook, and then compare the
 * result and the erased line. The word NAME asks for no key: it turns MoreText into name case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/windows.h"
#include "fakes/test_door.h"
#include "terminal/more_prompt.h"
#include "terminal/output.h"

namespace {

struct PromptDoor : TestDoor {
  PromptDoor() = default;
  explicit PromptDoor(int32_t baud_rate) : TestDoor(baud_rate) {}
  std::string Blank(size_t n) const { return std::string(n, ' '); }
};

struct MoreCase {
  const char* word;
  std::string key;
  std::string result;
};

TEST(MorePrompt, MoreAnswersAndTheErasedLine) {
  // The word matches in either case and by its first four letters, so "Morex" still asks. Answers
  // come back as capitals, and a key other than Y, N or C, such as X or Enter, counts as Y.
  const std::vector<MoreCase> cases = {
      {"MORE", "n", "N"}, {"MORE", "c", "C"},   {"MORE", "Y", "Y"},
      {"more", "X", "Y"}, {"Morex", "\r", "Y"}, {"MORE", "N", "N"},
  };
  for (const MoreCase& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " answered with " + c.key);
    PromptDoor t;
    t.door.in.MoreWord = c.word;
    t.door.out.LineCount = 24;
    t.fake.keyboard.Type(c.key);
    MorePrompt(t.door);
    EXPECT_EQ(t.door.in.MoreResult, c.result);
    EXPECT_EQ(t.door.in.InputText, c.result);
    EXPECT_EQ(t.door.out.LineCount, 0);
    EXPECT_EQ(t.door.in.NoEnterLineEnd, 0);
    EXPECT_EQ(t.Row(1), t.Blank(80)) << "prompt and key erased";
    EXPECT_EQ(t.Cursor(), std::make_pair(1, 1));
    EXPECT_EQ(t.door.in.MoreWord.substr(0, 4), "MORE");
  }
}

TEST(MorePrompt, MoreShowsItsKeyLettersInLightRed) {
  PromptDoor t;
  t.door.in.MoreWord = "MORE";
  // The prompt is erased before MorePrompt returns, so its text and colours can only be checked
  // from inside the wait. "More [" takes six columns, which puts the Y at column 7.
  t.fake.waiter.on_wait = [&] {
    if (t.fake.keyboard.Empty()) {
      const std::string shown = "More [Y]es, [N]o, [C]ontinous? ";
      EXPECT_EQ(t.Row(1).substr(0, shown.size()), shown);
      EXPECT_EQ(t.Attr(1, 1), ColourAttribute(14, 0));
      EXPECT_EQ(t.Attr(1, 7), ColourAttribute(12, 0));
      EXPECT_EQ(t.Attr(1, 8), ColourAttribute(14, 0));
      t.fake.keyboard.Type("c");
    }
  };
  MorePrompt(t.door);
  EXPECT_EQ(t.door.in.MoreResult, "C");
}

TEST(MorePrompt, PressAnyKeyInTheMiddleOfALineLeavesOnlyTheRest) {
  PromptDoor t;
  // Set beforehand, so that an answer stored by the pause would show as a change.
  t.door.in.MoreResult = "N";
  bool prompt_seen = false;
  t.fake.waiter.on_wait = [&] {
    if (prompt_seen) return;
    prompt_seen = true;
    const std::string shown = "abc" + t.Blank(25) + "Press [ANY KEY] to continue:";
    EXPECT_EQ(t.Row(1).substr(0, shown.size()), shown);
    t.fake.keyboard.Type("q");
  };
  DoorPrint(t.door, "abc@WAIT@def", 0, 0, 7);
  EXPECT_TRUE(prompt_seen);
  EXPECT_EQ(t.Row(1), "def" + t.Blank(77));
  EXPECT_EQ(t.door.in.MoreResult, "N") << "PRES gives no answer";
}

TEST(MorePrompt, NameAndUnknownWords) {
  PromptDoor t;
  t.door.in.MoreWord = "name";
  t.door.in.MoreText = "O'BRIEN ";
  MorePrompt(t.door);
  EXPECT_EQ(t.door.in.MoreResult, "O'Brien");

  t.door.in.MoreWord = "NAME";
  t.door.in.MoreText = "";
  MorePrompt(t.door);
  EXPECT_EQ(t.door.in.MoreResult, "");

  // One letter short of MORE, so it matches no prompt and the earlier result stays.
  t.door.in.MoreWord = "MOR";
  t.door.in.MoreResult = "kept";
  MorePrompt(t.door);
  EXPECT_EQ(t.door.in.MoreResult, "kept");
  EXPECT_EQ(t.Row(1), t.Blank(80)) << "nothing shown";
}

// A capital follows a blank, an apostrophe or a stop, but not a hyphen. The first character uses
// up its turn even when it is a digit, so "1ST" gives "1st".
TEST(NameCase, Table) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"JOHN ", "John"},
      {"O'BRIEN", "O'Brien"},
      {"MARY-ANN", "Mary-ann"},
      {"J. SMITH", "J. smith"},  // the blank after the stop is the one made capital
      {"J.", "J."},
      {"  mary jane  ", "Mary Jane"},
      {"mc'donald", "Mc'Donald"},
      {"st.john", "St.John"},
      {"1ST", "1st"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(NameCase(name), expected) << '"' << name << '"';
}

TEST(MorePromptRemote, TheCallerAnswersAndSeesTheLineErased) {
  PromptDoor t(2400);
  t.door.in.MoreWord = "MORE";
  t.uart->PeerSend("n");
  MorePrompt(t.door);
  EXPECT_EQ(t.door.in.MoreResult, "N");
  const std::string prompt = "More [Y]es, [N]o, [C]ontinous? ";
  std::string erase;
  // The prompt has 31 characters and the echoed key adds one, so 32 erasures bring the caller's
  // cursor back to the start.
  for (size_t i = 0; i < prompt.size() + 1; ++i) erase += "\b \b";
  EXPECT_EQ(t.Sent(), prompt + "n" + erase);
}

}  // namespace
