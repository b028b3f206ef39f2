/*
 * Checks the way of a value from a drop file's line into a record and back: the first item is cut
 * out of the line or read as a number, held in a field of fixed width, and spelled again for a
 * write-back. The write-back tests close the loop: what ItemWrittenBack spells goes through
 * PutLine, is split by LinesByTheRules and read by ItemOf, and must give the value it started
 * from. A change to how ItemOf trims or unquotes therefore needs its match in ItemWrittenBack. The
 * last tests take lines in order from an ItemSource, where each Line, Item or Number call uses up
 * one line.
 */
#include "dropfiles/items.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dropfiles/fixed_text.h"
#include "fakes/fakes.h"
#include "fakes/line_rules.h"

namespace fs = std::filesystem;

namespace {

TEST(ItemOf, ReadsTheFirstItemLikeADataFile) {
  struct Case {
    const char* line;
    const char* expected;
  };
  // A quote opens a quoted item only as the first character after the blanks; commas and blanks up
  // to the closing quote then belong to the item, and the rest is dropped. Otherwise the first
  // comma ends the item and the blanks around it go: "  a  ,b" is cut to "  a  " and trimmed to
  // "a".
  const Case cases[] = {
      {"JOHN SMITH", "JOHN SMITH"},
      {"   JOHN SMITH   ", "JOHN SMITH"},
      {"Port Orchard, WA", "Port Orchard"},
      {"  a  ,b", "a"},
      {",after a comma", ""},
      {"\"SMITH, JOHN\"", "SMITH, JOHN"},
      {"  \"quoted\" and more", "quoted"},
      {"\"  blanks inside quotes stay  \"", "  blanks inside quotes stay  "},
      {"\"no closing quote, to the end", "no closing quote, to the end"},
      {"a \"quote\" later is text", "a \"quote\" later is text"},
      {"", ""},
      {"     ", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ItemOf(c.line), c.expected) << '"' << c.line << '"';
  }
}

// The item rules come first, so "3,4" is 3 and quotes around 12 do not matter. A word or an empty
// line gives 0, which a caller cannot tell from a written 0.
TEST(NumberOf, SpellsTheFirstItemAsANumber) {
  EXPECT_DOUBLE_EQ(NumberOf("  2400  "), 2400);
  EXPECT_DOUBLE_EQ(NumberOf("\"12\""), 12);
  EXPECT_DOUBLE_EQ(NumberOf("3,4"), 3);
  EXPECT_DOUBLE_EQ(NumberOf("COLOR"), 0);
  EXPECT_DOUBLE_EQ(NumberOf(""), 0);
}

TEST(FixedText, AlwaysHoldsItsWidth) {
  // A field holds NULs until it is first set; setting it, even to an empty string, fills the rest
  // with blanks.
  FixedText<5> never_set;
  EXPECT_EQ(never_set.str(), std::string(5, '\0'));
  FixedText<5> field;
  field = "ab";
  EXPECT_EQ(field.str(), "ab   ");
  field = "exactly";
  EXPECT_EQ(field.str(), "exact");
  field = "";
  EXPECT_EQ(field.str(), "     ");
  FixedText<24> city;
  city = ItemOf("A city name thirty chars long!");
  EXPECT_EQ(city.str(), "A city name thirty chars");
}

// The original is cut to the field's width and compared: "ZMODEMS" cut to 5 is "ZMODE", as the
// field holds, so the whole text comes back, but "XMODEM" gives "XMODE" and the field is written.
TEST(FixedText, WrittenBackWholeOnlyWhenTheFieldIsTheOriginalCut) {
  FixedText<5> field;
  field = "ZMODEM";
  EXPECT_EQ(WrittenBack(field, "ZMODEM"), "ZMODEM");
  EXPECT_EQ(WrittenBack(field, "ZMODEMS"), "ZMODEMS");
  EXPECT_EQ(WrittenBack(field, "XMODEM"), "ZMODE");  // the file changed meanwhile: the record wins
  field = "Z";
  EXPECT_EQ(WrittenBack(field, "Z"), "Z    ");
  EXPECT_EQ(WrittenBack(field, ""), "Z    ");
}

// Whatever the BBS quoted, cut or padded, the line written back reads as the value the record
// holds; a value the door left alone comes back as the BBS wrote it when it needs more than itself.
// The item of the line as the next read finds it once PutLine has written it.
std::string ItemReadBack(const std::string& written) {
  std::string out;
  PutLine(out, written, LineEnd::kCrLf);
  // The extra line shows up a line end that was swallowed: the two lines would then come back as
  // one.
  const std::vector<std::string> lines = LinesByTheRules(out + "next\r\n");
  EXPECT_EQ(lines.size(), 2u) << "the written line runs into the next";
  // EXPECT_EQ does not stop the function, so an empty result must not be indexed.
  return lines.empty() ? std::string() : ItemOf(lines[0]);
}

TEST(ItemWrittenBack, ReadsBackAsTheValueTheRecordHolds) {
  struct Case {
    const char* name;
    const char* old_line;
    const char* changed_to;  // nullptr: the value read from old_line, unchanged
    const char* written;
  };
  // A changed value gets quotes only when it would not read back bare. One with a quote inside
  // cannot have them, as that quote would close the item early; a comma after its final LF keeps
  // the LF off the line's end, where PutLine would make it a blank.
  const Case names[] = {
      {"plain", "JOHN SMITH", nullptr, "JOHN SMITH"},
      {"quoted comma", "\"SMITH, JOHN\"", nullptr, "\"SMITH, JOHN\""},
      {"quoted, with blanks around", "  \"SMITH, JOHN\"  ", nullptr, "  \"SMITH, JOHN\"  "},
      {"quoted leading blank", "\"  JOHN\"", nullptr, "\"  JOHN\""},
      {"quoted trailing blank", "\"JOHN \"", nullptr, "\"JOHN \""},
      {"quotes it did not need", "\"JOHN\"", nullptr, "JOHN"},
      {"what follows the comma is no part", "JOHN, SMITH", nullptr, "JOHN"},
      {"changed to a comma", "JANE", "SMITH, JOHN", "\"SMITH, JOHN\""},
      {"changed from a comma", "\"SMITH, JOHN\"", "JANE", "JANE"},
      {"LF before the comma", "JOHN\n,SMITH", nullptr, "JOHN\n,SMITH"},
      {"quoted LF", "\"JOHN\n\"", nullptr, "\"JOHN\n\""},
      {"a quote in it, an LF before the comma", "JO\"HN\n ,X", nullptr, "JO\"HN\n ,X"},
      {"changed to end in an LF", "JANE", "JOHN\n", "\"JOHN\n\""},
      {"changed to a quote and an LF", "JANE", "JO\"HN\n", "JO\"HN\n,"},
      {"changed to a blank and an LF", "JANE", " JOHN\n", "\" JOHN\n\""},
  };
  for (const Case& c : names) {
    SCOPED_TRACE(c.name);
    const std::string value = c.changed_to != nullptr ? c.changed_to : ItemOf(c.old_line);
    const std::string written = ItemWrittenBack(value, c.old_line);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(ItemReadBack(written), value);
  }
  // The same for a field of 5: a cut value brings back the whole old line, and quotes go around
  // the padding too, so A,B is written as "A,B  ".
  const Case fields[] = {
      {"padded", "Z", nullptr, "Z    "},
      {"blanks around", "  AB  ", nullptr, "AB   "},
      {"quotes it did not need", "\"AB\"", nullptr, "AB   "},
      {"cut to the field", "ZMODEM", nullptr, "ZMODEM"},
      {"cut, no closing quote", "\"ABCDEFG", nullptr, "\"ABCDEFG"},
      {"quoted comma", "\"A,B\"", nullptr, "\"A,B\""},
      {"quoted leading blank", "\" AB\"", nullptr, "\" AB\""},
      {"quoted tab", "\"AB\t\"", nullptr, "\"AB\t\""},
      {"changed to a comma", "X", "A,B", "\"A,B  \""},
      {"changed, the old one longer", "XMODEM", "ZMODE", "ZMODE"},
      {"full, an LF before the comma", "ABCD\n,X", nullptr, "ABCD\n,X"},
      {"cut right after an LF", "ABCD\nEF", nullptr, "ABCD\nEF"},
      {"changed to end in an LF", "X", "ABCD\n", "\"ABCD\n\""},
  };
  for (const Case& c : fields) {
    SCOPED_TRACE(c.name);
    const FixedText<5> field(c.changed_to != nullptr ? c.changed_to : ItemOf(c.old_line));
    const std::string written = ItemWrittenBack(field, c.old_line);
    EXPECT_EQ(written, c.written);
    // ItemOf trims the padding of an unquoted field, so the item is padded again before comparing:
    // "AB   " reads back as "AB".
    EXPECT_EQ(FixedText<5>(ItemReadBack(written)), field.str());
  }
}

// Each line ends as the old file's did, and reads back by the line rules as the one line it was
// (the value's own CR or LF, which only a line the door made can hold, as blanks).
TEST(PutLine, EndsEachLineSoItReadsBackAsOneLine) {
  struct Case {
    const char* line;
    LineEnd end;
    const char* written;
  };
  // With CR LF ends only the LFs at the line's end become blanks; an LF CR inside does not end a
  // line and stays. With LF ends every CR and LF goes: an LF would split the line, and a CR would
  // make LF an ordinary character for the file.
  const Case cases[] = {
      {"abc", LineEnd::kCrLf, "abc\r\n"},
      {"", LineEnd::kCrLf, "\r\n"},
      {"ends in LF\n", LineEnd::kCrLf, "ends in LF \r\n"},  // the LF would keep the CR in the line
      {"\n\n", LineEnd::kCrLf, "  \r\n"},
      {"LF\n\rinside", LineEnd::kCrLf, "LF\n\rinside\r\n"},
      {"abc", LineEnd::kLf, "abc\n"},
      {"", LineEnd::kLf, "\n"},
      {"ends in LF\n", LineEnd::kLf, "ends in LF \n"},
      {"CR\rand LF\ninside", LineEnd::kLf, "CR and LF inside\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.line)));
    const std::string before = c.end == LineEnd::kLf ? "before\n" : "before\r\n";
    std::string out = before;
    PutLine(out, c.line, c.end);
    EXPECT_EQ(out, before + c.written);
    const std::vector<std::string> lines = LinesByTheRules(out + "after");
    // Stops here on a wrong count, since lines[1] is read next.
    ASSERT_EQ(lines.size(), 3u);
    const std::string written = c.written;
    EXPECT_EQ(lines[1], written.substr(0, written.size() - (c.end == LineEnd::kLf ? 1 : 2)));
  }
}

TEST(LineAt, CountsFromOneAndIsEmptyPastTheEnd) {
  const std::vector<std::string> lines{"one", "two"};
  EXPECT_EQ(LineAt(lines, 1), "one");
  EXPECT_EQ(LineAt(lines, 2), "two");
  EXPECT_EQ(LineAt(lines, 3), "");
  // Zero, before the first line, is answered like a line past the end.
  EXPECT_EQ(LineAt(lines, 0), "");
}

class ItemSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ItemSourceTest, GivesLinesWholeOrAsItemsAndEmptyPastTheEnd) {
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before the reader opens it.
  std::ofstream(dir_ / "drop.txt", std::ios::binary) << "Port Orchard, WA  \r\n  SMITH , X\r\n 60 \r\n";
  auto reader = LineReader::Open((dir_ / "drop.txt").string());
  ASSERT_NE(reader, nullptr);
  ItemSource source(*reader);
  EXPECT_EQ(source.Line(), "Port Orchard, WA  ");
  EXPECT_EQ(source.Item(), "SMITH");
  // LastLine gives the line the item came from, untrimmed and with what follows the comma.
  EXPECT_EQ(source.LastLine(), "  SMITH , X");
  EXPECT_FALSE(source.Short());
  EXPECT_DOUBLE_EQ(source.Number(), 60);
  // Taking the last line does not make the source short; asking for one more does.
  EXPECT_FALSE(source.Short());

  EXPECT_EQ(source.Item(), "");
  EXPECT_DOUBLE_EQ(source.Number(), 0);
  EXPECT_EQ(source.Line(), "");
  EXPECT_TRUE(source.Short());
  // Calls past the end count too: three lines from the file and three missing ones.
  EXPECT_EQ(source.LinesTaken(), 6);
}

TEST_F(ItemSourceTest, ASourceWithoutAFileIsShortFromTheStart) {
  // With no reader behind it, a source answers as one past its file's end does.
  ItemSource source;
  EXPECT_EQ(source.Item(), "");
  EXPECT_DOUBLE_EQ(source.Number(), 0);
  EXPECT_TRUE(source.Short());
}

}  // namespace
