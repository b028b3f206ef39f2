#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dropfiles/caller_record.h"
#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/formats.h"
#include "dropfiles/line_reader.h"
#include "fakes/fakes.h"

namespace fs = std::filesystem;

namespace {

const std::string kData = std::string(TIDMRK_TEST_DATA) + "/door_sys/";
// Files laid out as BBS packages in the wild write them.
const std::string kLayouts = std::string(TIDMRK_TEST_DATA) + "/layouts/";

// What follows the first `count` CR LF pairs.
std::string AfterLines(const std::string& text, int count) {
  std::size_t pos = 0;
  for (int i = 0; i < count; ++i) {
    pos = text.find("\r\n", pos);
    if (pos == std::string::npos) return "";
    pos += 2;
  }
  return text.substr(pos);
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Every field DOOR.SYS fills, one per line, so a mismatch shows which.
std::string Describe(const CallerRecord& c) {
  std::ostringstream out;
  out << "BaudRate " << c.BaudRate << "\nPortNumber " << c.PortNumber << "\nDataBits " << c.DataBits
      << "\nNodeNumber " << c.NodeNumber << "\nswitches " << c.ScreenOn << c.PrinterOn << c.PageBell
      << c.CallerAlarm << "\nUserName [" << c.UserName << "]\nFirstName [" << c.FirstName << "]\nLastName ["
      << c.LastName << "]\nCity [" << c.City.str() << "]\nHomePhone [" << c.HomePhone.str()
      << "]\nDataPhone [" << c.DataPhone.str() << "]\nPassword [" << c.Password.str() << "]\nSecurityLevel "
      << c.SecurityLevel << "\nTimesOn " << c.TimesOn << "\nLastDateOn [" << c.LastDateOn.str()
      << "]\nTimeAllowed " << c.TimeAllowed << "\nGraphicsMode " << c.GraphicsMode << "\nPageLength "
      << c.PageLength << "\nExpertMode [" << c.ExpertMode.str() << "]\nConferences [" << c.Conferences.str()
      << "]\nConferenceExited " << c.ConferenceExited << "\nExpiration [" << c.Expiration.str()
      << "]\nRecordNumber " << c.RecordNumber << "\nProtocol [" << c.Protocol.str() << "]\nUploads "
      << c.Uploads << "\nDownloads " << c.Downloads << "\nDownloadKToday " << c.DownloadKToday
      << "\nDownloadLimitK " << c.DownloadLimitK << "\n";
  return out.str();
}

class DoorSysTest : public DropFileTest {
 protected:
  DoorSysTest() : DropFileTest("DOOR.SYS") {}

  // A fresh record as the door hands it to the format: data bits 8, the file's name.
  CallerRecord Load(const std::string& bytes) {
    CallerRecord caller;
    caller.DataBits = 8;
    return LoadFile(bytes, LoadDoorSys, caller);
  }
  std::string WriteBack(const CallerRecord& caller, int minutes_left) {
    return WriteFile(WriteDoorSys, caller, minutes_left);
  }
  // The golden fixture with some of its lines (1-based) replaced.
  static std::string Remote(const std::vector<std::pair<int, std::string>>& changes) {
    std::vector<std::string> lines = SplitCrLf(ReadFileBytes(kData + "remote.sys"));
    for (const auto& [number, text] : changes) lines.at(number - 1) = text;
    return JoinCrLf(lines);
  }
};

TEST_F(DoorSysTest, GoldenRecordAndWriteBack) {
  CallerRecord caller = Load(ReadFileBytes(kData + "remote.sys"));
  EXPECT_EQ(caller.BaudRate, 19200);  // line 5 "Y": the port is locked
  EXPECT_EQ(caller.PortNumber, 2);
  EXPECT_EQ(caller.DataBits, 8);
  EXPECT_EQ(caller.NodeNumber, 3);
  EXPECT_EQ(caller.ScreenOn, kOn);
  EXPECT_EQ(caller.PrinterOn, kOff);
  EXPECT_EQ(caller.PageBell, kOn);
  EXPECT_EQ(caller.CallerAlarm, kOff);
  EXPECT_EQ(caller.UserName, "JOHN SMITH");
  EXPECT_EQ(caller.FirstName, "JOHN ");
  EXPECT_EQ(caller.LastName, " SMITH");
  EXPECT_EQ(caller.City.str(), "SPRINGFIELD, IL         ");
  EXPECT_EQ(caller.HomePhone.str(), "217-555-0100 ");
  EXPECT_EQ(caller.DataPhone.str(), "217-555-0199 ");
  EXPECT_EQ(caller.Password.str(), "SESAME      ");
  EXPECT_EQ(caller.SecurityLevel, 50);
  EXPECT_EQ(caller.TimesOn, 12);
  EXPECT_EQ(caller.LastDateOn.str(), "01-14-96            ");
  EXPECT_EQ(caller.TimeAllowed, 60);
  EXPECT_EQ(caller.GraphicsMode, 1);
  EXPECT_EQ(caller.PageLength, 24);
  EXPECT_EQ(caller.ExpertMode.str(), "N");
  EXPECT_EQ(caller.Conferences.str(), "1,2,3" + std::string(45, ' '));
  EXPECT_EQ(caller.ConferenceExited, 2);
  EXPECT_EQ(caller.Expiration.str(), "12-31-99  ");
  EXPECT_EQ(caller.RecordNumber, 42);
  EXPECT_EQ(caller.Protocol.str(), "Z    ");
  EXPECT_EQ(caller.Uploads, 7);
  EXPECT_EQ(caller.Downloads, 19);
  EXPECT_EQ(caller.DownloadKToday, 150.5);
  EXPECT_EQ(caller.DownloadLimitK, 2048);

  // The sysop turned the printer on and the page bell off; 30 minutes are left.
  caller.PrinterOn = kOn;
  caller.PageBell = kOff;
  EXPECT_EQ(WriteBack(caller, 30), ReadFileBytes(kData + "remote.expected"));
}

// Lines 1, 2 and 5 decide the port and rate; the write-back gives them back as the file had them.
TEST_F(DoorSysTest, PortAndRateDecision) {
  struct Case {
    const char* name;
    const char* port;
    const char* rate;
    const char* locked;
    int baud;
    int port_number;
    const char* rate_written;
  };
  const Case cases[] = {
      {"local COM0", "COM0:", "2400", "N", 1, 0, " 2400 "},
      {"local wins over a lock", "COM0:", "2400", "Y", 1, 0, " 2400 "},
      {"locked port", "COM2:", "2400", "Y", 19200, 2, " 2400 "},
      {"locked with a leading blank", "COM1:", "9600", " Y", 19200, 1, " 9600 "},
      {"small y is no lock", "COM1:", "9600", "y", 9600, 1, " 9600 "},
      {"line 5 as 1", "COM1:", "38400", "1", 38400, 1, " 38400 "},
      {"line 5 as a rate", "COM3:", "57600", "38400", 57600, 3, " 57600 "},
      {"port without a colon", "COM4", "14400", "N", 14400, 4, " 14400 "},
      {"no digit in position 4", "COMX:", "2400", "N", 2400, 0, " 2400 "},
      {"rate with blanks", "COM1:", "  19200  ", "N", 19200, 1, " 19200 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CallerRecord caller = Load(Remote({{1, c.port}, {2, c.rate}, {5, c.locked}}));
    EXPECT_EQ(caller.BaudRate, c.baud);
    EXPECT_EQ(caller.PortNumber, c.port_number);
    const std::vector<std::string> written = SplitCrLf(WriteBack(caller, 10));
    EXPECT_EQ(written.at(0), Trimmed(c.port));
    EXPECT_EQ(written.at(1), c.rate_written);
    EXPECT_EQ(written.at(4), Trimmed(c.locked));
  }
}

// Line 20 gives the graphics; its write-back also looks at the data bits on line 3.
TEST_F(DoorSysTest, GraphicsLine) {
  struct Case {
    const char* graphics;
    const char* data_bits;
    int mode;
    const char* written;
  };
  const Case cases[] = {
      {"GR", "8", 1, "GR"}, {"GR", "7", 1, "GR"}, {"7E", "7", 0, "7E"}, {"7E", "8", 0, "NG"},
      {"NG", "8", 0, "NG"}, {"NG", "7", 0, "7E"}, {"gr", "8", 0, "NG"}, {"", "8", 0, "NG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.graphics) + " with data bits " + c.data_bits);
    const CallerRecord caller = Load(Remote({{20, c.graphics}, {3, c.data_bits}}));
    EXPECT_EQ(caller.GraphicsMode, c.mode);
    EXPECT_EQ(caller.DataBits, c.data_bits[0] - '0');
    EXPECT_EQ(SplitCrLf(WriteBack(caller, 10)).at(19), c.written);
  }
}

TEST_F(DoorSysTest, SwitchesOnlyForExactlyY) {
  const CallerRecord caller = Load(Remote({{6, "YES"}, {7, " Y "}, {8, "y"}, {9, ""}}));
  EXPECT_EQ(caller.ScreenOn, kOff);
  EXPECT_EQ(caller.PrinterOn, kOn);
  EXPECT_EQ(caller.PageBell, kOff);
  EXPECT_EQ(caller.CallerAlarm, kOff);
  const std::vector<std::string> written = SplitCrLf(WriteBack(caller, 10));
  EXPECT_EQ(written.at(5) + written.at(6) + written.at(7) + written.at(8), "NYNN");
}

// The record cuts a long field to its width; the file gets the BBS's text back whole, and a quoted
// item its quotes, so the next reader sees what the BBS wrote.
TEST_F(DoorSysTest, FixedWidthFieldsAreCutInTheRecordButNotInTheFile) {
  const std::string long_city = "LLANFAIRPWLLGWYNGYLL, GWYNEDD";  // 29 characters
  const std::string conferences = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21";
  const CallerRecord caller =
      Load(Remote({{10, "CHER"}, {11, long_city}, {23, conferences}, {27, "ZMODEM"}, {14, "\"PASS,WORD\""}}));
  EXPECT_EQ(caller.FirstName, "CHER");
  EXPECT_EQ(caller.LastName, "CHER");
  EXPECT_EQ(caller.City.str(), long_city.substr(0, 24));
  EXPECT_EQ(caller.Conferences.str(), conferences.substr(0, 50));
  EXPECT_EQ(caller.Protocol.str(), "ZMODE");
  EXPECT_EQ(caller.Password.str(), "PASS,WORD   ");
  const std::vector<std::string> written = SplitCrLf(WriteBack(caller, 10));
  EXPECT_EQ(written.at(10), long_city);
  EXPECT_EQ(written.at(22), conferences);
  EXPECT_EQ(written.at(26), "ZMODEM");
  EXPECT_EQ(written.at(13), "\"PASS,WORD\"");
}

TEST_F(DoorSysTest, MinutesLeftOnLines18And19) {
  const CallerRecord caller = Load(ReadFileBytes(kData + "remote.sys"));
  struct Case {
    int minutes;
    const char* seconds_line;
    const char* minutes_line;
  };
  // A time already past (a shell held beyond the caller's last minute) is 0, never negative.
  const Case cases[] = {{30, " 1800 ", " 30 "},
                        {0, " 0 ", " 0 "},
                        {1440, " 86400 ", " 1440 "},
                        {-1, " 0 ", " 0 "},
                        {-1441, " 0 ", " 0 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minutes);
    const std::vector<std::string> written = SplitCrLf(WriteBack(caller, c.minutes));
    EXPECT_EQ(written.at(17), c.seconds_line);
    EXPECT_EQ(written.at(18), c.minutes_line);
  }
}

// Files as BBS packages write them come back with every value and every line after 31 intact.
TEST_F(DoorSysTest, RealWorldFilesRoundTrip) {
  const std::set<int> numeric = {2, 3, 4, 15, 16, 19, 21, 24, 26, 28, 29, 30, 31};
  for (const char* name : {"door-31-with-comments.sys", "door-55-local.sys"}) {
    SCOPED_TRACE(name);
    const std::string original = ReadFileBytes(kLayouts + name);
    const CallerRecord caller = Load(original);
    EXPECT_EQ(caller.BaudRate, 1);
    const std::string written = WriteBack(caller, static_cast<int>(caller.TimeAllowed));

    EXPECT_EQ(AfterLines(written, 31), AfterLines(original, 31));
    const std::vector<std::string> before = SplitCrLf(original);
    const std::vector<std::string> after = SplitCrLf(written);
    for (int line = 1; line <= 31; ++line) {
      if (line == 18) continue;  // seconds left: recomputed from the minutes
      std::string expected = Trimmed(before.at(line - 1));
      if (expected.empty() && numeric.count(line)) expected = "0";  // an empty count reads as 0
      EXPECT_EQ(Trimmed(after.at(line - 1)), expected) << "line " << line;
    }
    CallerRecord again;
    again.DataBits = 8;
    again.DropFilePath = path_;
    LoadDoorSys(again);
    EXPECT_EQ(Describe(again), Describe(caller));
  }
}

// Whatever line ends the BBS used, the door finds line 31 where the line reader does and copies
// what follows byte for byte.
TEST_F(DoorSysTest, LinesAfter31KeptByteForByte) {
  std::vector<std::string> head = SplitCrLf(ReadFileBytes(kData + "remote.sys"));
  head.resize(31);
  const auto join = [&](const std::string& end, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + end;
    return text;
  };
  std::vector<std::string> lf_cr_city = head;
  lf_cr_city[10] = "A\n\rB";  // an LF right before the CR keeps the CR inside the line
  struct Case {
    const char* name;
    std::string file;
    std::string tail;
  };
  const std::string crlf = join("\r\n", head);
  const std::string ends_at_cr = crlf.substr(0, crlf.size() - 1);
  const Case cases[] = {
      {"comment lines", crlf + "\r\n; comment\r\n", "\r\n; comment\r\n"},
      {"CR-only line ends", join("\r", head) + "X\rY", "X\rY"},
      {"LF-only lines after 31", crlf + "a\nb\n", "a\nb\n"},
      {"NULs after the line end", crlf + std::string("\0;x\0", 4), std::string("\0;x\0", 4)},
      {"NUL between CR and LF", ends_at_cr + std::string("\0\nT\r\n", 5), "T\r\n"},
      {"CR then NULs then text", ends_at_cr + std::string("\0\0T", 3), std::string("\0\0T", 3)},
      {"LF CR inside a line", join("\r\n", lf_cr_city) + "TAIL\r\n", "TAIL\r\n"},
      {"exactly 31 lines", crlf, ""},
      {"last line without its end", crlf.substr(0, crlf.size() - 2), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CallerRecord caller = Load(c.file);
    EXPECT_EQ(caller.DownloadLimitK, 2048);  // line 31 was found
    const std::string written = WriteBack(caller, 10);
    EXPECT_EQ(AfterLines(written, 31), c.tail);
  }
}

// A file saved with Unix line ends comes back with them: the 31 lines as the same file with CR LF
// would be written, each ended by an LF, then what followed line 31 byte for byte.
TEST_F(DoorSysTest, AFileWithUnixLineEndsKeepsThem) {
  std::vector<std::string> head = SplitCrLf(ReadFileBytes(kData + "remote.sys"));
  head.resize(31);
  const std::string written_head = WithUnixLineEnds(WriteBack(Load(JoinCrLf(head)), 10));
  ASSERT_FALSE(written_head.empty());
  const std::string lf = JoinLf(head);
  struct Case {
    const char* name;
    std::string file;
    std::string tail;
  };
  const Case cases[] = {
      {"lines after 31", lf + "; comment\n\nlast\n", "; comment\n\nlast\n"},
      {"the last line without its end", lf + "; comment", "; comment"},
      {"NULs after line 31", lf + std::string("\0x\0\n", 4), std::string("\0x\0\n", 4)},
      {"exactly 31 lines", lf, ""},
      {"line 31 without its end", lf.substr(0, lf.size() - 1), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CallerRecord caller = Load(c.file);
    EXPECT_EQ(caller.DownloadLimitK, 2048);  // line 31 was found
    EXPECT_EQ(WriteBack(caller, 10), written_head + c.tail);
  }
}

// A value that ends in an LF would turn the CR of its own line end into text (an LF right before
// a CR keeps the CR inside the line), and the next line would run into it.
TEST_F(DoorSysTest, ValueEndingInLfKeepsItsLineEnd) {
  struct Case {
    const char* name;
    std::string file;
    int line;  // 1-based
    std::string written;
    std::size_t lines;
    std::string next;
  };
  // Cut to 24 in the record it ends in the LF; the file gets it back whole, LF CR inside.
  const std::string city = std::string(23, 'C') + "\n\rTOWN";
  std::vector<std::string> head = SplitCrLf(ReadFileBytes(kData + "remote.sys"));
  head.resize(10);
  const Case cases[] = {
      {"city with an LF CR inside", Remote({{11, city}}), 11, city, 32, "217-555-0100 "},
      {"city as the file's last line", JoinCrLf(head) + std::string(23, 'C') + "\n", 11,
       std::string(23, 'C') + " ", 31, std::string(13, ' ')},
      {"name as the file's last line",
       JoinCrLf({"COM1:", "2400", "8", "1", "N", "Y", "N", "Y", "N"}) + "JOHN\n", 10, "JOHN ", 31,
       std::string(24, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBack(Load(c.file), 10);
    const std::vector<std::string> lines = FileLines();
    ASSERT_EQ(lines.size(), c.lines);
    EXPECT_EQ(lines.at(c.line - 1), c.written);
    EXPECT_EQ(lines.at(c.line), c.next);
  }
}

// Files of random line ends, NULs, quotes and commas: the write-back always gives the BBS 31 lines
// followed by the very lines the old file had after its 31st, as the line reader sees both.
TEST_F(DoorSysTest, ScrambledFilesKeepTheirLineStructure) {
  std::mt19937 random(1996);
  const std::string alphabet("\r\n\0\r\nAY, \"7", 11);
  for (int round = 0; round < 400; ++round) {
    std::string file(random() % 600, ' ');
    for (char& c : file) c = alphabet[random() % alphabet.size()];
    SCOPED_TRACE(::testing::PrintToString(file));
    const std::vector<std::string> before = (WriteFileBytes(path_, file), FileLines());
    WriteBack(Load(file), 10);
    const std::vector<std::string> after = FileLines();
    ASSERT_GE(after.size(), 31u);
    const std::vector<std::string> tail_before(
        before.begin() + std::min<std::ptrdiff_t>(31, std::ssize(before)), before.end());
    EXPECT_EQ(std::vector<std::string>(after.begin() + 31, after.end()), tail_before);
  }
}

// Missing lines read as empty; the write-back still gives the BBS all 31.
TEST_F(DoorSysTest, ShortFileReadsMissingLinesAsEmpty) {
  const CallerRecord caller = Load("COM1:\r\n9600\r\n8\r\n");
  EXPECT_EQ(caller.BaudRate, 9600);
  EXPECT_EQ(caller.PortNumber, 1);
  EXPECT_EQ(caller.UserName, "");
  EXPECT_EQ(caller.City.str(), std::string(24, ' '));
  EXPECT_EQ(caller.TimeAllowed, 0);
  const std::vector<std::string> written = SplitCrLf(WriteBack(caller, 5));
  ASSERT_EQ(written.size(), 31u);
  EXPECT_EQ(written[0], "COM1:");
  EXPECT_EQ(written[1], " 9600 ");
  EXPECT_EQ(written[3], " 0 ");
  EXPECT_EQ(written[18], " 5 ");
  EXPECT_EQ(written[30], " 0 ");

  const CallerRecord empty = Load("");
  EXPECT_EQ(empty.BaudRate, 0);  // remote with no rate: the port opening reports it
  EXPECT_EQ(empty.PortNumber, 0);
}

// A write-back that cannot be done says why and leaves the place as it was.
TEST_F(DoorSysTest, FailedWriteBackReportsAndLeavesNoFile) {
  const CallerRecord caller = Load(ReadFileBytes(kData + "remote.sys"));
  fs::remove(path_);
  std::string error;
  EXPECT_FALSE(WriteDoorSys(caller, 10, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(path_));

  fs::create_directory(path_);  // something the BBS cannot get a drop file back from
  error.clear();
  EXPECT_FALSE(WriteDoorSys(caller, 10, error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_directory(path_));
}

TEST_F(DoorSysTest, DosStyleNameIsFound) {
  WriteFileBytes(path_, ReadFileBytes(kData + "remote.sys"));
  CallerRecord caller;
  caller.DropFilePath = dir_ + "\\door.sys";
  LoadDoorSys(caller);
  EXPECT_EQ(caller.UserName, "JOHN SMITH");
  std::string error;
  ASSERT_TRUE(WriteDoorSys(caller, 30, error)) << error;
  EXPECT_EQ(SplitCrLf(ReadFileBytes(path_)).at(18), " 30 ");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
