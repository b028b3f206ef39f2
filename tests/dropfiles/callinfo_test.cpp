/*
 * Loads CALLINFO.BBS files into a caller record, writes them back and compares the result byte for
 * byte with what a reader of the file should find. Most tests put a fixture or an altered copy of
 * it on disk, load it, change the record if need be, and let the write-back replace the file. The
 * write-back works from the record and from the old file together: lines the record cannot hold
 * are copied from disk. So the old file must still be there when the record is written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/formats.h"
#include "dropfiles/line_reader.h"

namespace fs = std::filesystem;

namespace {

// The bytes of a fixture, and its lines (each ended by CR LF).
std::string Fixture(const std::string& name) {
  // TIDMRK_TEST_DATA is a macro that has to come from the build and holds the directory of the
  // test data.
  return FileBytes(fs::path(TIDMRK_TEST_DATA) / "callinfo" / name);
}
Lines FixtureLines(const std::string& name) { return SplitCrLf(Fixture(name)); }

class CallinfoTest : public DropFileTest {
 protected:
  CallinfoTest() : DropFileTest("CALLINFO.BBS") {}

  CallerRecord LoadBytes(const std::string& bytes) { return LoadFile(bytes, LoadCallinfo); }
  CallerRecord LoadLines(const Lines& lines) { return LoadBytes(JoinCrLf(lines)); }
  // The file after the write-back (empty when it failed).
  std::string Written(const CallerRecord& caller, int minutes_left) {
    return WriteFile(WriteCallinfo, caller, minutes_left);
  }
};

TEST_F(CallinfoTest, RemoteCallReadAndWrittenBack) {
  CallerRecord caller = LoadBytes(Fixture("remote-35.bbs"));
  EXPECT_EQ(caller.UserName, "JOHN SMITH");
  // The blank between the names is kept on both sides of the split, so the first name ends with it
  // and the last name begins with it. The full name above is not padded, unlike the fixed-length
  // fields below, such as the city with its 24 characters.
  EXPECT_EQ(caller.FirstName, "JOHN ");
  EXPECT_EQ(caller.LastName, " SMITH");
  EXPECT_EQ(caller.BaudRate, 9600);
  EXPECT_EQ(caller.PortNumber, 2);
  EXPECT_EQ(caller.DataBits, 8);
  EXPECT_EQ(caller.City.str(), "Port Orchard, WA        ");
  EXPECT_EQ(caller.SecurityLevel, 50);
  EXPECT_EQ(caller.TimeAllowed, 45);
  EXPECT_EQ(caller.GraphicsMode, 1);
  EXPECT_EQ(caller.Password.str(), "SECRET      ");
  EXPECT_EQ(caller.RecordNumber, 123);
  EXPECT_EQ(caller.WcLine9, 2);
  EXPECT_EQ(caller.WcLine10.str(), "09:15");
  EXPECT_EQ(caller.Conferences.str(), "1,2,3" + std::string(45, ' '));
  EXPECT_EQ(caller.WcLine13, 0);
  EXPECT_EQ(caller.WcLine14, 1500);
  EXPECT_EQ(caller.DownloadLimitK, 2048);
  // 512.5 has an exact binary form, so comparing with EXPECT_EQ is sound here.
  EXPECT_EQ(caller.DownloadKToday, 512.5);
  EXPECT_EQ(caller.HomePhone.str(), "360-555-0100 ");
  EXPECT_EQ(caller.LastDateOn.str(), "12-20-2026          ");
  EXPECT_EQ(caller.ExpertMode.str(), "Y");
  EXPECT_EQ(caller.Protocol.str(), "Z    ");
  EXPECT_EQ(caller.WcLine21.str(), "WILDCAT   ");
  EXPECT_EQ(caller.TimesOn, 17);
  EXPECT_EQ(caller.PageLength, 24);
  EXPECT_EQ(caller.WcLine24, 3);
  EXPECT_EQ(caller.Uploads, 4);
  EXPECT_EQ(caller.Downloads, 9);
  EXPECT_EQ(caller.PageBell, kOff);
  EXPECT_EQ(caller.CallerAlarm, kOff);
  EXPECT_EQ(caller.NodeNumber, 1);

  // The call: the sysop toggled switches, chat gave time back, 12 minutes are left.
  caller.PrinterOn = kOn;
  caller.PageBell = kOn;
  caller.SysopNext = kOn;
  caller.TimeCredit = 5;
  // The logoff minute moves by the same 5 as the credit, so the record stays consistent with the
  // time given back. The minutes left are passed to the write separately, as 12.
  caller.LogoffMinute += 5;
  EXPECT_EQ(Written(caller, 12), Fixture("remote-35.expected"));
}

TEST_F(CallinfoTest, LocalCallReadAndWrittenBack) {
  CallerRecord caller = LoadBytes(Fixture("local-29.bbs"));
  EXPECT_EQ(caller.BaudRate, 1);  // line 2 says 300; line 28 says LOCAL
  EXPECT_EQ(caller.PortNumber, 0);
  // A name of one word has no blank to split at and is used as both first and last name.
  EXPECT_EQ(caller.FirstName, "JANE");
  EXPECT_EQ(caller.LastName, "JANE");
  EXPECT_EQ(caller.City.str(), "A city name thirty chars");  // written back whole
  EXPECT_EQ(caller.GraphicsMode, 0);
  EXPECT_EQ(caller.ExpertMode.str(), "N");
  EXPECT_EQ(caller.DataBits, 7);
  EXPECT_EQ(Written(caller, 5), Fixture("local-29.expected"));
}

TEST_F(CallinfoTest, RateCodesAndTheLocalLine) {
  struct Case {
    const char* code;
    const char* local;
    int32_t baud;
    float port;
  };
  // The codes do not follow the order of the speeds: 0 is 2400 and 1 is 300. A code that is not a
  // whole number from 0 to 4 gives 0 baud but keeps the port. LOCAL overrides the code with baud 1
  // and port 0, and only in capitals, so "local" still counts as a remote call.
  const Case cases[] = {
      {"0", "REMOTE", 2400, 2}, {"1", "REMOTE", 300, 2},   {"2", "REMOTE", 1200, 2},
      {"3", "REMOTE", 9600, 2}, {"4", "REMOTE", 19200, 2}, {" 3 ", "REMOTE", 9600, 2},
      {"5", "REMOTE", 0, 2},    {"2.5", "REMOTE", 0, 2},   {"-1", "REMOTE", 0, 2},
      {"3", "LOCAL", 1, 0},     {"5", "LOCAL", 1, 0},      {"3", "local", 9600, 2},
  };
  Lines lines = FixtureLines("remote-35.bbs");
  for (const Case& c : cases) {
    lines[1] = c.code;
    lines[27] = c.local;
    const CallerRecord caller = LoadLines(lines);
    EXPECT_EQ(caller.BaudRate, c.baud) << c.code << " " << c.local;
    EXPECT_EQ(caller.PortNumber, c.port) << c.code << " " << c.local;
  }
}

// One line of the remote fixture changed: what the record gets, and that line written back.
TEST_F(CallinfoTest, ChangedLinesReadAndWrittenBack) {
  struct Case {
    std::size_t line;
    const char* text;
    float graphics;
    float data_bits;
    const char* written;
  };
  const Case cases[] = {
      {6, "COLOR", 1, 8, "COLOR"},
      {6, "MONO", 0, 8, "MONO"},
      {6, "color", 0, 8, "MONO"},  // the test is exact
      {6, "  COLOR  ", 1, 8, "COLOR"},
      {27, "7", 1, 7, " 7"},
      {27, "8", 1, 8, " 8"},
      {27, "", 1, 8, " 8"},
      // Longer than their fields: cut in the record, written back whole.
      {7, "PASSWORD-LONGER", 1, 8, "PASSWORD-LONGER"},
      {20, "ZMODEM", 1, 8, "ZMODEM"},
      {3, "Very Long City Name, In A State", 1, 8, "Very Long City Name, In A State"},
  };
  for (const Case& c : cases) {
    Lines lines = FixtureLines("remote-35.bbs");
    lines[c.line - 1] = c.text;
    const CallerRecord caller = LoadLines(lines);
    EXPECT_EQ(caller.GraphicsMode, c.graphics) << c.line << ": " << c.text;
    EXPECT_EQ(caller.DataBits, c.data_bits) << c.line << ": " << c.text;
    const std::string bytes = Written(caller, 12);
    // The expected file differs from the fixture's in the one changed line, so a change that
    // spilled into another line would fail too.
    Lines expected = FixtureLines("remote-35.expected");
    expected[c.line - 1] = c.written;
    EXPECT_EQ(bytes, JoinCrLf(expected)) << c.line << ": " << c.text;
  }
}

TEST_F(CallinfoTest, ALostCarrierIsWrittenBackAsLocal) {
  CallerRecord caller = LoadBytes(Fixture("remote-35.bbs"));
  caller.BaudRate = 1;  // what the carrier watch does when the caller hangs up
  Lines expected = FixtureLines("remote-35.expected");
  expected[27] = "LOCAL";
  EXPECT_EQ(Written(caller, 12), JoinCrLf(expected));
}

TEST_F(CallinfoTest, EveryLineAfterTwentyNineIsKept) {
  Lines lines = FixtureLines("remote-35.bbs");
  for (int n = 36; n <= 60; ++n) lines.push_back("carried " + std::to_string(n) + ", as is  ");
  // LF followed by CR is not a line end, as only CR LF is. The pair must stay inside this one line
  // and come back unchanged.
  lines.push_back(std::string("LF\n\rinside"));
  const CallerRecord caller = LoadLines(lines);
  const std::string bytes = Written(caller, 12);
  Lines expected = FixtureLines("remote-35.expected");
  // The fixture has 35 lines and its expected file already covers them, so only the added lines
  // from index 35 on are appended.
  expected.insert(expected.end(), lines.begin() + 35, lines.end());
  EXPECT_EQ(bytes, JoinCrLf(expected));
}

TEST_F(CallinfoTest, AShortFileReadsItsMissingLinesAsEmpty) {
  CallerRecord caller = LoadLines({"JOHN SMITH", "2", "Springfield"});
  EXPECT_EQ(caller.UserName, "JOHN SMITH");
  EXPECT_EQ(caller.BaudRate, 1200);
  EXPECT_EQ(caller.PortNumber, 0);
  EXPECT_EQ(caller.TimeAllowed, 0);
  EXPECT_EQ(caller.Password.str(), std::string(12, ' '));
  EXPECT_EQ(caller.ExpertMode.str(), "Y");
  EXPECT_EQ(caller.DataBits, 8);

  // Written back as a whole file; the lines only the old file holds come back empty.
  const std::string bytes = Written(caller, 30);
  const std::string blanks(50, ' ');
  const Lines expected = {"JOHN SMITH",
                          " 2 ",
                          "Springfield" + blanks.substr(0, 13),
                          " 0 ",
                          " 30 ",
                          "MONO",
                          blanks.substr(0, 12),
                          " 0 ",
                          " 0 ",
                          "     ",
                          "",
                          blanks,
                          " 0 ",
                          " 0 ",
                          " 0 ",
                          " 0 ",
                          blanks.substr(0, 13),
                          blanks.substr(0, 20),
                          "EXPERT",
                          "     ",
                          blanks.substr(0, 10),
                          " 0 ",
                          " 0 ",
                          " 0 ",
                          " 0 ",
                          " 0 ",
                          " 8",
                          "REMOTE",
                          ""};
  EXPECT_EQ(bytes, JoinCrLf(expected));
}

// Whatever bytes the file holds, the file written back has the line structure a reader expects:
// 29 lines, then the file's own further lines.
TEST_F(CallinfoTest, AScrambledFileComesBackWithItsLineStructure) {
  // The fixed seed makes each run try the same 50 files, so a failing round can be repeated.
  std::mt19937 random(29);
  // The length is given because the text contains a NUL: built from the bare literal, the string
  // would stop before it and the NUL would be missing from the scrambled files.
  const std::string alphabet("a ,\"7\r\n\0", 8);
  for (int round = 0; round < 50; ++round) {
    const CallerRecord caller = LoadBytes(ScrambledBytes(random, alphabet, 400));
    // Read before the write, which replaces the file these lines come from.
    const Lines old = FileLines();
    Written(caller, 12);
    const Lines back = FileLines();
    // A shorter file grows to 29 lines and a longer one keeps its count. This is an ASSERT because
    // the loop below indexes back by the old line numbers.
    ASSERT_EQ(back.size(), std::max<std::size_t>(29, old.size())) << "round " << round;
    for (std::size_t n = 30; n < old.size(); ++n) EXPECT_EQ(back[n - 1], old[n - 1]) << n;
  }
}

TEST_F(CallinfoTest, TheFileIsFoundAndReplacedTheDosWay) {
  const fs::path wc = fs::path(dir_) / "Wc";
  fs::create_directory(wc);
  const fs::path actual = wc / "callinfo.bbs";
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before it is loaded.
  std::ofstream(actual, std::ios::binary) << Fixture("remote-35.bbs");
  CallerRecord caller;
  // The path uses backslashes and capitals, while the directory on disk is "Wc" and the file name
  // is in small letters. Both the load and the write have to find the existing file from it.
  caller.DropFilePath = dir_ + "\\WC\\CALLINFO.BBS";
  LoadCallinfo(caller);
  EXPECT_EQ(caller.BaudRate, 9600);
  std::string error;
  ASSERT_TRUE(WriteCallinfo(caller, 12, error)) << error;
  EXPECT_EQ(FileBytes(actual), Fixture("remote-35.expected"));
  // One entry means that the write replaced the file under its own name: no second file in
  // capitals and no temporary one is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(wc), fs::directory_iterator()), 1);
}

TEST_F(CallinfoTest, AFailedWriteLeavesTheOldFile) {
  const std::string old = Fixture("remote-35.bbs");
  const CallerRecord caller = LoadBytes(old);

  std::string error;
  // Starts as true, so the check below passes only if WriteCallinfo really ran and returned false.
  bool ok = true;
  // The new file cannot be written.
  ASSERT_TRUE(WithFileSizeLimit(64, [&] { ok = WriteCallinfo(caller, 12, error); }));

  EXPECT_FALSE(ok);
  EXPECT_FALSE(error.empty());
  // Not even a part of the new file may reach the old one when the write breaks off at the 64-byte
  // limit.
  EXPECT_EQ(FileBytes(path_), old);
}

TEST_F(CallinfoTest, NoWriteWithoutTheOldFile) {
  CallerRecord caller = LoadBytes(Fixture("remote-35.bbs"));
  // Removed after the load, so the record is complete and the write can fail only for want of the
  // old file. It must then say so and not create a new one.
  fs::remove(path_);
  std::string error;
  EXPECT_FALSE(WriteCallinfo(caller, 12, error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(path_));
}

}  // namespace
