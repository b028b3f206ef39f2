// The viewer from the date prompt to its end, on the local screen: the prompt, the answers it
// takes, which log lines it keeps and how it shows them, and its failure screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer_run.h"

namespace {

const std::string kData = TIDMRK_TEST_DATA "/viewer";

std::string Banner15Jan() { return "----------  Mon 15 Jan 96, Quayside Mail 1.40"; }

// The entries of a page prompt's screen: the rows above the empty row before the prompt.
std::vector<std::string> Shown(const PromptScreen& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row < screen.row - 1; ++row) rows.push_back(Text(screen, row));
  return rows;
}

TEST(DatePrompt, CreditsThenTheCentredPromptWithTodayAsDefault) {
  TestDoor test;
  ViewerRun run(test);
  run.WriteLog(NumberedLog(3));
  ASSERT_TRUE(run.Run({"", "E"}));
  const PromptScreen& s = run.prompts.at(0);

  // Credits: a 27-character rule, the product line, four credit lines, the rule again.
  EXPECT_EQ(Text(s, 3), std::string(25, ' ') + std::string(27, '\xC4'));
  EXPECT_EQ(Foreground(s, 3, 26), 9);
  EXPECT_EQ(Text(s, 4), std::string(24, ' ') + "Tidemark Remote  Version 1.05");
  EXPECT_EQ(Foreground(s, 4, 25), 15);
  EXPECT_EQ(Foreground(s, 5, 40), 11);
  EXPECT_EQ(Foreground(s, 8, 40), 15);
  EXPECT_EQ(Text(s, 9), Text(s, 3));

  // 20 characters each, so both start in column 30.
  EXPECT_EQ(Text(s, 11), std::string(29, ' ') + "Enter Beginning Date");
  EXPECT_EQ(Foreground(s, 11, 30), 11);
  EXPECT_EQ(Text(s, 12), std::string(29, ' ') + "[Enter] = 01-15-1996");
  EXPECT_EQ(Foreground(s, 12, 30), 9);   // [
  EXPECT_EQ(Foreground(s, 12, 31), 15);  // Enter
  EXPECT_EQ(Foreground(s, 12, 36), 9);   // ]
  EXPECT_EQ(Foreground(s, 12, 40), 15);  // the date
  EXPECT_EQ(s.row, 13);
  EXPECT_EQ(s.prompt, std::string(32, ' ') + "===> ");
  EXPECT_EQ(Foreground(s, 13, 33), 14);
}

struct DateCase {
  const char* name;
  const char* today;
  const char* answer;
  std::vector<std::string> shown;
};

void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }

// days.log: one banner and one event line for each of 14 and 15 Jan and 4, 5 and 6 Feb.
const DateCase kDateCases[] = {
    {"EnterMeansToday",
     "01-15-1996",
     "",
     {"----------  Mon 15 Jan 96, Quayside Mail 1.40", ": 00:05:12  Begin on the 15th",
      "----------  Sun 04 Feb 96, Quayside Mail 1.40", "* 01:00:00  Calling on the 4th",
      "----------  Mon 05 Feb 96, Quayside Mail 1.40", "$ 00:01:00  Dialing on the 5th",
      "----------  Tue 06 Feb 96, Quayside Mail 1.40", "~ 03:00:00  Sent on the 6th"}},
    {"TwoDigitDayAndMonth",
     "01-15-1996",
     "02-05-96",
     {"----------  Mon 05 Feb 96, Quayside Mail 1.40", "$ 00:01:00  Dialing on the 5th",
      "----------  Tue 06 Feb 96, Quayside Mail 1.40", "~ 03:00:00  Sent on the 6th"}},
    {"FourDigitYearTypedInFull",
     "01-15-1996",
     "02-06-1996",
     {"----------  Tue 06 Feb 96, Quayside Mail 1.40", "~ 03:00:00  Sent on the 6th"}},
};

class DateAnswer : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateAnswer, KeepsEverythingFromTheFirstLineOfTheDate) {
  const DateCase& c = GetParam();
  TestDoor test;
  test.fake.clock.SetDate(c.today);
  ViewerRun run(test);
  run.WriteLog(ReadFileBytes(kData + "/days.log"));
  ASSERT_TRUE(run.Run({c.answer, "E"}));
  ASSERT_EQ(run.prompts.size(), 2u);
  EXPECT_EQ(Shown(run.prompts[1]), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Viewer, DateAnswer, ::testing::ValuesIn(kDateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DateAnswer, OneDigitDayMatchesNothing) {
  // "2-5-96" has "-9" where the day stands.
  TestDoor test;
  ViewerRun run(test);
  run.WriteLog(ReadFileBytes(kData + "/days.log"));
  ASSERT_TRUE(run.Run({"2-5-96", ""}));
  ASSERT_EQ(run.prompts.size(), 2u);
  const PromptScreen& s = run.prompts[1];
  EXPECT_EQ(Text(s, 1), "There was no activity in " + run.LogPath() + " for Feb -9");
  EXPECT_EQ(Foreground(s, 1, 1), 11);
  EXPECT_EQ(Foreground(s, 1, 26), 15);  // the path
  EXPECT_EQ(Summary(s), "- short@3");
}

TEST(DateAnswer, MonthOutsideOneToTwelveAsksAgain) {
  TestDoor test;
  ViewerRun run(test);
  run.WriteLog(ReadFileBytes(kData + "/days.log"));
  ASSERT_TRUE(run.Run({"13-15-96", "00-15-96", "today", "01-15-96", "E"}));
  ASSERT_EQ(run.prompts.size(), 5u);
  for (int n = 0; n < 4; ++n) EXPECT_EQ(Summary(run.prompts[n]).substr(0, 6), "- date") << n;
  // Each time the whole question again, below the answer before.
  EXPECT_EQ(Text(run.prompts[1], 15), std::string(29, ' ') + "Enter Beginning Date");
  EXPECT_EQ(Text(run.prompts[1], 16), std::string(29, ' ') + "[Enter] = 01-15-1996");
  EXPECT_EQ(run.prompts[1].row, 17);
  EXPECT_EQ(Shown(run.prompts[4]).front(), Banner15Jan());
}

class Quit : public ::testing::TestWithParam<const char*> {};

TEST_P(Quit, InAnyCaseEndsAtOnceWithoutReadingTheLog) {
  TestDoor test;
  ViewerRun run(test);  // no log file: reading it would show the "Cannot find" screen
  const std::string answer = GetParam();
  ASSERT_TRUE(run.Run({answer}));
  ASSERT_EQ(run.prompts.size(), 1u);
  EXPECT_EQ(test.Row(13).substr(32, 9), "===> " + answer);
  EXPECT_EQ(test.Attr(13, 38) & 0x0F, 15);  // the caller's typing
  EXPECT_EQ(test.Row(14).find("Thanks for using Tidemark Remote"), 0u);
  EXPECT_EQ(test.Attr(14, 1) & 0x0F, 15);
  EXPECT_EQ(test.Attr(14, 18) & 0x0F, 14);  // the product name
  EXPECT_EQ(test.Row(15).find("Returning you to Harbour BBS"), 0u);
  EXPECT_EQ(test.Attr(15, 1) & 0x0F, 9);
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(test.Row(row).find("Reading"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Viewer, Quit, ::testing::Values("quit", "Quit", "QUIT", "qUiT"));

TEST(LogFailure, MissingLogGivesTheCannotFindScreenThenTheEnd) {
  TestDoor test;
  ViewerRun run(test);
  ASSERT_TRUE(run.Run({"", ""}));
  ASSERT_EQ(run.prompts.size(), 2u);
  const PromptScreen& s = run.prompts[1];
  EXPECT_EQ(Text(s, 1), "Cannot find " + run.LogPath());
  EXPECT_EQ(Foreground(s, 1, 1), 12);
  EXPECT_EQ(Text(s, 2), "");
  EXPECT_EQ(Text(s, 3), "Make sure Filename and Path are specified on the 5th line");
  EXPECT_EQ(Text(s, 4), "in your TIDMRK.CFG Example (C:\\FD\\FD.Log)");
  EXPECT_EQ(Foreground(s, 4, 1), 11);
  EXPECT_EQ(Text(s, 5), "");
  EXPECT_EQ(Summary(s), "- enter@6");
  EXPECT_EQ(s.prompt, "Press [Enter] to continue.");
  EXPECT_EQ(Foreground(s, 6, 1), 9);
  // Straight to the closing lines, no credits.
  EXPECT_EQ(test.Row(7).find("Thanks for using Tidemark Remote"), 0u);
}

TEST(LogFailure, ConfigurationWithoutLineFiveNamesNoLog) {
  TestDoor test;
  ViewerRun run(test, {"C:\\BBS\\DOOR.SYS", "Harbour BBS", "Ann", "Pike"});
  ASSERT_TRUE(run.Run({"", ""}));
  ASSERT_EQ(run.prompts.size(), 2u);
  EXPECT_EQ(run.prompts[1].rows[0], "Cannot find" + std::string(69, ' '));
  EXPECT_EQ(test.door.settings.ConfigFile, nullptr);
}

TEST(LogFailure, DirectoryIsNotMissingButStillEndsThroughTheEnterPrompt) {
  TestDoor test;
  ViewerRun run(test, {"C:\\BBS\\DOOR.SYS", "Harbour BBS", "Ann", "Pike", MakeTempDir()});
  ASSERT_TRUE(run.Run({"", ""}));
  ASSERT_EQ(run.prompts.size(), 2u);
  EXPECT_EQ(Summary(run.prompts[1]), "- enter@2");
}

TEST(LogName, FoundWithoutRegardToCase) {
  const std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/FD.LOG", NumberedLog(2));
  TestDoor test;
  ViewerRun run(test, {"C:\\BBS\\DOOR.SYS", "Harbour BBS", "Ann", "Pike", dir + "/fd.log"});
  ASSERT_TRUE(run.Run({"", "E"}));
  EXPECT_EQ(Summary(run.prompts.at(1)), "1-2 short@4");
}

TEST(LogLines, ConnectLineSplitsAtItsLineEndPair) {
  // connect.log: a connect line before the date (skipped), the banner, a connect line with the
  // LF CR pair, a CONNECT line without it, an ordinary line.
  TestDoor test;
  ViewerRun run(test);
  run.WriteLog(ReadFileBytes(kData + "/connect.log"));
  ASSERT_TRUE(run.Run({"", "E"}));
  const std::vector<std::string> expected = {Banner15Jan(), "= 02:22:35  CONNECT", "14400/ARQ/V32BIS",
                                             "= 02:30:00  CONNECT 2400", "- 02:31:00  End of session"};
  EXPECT_EQ(Shown(run.prompts.at(1)), expected);
  EXPECT_EQ(Foreground(run.prompts[1], 3, 1), 7);  // the second half starts with a digit
}

struct ColourCase {
  const char* line;
  int colour;
};

const ColourCase kColours[] = {
    {"+ 10:00:00  plus", 11},
    {"= 10:00:00  equals", 12},
    {"# 10:00:00  hash", 13},
    {"* 10:00:00  star", 15},
    {": 10:00:00  colon", 15},
    {"~ 10:00:00  tilde", 14},
    {"- 10:00:00  minus", 10},
    {"% 10:00:00  percent", 13},
    {"$ 10:00:00  dollar", 9},
    {"! 10:00:00  bang", 12},
    {"? 10:00:00  question", 12},
    {"---- four hyphens", 15},
    {"--- three hyphens", 10},
    {"  10:00:00  blank", 7},
    {"9 digit", 7},
    {"x other", 7},
};

TEST(LogLines, ColourComesFromTheFirstCharacter) {
  std::string log = Banner15Jan() + "\r\n";
  for (const auto& c : kColours) log += std::string(c.line) + "\r\n";
  log += "\r\nafter the empty entry\r\n";
  TestDoor test;
  ViewerRun run(test);
  run.WriteLog(log);
  ASSERT_TRUE(run.Run({"", "E"}));
  const PromptScreen& s = run.prompts.at(1);
  EXPECT_EQ(Foreground(s, 1, 1), 15);  // the day banner
  int row = 2;
  for (const auto& c : kColours) {
    EXPECT_EQ(Text(s, row), c.line);
    // The first visible character carries the entry's colour.
    const int column = static_cast<int>(std::string(c.line).find_first_not_of(' ')) + 1;
    EXPECT_EQ(Foreground(s, row, column), c.colour) << c.line;
    ++row;
  }
  EXPECT_EQ(Text(s, row), "");  // the empty entry takes a row of its own
  EXPECT_EQ(Text(s, row + 1), "after the empty entry");
}

TEST(LogLines, LongLinesAreStoredWholeAndShownCutTo78) {
  std::string hundred, long_line;
  for (int n = 0; n < 100; ++n) hundred += static_cast<char>('A' + n % 26);
  for (int n = 0; n < 300; ++n) long_line += static_cast<char>('a' + n % 26);
  TestDoor test;
  ViewerRun run(test);
  run.WriteLog(Banner15Jan() + "\r\n" + hundred + "\r\n" + long_line + "\r\nafter\r\n");
  ASSERT_TRUE(run.Run({"", "E"}));
  const PromptScreen& s = run.prompts.at(1);
  EXPECT_EQ(s.rows[1], hundred.substr(0, 78) + "  ");
  EXPECT_EQ(s.rows[2], long_line.substr(0, 78) + "  ");
  EXPECT_EQ(Text(s, 4), "after");  // the long line stayed one entry
}

TEST(LongLog, KeepsTheFirstThousandAndSaysHowToReadOn) {
  TestDoor test;
  ViewerRun run(test);
  run.WriteLog(NumberedLog(1100));
  std::vector<std::string> answers(48, "");  // the date, then 47 full screens
  answers.push_back("B");
  answers.push_back("E");
  ASSERT_TRUE(run.Run(answers));
  ASSERT_EQ(run.prompts.size(), 50u);
  const PromptScreen& last = run.prompts[48];
  EXPECT_EQ(Summary(last), "988-1000 long@16");
  EXPECT_EQ(Text(last, 14), "The log goes on past these 1000 entries: press C to read on from here.");
  EXPECT_EQ(Foreground(last, 14, 1), 12);
  EXPECT_EQ(Summary(run.prompts[49]), "967-987 long@23");  // the notice is not counted as an entry
}

// One day longer than the list: C at the prompt under the notice shows the rest of it, from the
// entry after the last one shown; a connect line cut in two at the list's end goes on whole.
TEST(LongLog, CReadsOnFromWhereTheListEnded) {
  TestDoor test;
  test.door.caller.LogoffMinute += 300;  // a hundred screens take the fake clock past an hour
  ViewerRun run(test);
  std::string log = NumberedLog(999) + "= 02:22:35  CONNECT\n\r entry 1000b\r\n";
  for (int n = 1001; n <= 2050; ++n) log += "+ 00:00:00  entry " + std::to_string(n) + "\r\n";
  run.WriteLog(log);
  std::vector<std::string> answers(48, "");  // the date, then 47 full screens
  answers.push_back("C");
  answers.insert(answers.end(), 47, "");
  answers.push_back("C");  // the second list is full too
  answers.insert(answers.end(), 3, "");
  answers.push_back("R");
  answers.push_back("E");
  ASSERT_TRUE(run.Run(answers));
  ASSERT_EQ(run.prompts.size(), 102u);
  // The first list ends with the connect line's first half; the second begins with its result,
  // numbered from 1 again (so its first screen has the short prompt).
  EXPECT_EQ(Text(run.prompts[48], 13), "= 02:22:35  CONNECT");
  EXPECT_EQ(Text(run.prompts[49], 1), "entry 1000b");
  EXPECT_EQ(Summary(run.prompts[49]), "1000-1020 short@23");
  EXPECT_EQ(Summary(run.prompts[96]), "1987-1999 long@16");
  EXPECT_EQ(Text(run.prompts[96], 14), Text(run.prompts[48], 14));  // the notice again
  EXPECT_EQ(Summary(run.prompts[97]), "2000-2020 short@23");
  EXPECT_EQ(Summary(run.prompts[99]), "2042-2050 long@11");
  EXPECT_EQ(Summary(run.prompts[100]), "- again@2");
  EXPECT_EQ(Summary(run.prompts[101]), "2000-2020 short@23");  // R: the list read last, from its start
}

// C means nothing where the list was not cut: it is taken as Enter.
TEST(LongLog, CWithoutACutIsEnter) {
  TestDoor test;
  ViewerRun run(test);
  run.WriteLog(NumberedLog(30));
  ASSERT_TRUE(run.Run({"", "", "C", "E"}));
  ASSERT_EQ(run.prompts.size(), 4u);
  EXPECT_EQ(Summary(run.prompts[2]), "22-30 long@11");
  EXPECT_EQ(Summary(run.prompts[3]), "- again@2");
}

TEST(LongLog, ExactlyAThousandIsNotCut) {
  TestDoor test;
  ViewerRun run(test);
  run.WriteLog(NumberedLog(1000));
  std::vector<std::string> answers(48, "");
  answers.push_back("E");
  ASSERT_TRUE(run.Run(answers));
  ASSERT_EQ(run.prompts.size(), 49u);
  EXPECT_EQ(Summary(run.prompts[48]), "988-1000 long@15");
}

TEST(WholeProgram, LocalRunFromTheCommandLine) {
  // The start-up reads lines 1 to 4 and leaves the file open; the viewer goes on with line 5.
  TestDoor test;
  ViewerRun run(test, {"C:\\BBS\\DOOR.SYS", "Harbour BBS", "Ann", "Pike", "fd.log"});
  run.WriteLog(NumberedLog(25));
  test.fake.keyboard.Type("ann pike\ry\r");  // the local login's two questions
  ASSERT_TRUE(run.RunMain({"tidmrk.cfg", "local"}, {"", "", "E"}));
  ASSERT_EQ(run.prompts.size(), 3u);
  EXPECT_EQ(Summary(run.prompts[1]), "1-21 short@23");
  EXPECT_EQ(Summary(run.prompts[2]), "22-25 long@6");
  EXPECT_EQ(test.door.settings.ConfigFile, nullptr);
  EXPECT_NE(test.Row(25).find("TIDMRK.EXE 1.05"), std::string::npos);
  EXPECT_EQ(test.Row(15).find("Returning you to Harbour BBS"), 0u);
}

}  // namespace
