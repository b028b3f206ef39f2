#include "dropfiles/items.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dropfiles/fixed_text.h"
#include "fakes/fakes.h"

namespace fs = std::filesystem;

namespace {

TEST(ItemOf, ReadsTheFirstItemLikeADataFile) {
  struct Case {
    const char* line;
    const char* expected;
  };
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

TEST(NumberOf, SpellsTheFirstItemAsANumber) {
  EXPECT_DOUBLE_EQ(NumberOf("  2400  "), 2400);
  EXPECT_DOUBLE_EQ(NumberOf("\"12\""), 12);
  EXPECT_DOUBLE_EQ(NumberOf("3,4"), 3);
  EXPECT_DOUBLE_EQ(NumberOf("COLOR"), 0);
  EXPECT_DOUBLE_EQ(NumberOf(""), 0);
}

TEST(FixedText, AlwaysHoldsItsWidth) {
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

TEST(PutLine, EndsEachLineSoItReadsBackAsOneLine) {
  struct Case {
    const char* line;
    const char* written;
  };
  const Case cases[] = {
      {"abc", "abc\r\n"},
      {"", "\r\n"},
      {"ends in LF\n", "ends in LF \r\n"},  // an LF before the CR would keep the CR in the line
      {"\n\n", "  \r\n"},
      {"LF\n\rinside", "LF\n\rinside\r\n"},
  };
  for (const Case& c : cases) {
    std::string out = "before\r\n";
    PutLine(out, c.line);
    EXPECT_EQ(out, std::string("before\r\n") + c.written) << '"' << c.line << '"';
  }
}

TEST(LineAt, CountsFromOneAndIsEmptyPastTheEnd) {
  const std::vector<std::string> lines{"one", "two"};
  EXPECT_EQ(LineAt(lines, 1), "one");
  EXPECT_EQ(LineAt(lines, 2), "two");
  EXPECT_EQ(LineAt(lines, 3), "");
  EXPECT_EQ(LineAt(lines, 0), "");
}

class ItemSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ItemSourceTest, GivesLinesWholeOrAsItemsAndEmptyPastTheEnd) {
  std::ofstream(dir_ / "drop.txt", std::ios::binary)
      << "Port Orchard, WA  \r\n  SMITH , X\r\n 60 \r\n";
  auto reader = LineReader::Open((dir_ / "drop.txt").string());
  ASSERT_NE(reader, nullptr);
  ItemSource source(*reader);
  EXPECT_EQ(source.Line(), "Port Orchard, WA  ");
  EXPECT_EQ(source.Item(), "SMITH");
  EXPECT_EQ(source.LastLine(), "  SMITH , X");
  EXPECT_FALSE(source.Short());
  EXPECT_DOUBLE_EQ(source.Number(), 60);
  EXPECT_FALSE(source.Short());

  EXPECT_EQ(source.Item(), "");
  EXPECT_DOUBLE_EQ(source.Number(), 0);
  EXPECT_EQ(source.Line(), "");
  EXPECT_TRUE(source.Short());
  EXPECT_EQ(source.LinesTaken(), 6);
}

TEST_F(ItemSourceTest, ASourceWithoutAFileIsShortFromTheStart) {
  ItemSource source;
  EXPECT_EQ(source.Item(), "");
  EXPECT_DOUBLE_EQ(source.Number(), 0);
  EXPECT_TRUE(source.Short());
}

}  // namespace
