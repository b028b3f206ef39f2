#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/formats.h"
#include "dropfiles/line_reader.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixture = fs::path(TIDMRK_TEST_DATA) / "dorinfo" / "remote-com2.def";
const fs::path kExpected = fs::path(TIDMRK_TEST_DATA) / "dorinfo" / "remote-com2.expected";

class DorinfoTest : public DropFileTest {
 protected:
  DorinfoTest() : DropFileTest("DORINFO1.DEF") {}

  CallerRecord LoadBytes(const std::string& bytes) { return LoadFile(bytes, LoadDorinfo); }
  std::string Written(const CallerRecord& caller, int minutes_left) {
    return WriteFile(WriteDorinfo, caller, minutes_left);
  }
};

TEST_F(DorinfoTest, RemoteCallReadAndWrittenBack) {
  CallerRecord caller = LoadBytes(FileBytes(kFixture));
  EXPECT_EQ(caller.PortNumber, 2);
  EXPECT_EQ(caller.BaudRate, 19200);
  EXPECT_EQ(caller.DataBits, 8);
  EXPECT_EQ(caller.FirstName, "JOHN");
  EXPECT_EQ(caller.LastName, "SMITH");
  EXPECT_EQ(caller.UserName, "JOHN SMITH");
  EXPECT_EQ(caller.City.str(), "Springfld!              ");
  EXPECT_EQ(caller.GraphicsMode, 2);
  EXPECT_EQ(caller.SecurityLevel, 30);
  EXPECT_EQ(caller.TimeAllowed, 45);
  EXPECT_EQ(caller.PageBell, kOff);
  EXPECT_EQ(caller.CallerAlarm, kOff);
  EXPECT_EQ(caller.NodeNumber, 1);

  // The call: switches toggled, time given back, 12 minutes left. The line 5 rate stays as the BBS
  // wrote it even after a carrier loss.
  caller.PrinterOn = kOn;
  caller.CallerAlarm = kOn;
  caller.TimeCredit = 3;
  caller.LogoffMinute += 3;
  caller.BaudRate = 1;
  EXPECT_EQ(Written(caller, 12), FileBytes(kExpected));
}

// The rate is the number before the first blank, and a rate of 0 makes the call local: baud 1,
// port 0. In "2400 BAUD,E,7,1" the bits digit is the eighth character after the blank; "BAUD-R"
// moves an N into that place.
TEST_F(DorinfoTest, TheRateLine) {
  struct Case {
    const char* port;
    const char* rate;
    int32_t baud;
    float data_bits;
    float port_number;
  };
  const Case cases[] = {
      {"COM2", "19200 BAUD,N,8,1", 19200, 8, 2},
      {"COM1", "2400 BAUD,E,7,1", 2400, 7, 1},
      {"COM1", "2400.5 BAUD,N,8,1", 2400, 8, 1},  // rounded, half to even
      {"COM2:", "38400 BAUD,N,8,1", 38400, 8, 2},
      {"COM1", "0 BAUD,N,8,1", 1, 8, 0},    // rate 0: local whatever line 4 says
      {"COM0", "0 BAUD-R,N,8,1", 1, 8, 0},  // no digit where the bits are: 8 stays
      {"COM1", "BAUD 2400", 1, 8, 0},       // no number before the blank: local
      {"COM1", "", 1, 8, 0},
      {"COM1", "19200", 19200, 8, 1},          // no blank: the whole line is the rate
      {"COM1", "9600 BAUD", 9600, 8, 1},       // too short for a bits digit
      {"COM", "2400 BAUD,N,8,1", 2400, 8, 0},  // no port digit: port 0, left to the opening
  };
  Lines lines = SplitCrLf(FileBytes(kFixture));
  for (const Case& c : cases) {
    lines[3] = c.port;
    lines[4] = c.rate;
    const CallerRecord caller = LoadBytes(JoinCrLf(lines));
    EXPECT_EQ(caller.BaudRate, c.baud) << c.port << " / " << c.rate;
    EXPECT_EQ(caller.DataBits, c.data_bits) << c.port << " / " << c.rate;
    EXPECT_EQ(caller.PortNumber, c.port_number) << c.port << " / " << c.rate;
  }
}

// Files as BBSes write them: every line the BBS owns comes back as it was, the numbers as the
// same numbers, the city to at least 24 characters.
TEST_F(DorinfoTest, RealWorldFilesComeBackWithoutLoss) {
  struct Case {
    const char* file;
    int32_t baud;
    float port;
    const char* user;
    float graphics;
    // Must hold more than a signed 16-bit value: one file has level 65535.
    int32_t security;
    float time;
    Lines written;  // lines 6, 9, 10, 11, 12 after a call with 7 minutes left
  };
  const Case cases[] = {
      {"dorinfo-com2-38400.def",
       38400,
       2,
       "Lou Caller",
       1,
       10,
       60,
       {" 0 ", "Yarmouth, NS            ", " 1 ", " 10 ", " 7 "}},
      {"dorinfo-colon-empty-lastname.def",
       2400,
       2,
       "wavelet ",
       1,
       0,
       19,
       {" 0 ", std::string(24, ' '), " 1 ", " 0 ", " 7 "}},
      {"dorinfo-local-graphics3.def",
       1,
       0,
       "LOU CALLER",
       3,
       65535,
       599,
       {" 0 ", "HALIFAX            NS CAN", " 3 ", " 65535 ", " 7 "}},
  };
  for (const Case& c : cases) {
    const Lines original = SplitCrLf(FileBytes(fs::path(TIDMRK_TEST_DATA) / "layouts" / c.file));
    // Stops here on a wrong line count, since the indexes up to 11 below would otherwise run past
    // the end.
    ASSERT_EQ(original.size(), 12u) << c.file;
    const CallerRecord caller = LoadBytes(JoinCrLf(original));
    EXPECT_EQ(caller.BaudRate, c.baud) << c.file;
    EXPECT_EQ(caller.PortNumber, c.port) << c.file;
    EXPECT_EQ(caller.DataBits, 8) << c.file;
    EXPECT_EQ(caller.UserName, c.user) << c.file;
    EXPECT_EQ(caller.GraphicsMode, c.graphics) << c.file;
    EXPECT_EQ(caller.SecurityLevel, c.security) << c.file;
    EXPECT_EQ(caller.TimeAllowed, c.time) << c.file;

    Lines expected = original;
    expected[5] = c.written[0];
    expected[8] = c.written[1];
    expected[9] = c.written[2];
    expected[10] = c.written[3];
    expected[11] = c.written[4];
    EXPECT_EQ(Written(caller, 7), JoinCrLf(expected)) << c.file;
  }
}

TEST_F(DorinfoTest, ACityIsCutInTheRecordButNotInTheFile) {
  Lines lines = SplitCrLf(FileBytes(kFixture));
  lines[8] = "A city of twenty-four ch";
  CallerRecord caller = LoadBytes(JoinCrLf(lines));
  EXPECT_EQ(caller.City.str(), "A city of twenty-four ch");
  Lines expected = SplitCrLf(FileBytes(kExpected));
  expected[8] = lines[8];
  EXPECT_EQ(Written(caller, 12), JoinCrLf(expected));

  lines[8] = "A city of twenty-four characters";
  caller = LoadBytes(JoinCrLf(lines));
  EXPECT_EQ(caller.City.str(), "A city of twenty-four ch");
  expected[8] = lines[8];
  EXPECT_EQ(Written(caller, 12), JoinCrLf(expected));
}

TEST_F(DorinfoTest, AShortFileReadsAsEmptyLinesAndComesBackWithTwelve) {
  CallerRecord caller =
      LoadBytes(JoinCrLf({"BOARD", "SAM", "SYSOP", "COM1", "2400 BAUD,N,8,1", "0", "JOHN"}));
  EXPECT_EQ(caller.BaudRate, 2400);
  EXPECT_EQ(caller.PortNumber, 1);
  EXPECT_EQ(caller.UserName, "JOHN ");
  EXPECT_EQ(caller.TimeAllowed, 0);
  EXPECT_EQ(Written(caller, 20), JoinCrLf({"BOARD", "SAM", "SYSOP", "COM1", "2400 BAUD,N,8,1", " 0 ", "JOHN",
                                           "", std::string(24, ' '), " 0 ", " 0 ", " 20 "}));
}

TEST_F(DorinfoTest, AScrambledFileComesBackWithItsLineStructure) {
  std::mt19937 random(12);
  // The explicit length 7 keeps the NUL in the alphabet; without it the string would end before
  // the NUL.
  const std::string alphabet("a 08\r\n\0", 7);
  for (int round = 0; round < 50; ++round) {
    const CallerRecord caller = LoadBytes(ScrambledBytes(random, alphabet, 200));
    // Taken before the write-back, which replaces the file.
    const Lines old = FileLines();
    Written(caller, 12);
    const Lines back = FileLines();
    ASSERT_EQ(back.size(), std::max<std::size_t>(12, old.size())) << "round " << round;
    for (std::size_t n = 1; n < old.size(); ++n) {
      if (n <= 5 || n == 7 || n == 8 || n >= 13) {
        EXPECT_EQ(back[n - 1], old[n - 1]) << n;
      }
    }
  }
}

TEST_F(DorinfoTest, FailedWritesLeaveTheOldFile) {
  const std::string old = FileBytes(kFixture);
  const CallerRecord caller = LoadBytes(old);

  std::string error;
  bool ok = true;
  // The new file cannot be written.
  ASSERT_TRUE(WithFileSizeLimit(64, [&] { ok = WriteDorinfo(caller, 12, error); }));
  EXPECT_FALSE(ok);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(FileBytes(path_), old);

  // With no old file the writer must fail with the system's reason and not create a new one.
  fs::remove(path_);
  error.clear();
  EXPECT_FALSE(WriteDorinfo(caller, 12, error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(path_));
}

}  // namespace
