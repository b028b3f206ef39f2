/*
 * Checks reading and writing back PCBOARD.SYS in its 14.x and 12.x layouts. Sample records are
 * patched at fixed byte offsets and loaded into a caller record, whose fields are compared; the
 * record is then changed, written over the same file and the bytes compared. The BBS type in the
 * record picks the layout both ways. A write-back needs the file in place, keeps its length and
 * touches only the fields the door owns.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>

#include "dropfiles/caller_record.h"
#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/formats.h"
#include "fakes/fakes.h"

namespace fs = std::filesystem;

namespace {

const std::string kData = std::string(TIDMRK_TEST_DATA) + "/pcboard/";

// Overwrites as many bytes as the new text has, so the record keeps its length as long as the text
// fits before its end. The bytes come in by value, leaving the caller's sample unchanged.
std::string Patched(std::string bytes, std::size_t offset, const std::string& with) {
  bytes.replace(offset, with.size(), with);
  return bytes;
}

// Puts the low byte first: 5 in width 2 gives 05 00. Width may be at most 4, as a larger shift
// would exceed the 32 bits.
std::string LittleEndian(uint32_t value, int width) {
  std::string bytes;
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  return bytes;
}
std::string Real(float value) { return LittleEndian(std::bit_cast<uint32_t>(value), 4); }
// Going through the unsigned type keeps a negative number's two bytes: -2 gives FE FF.
std::string Int16(int16_t value) { return LittleEndian(static_cast<uint16_t>(value), 2); }

// The reverse of Real: it starts at the highest byte and shifts down to the lowest. The cast to
// uint8_t keeps a byte of 80 hex or more from filling the upper bits with ones, and at() throws if
// the record is too short.
float RealAt(const std::string& bytes, std::size_t offset) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes.at(offset + i));
  return std::bit_cast<float>(value);
}

// Ties each load and write-back to the layout named by the BBS type, so that a record obtained
// from Load goes back in the layout it was read in.
class PcboardTest : public DropFileTest {
 protected:
  PcboardTest() : DropFileTest("PCBOARD.SYS") {}

  // A fresh record as the door hands it to the format.
  CallerRecord Load(const std::string& bytes, const std::string& bbs_type) {
    // The type has to be set before loading, since the 12.x layout takes its port from it. Data
    // bits start at 8 because a 14.x file changes them only for the graphics letter 7.
    CallerRecord caller;
    caller.DataBits = 8;
    caller.BbsType = bbs_type;
    // Only "PCB14" picks the newer layout; PCB121 and PCB122 both go to the 12.x functions.
    return LoadFile(bytes, bbs_type == "PCB14" ? LoadPcboard14 : LoadPcboard12, caller);
  }
  std::string WriteBack(const CallerRecord& caller, int minutes_left) {
    return WriteFile(caller.BbsType == "PCB14" ? WritePcboard14 : WritePcboard12, caller, minutes_left);
  }

  // Both samples are read afresh for each test, as gtest builds a new fixture object every time.
  const std::string pcb14_ = ReadFileBytes(kData + "pcb14.sys");
  const std::string pcb12_ = ReadFileBytes(kData + "pcb12.sys");
};

TEST_F(PcboardTest, Layout14GoldenRecordAndWriteBack) {
  CallerRecord caller = Load(pcb14_, "PCB14");
  EXPECT_EQ(caller.BaudRate, 19200);
  EXPECT_EQ(caller.PortNumber, 1);
  EXPECT_EQ(caller.PortName, "COM1:");
  // The password keeps its padding up to the field's 12 characters, unlike the user name.
  EXPECT_EQ(caller.Password.str(), "SECRET      ");
  EXPECT_EQ(caller.MemorizedMessage, 70000);
  EXPECT_EQ(caller.DownloadLimitK, 1024);
  EXPECT_EQ(caller.RecordNumber, 1234);
  EXPECT_EQ(caller.ConferenceExited, 7);
  EXPECT_EQ(caller.UserName, "JOHN SMITH");
  EXPECT_EQ(caller.FirstName, "JOHN");
  EXPECT_EQ(caller.LastName, "SMITH");
  EXPECT_EQ(caller.GraphicsMode, 1);
  EXPECT_EQ(caller.DataBits, 8);
  EXPECT_EQ(caller.TimeAllowed, 45);
  EXPECT_EQ(caller.ScreenOn, kOn);
  EXPECT_EQ(caller.PrinterOn, kOff);
  EXPECT_EQ(caller.PageBell, kOn);
  EXPECT_EQ(caller.CallerAlarm, kOff);
  EXPECT_EQ(caller.SysopNext, kOn);
  EXPECT_EQ(caller.ExitToDos, kOff);
  EXPECT_EQ(caller.NodeNumber, 3);

  caller.ScreenOn = kOff;
  caller.PrinterOn = kOn;
  caller.SysopNext = kOff;
  caller.ExitToDos = kOn;
  caller.TimeCredit = 3;  // on top of the 5 credit minutes in the file
  // The whole file is compared, so a stray change anywhere fails. The credit field must hold 5 + 3
  // = 8; the 17 minutes left have no field of their own in this layout.
  EXPECT_EQ(WriteBack(caller, 17), ReadFileBytes(kData + "pcb14.expected"));
}

TEST_F(PcboardTest, Layout12GoldenRecordAndWriteBack) {
  CallerRecord caller = Load(pcb12_, "PCB122");
  EXPECT_EQ(caller.BaudRate, 9600);
  EXPECT_EQ(caller.PortName, "COM2:");
  EXPECT_EQ(caller.PortNumber, 2);
  EXPECT_EQ(caller.UserName, "MARY JONES");
  EXPECT_EQ(caller.FirstName, "MARY");
  EXPECT_EQ(caller.LastName, "JONES");
  EXPECT_EQ(caller.RecordNumber, 321);
  EXPECT_EQ(caller.GraphicsMode, 1);
  // The file holds 2700 seconds, and 2700 / 60 = 45.
  EXPECT_EQ(caller.TimeAllowed, 45);
  EXPECT_EQ(caller.ScreenOn, kOff);
  EXPECT_EQ(caller.PageBell, kOn);
  EXPECT_EQ(caller.CallerAlarm, kOff);
  EXPECT_EQ(caller.SysopNext, kOff);
  EXPECT_EQ(caller.ExitToDos, kOff);
  EXPECT_EQ(caller.NodeNumber, 0);  // the 12.x layout has no node

  caller.CallerAlarm = kOn;
  caller.SysopNext = kOn;
  caller.TimeCredit = 2;
  // The time goes out as 20 * 60 = 1200 seconds; the 2 credit minutes are already among the 20.
  EXPECT_EQ(WriteBack(caller, 20), ReadFileBytes(kData + "pcb12.expected"));
}

// The port speed wins if it rounds to something other than 0, else the connect rate counts.
// "Local" as the connect text, or a port digit of 0 or blank, makes the call local: rate 1 and
// port 0, whatever the speed field says. The port name takes the file's character as it stands,
// even for a local call.
TEST_F(PcboardTest, Layout14RateAndPort) {
  struct Case {
    const char* port_speed;
    const char* connect;
    char digit;
    int baud;
    int port;
    const char* port_name;
  };
  const Case cases[] = {
      {"19200", "2400 ", '1', 19200, 1, "COM1:"},
      {"0    ", "Local", '1', 1, 0, "COM1:"},
      {"38400", "Local", '2', 1, 0, "COM2:"},
      {"19200", "2400 ", '0', 1, 0, "COM0:"},
      {"19200", "2400 ", ' ', 1, 0, "COM :"},
      {"0    ", "14400", '2', 14400, 2, "COM2:"},
      {"0.4  ", "14400", '2', 14400, 2, "COM2:"},  // a speed that rounds to 0 is none
      {"2.5  ", "14400", '2', 2, 2, "COM2:"},      // halves round to even
      {"     ", "9600 ", '3', 9600, 3, "COM3:"},
      {"0    ", "ABC  ", '1', 0, 1, "COM1:"},  // no rate at all: the port opening reports it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.port_speed) + "/" + c.connect + "/" + c.digit);
    // The texts are padded to five characters so that they replace the whole field and leave no
    // digit of the sample behind.
    std::string bytes = Patched(pcb14_, 13, c.port_speed);
    bytes = Patched(bytes, 18, c.connect);
    bytes[125] = c.digit;
    const CallerRecord caller = Load(bytes, "PCB14");
    EXPECT_EQ(caller.BaudRate, c.baud);
    EXPECT_EQ(caller.PortNumber, c.port);
    EXPECT_EQ(caller.PortName, c.port_name);
  }
}

TEST_F(PcboardTest, Layout14GraphicsAndDataBits) {
  struct Case {
    char graphics;
    int mode;
    int data_bits;
  };
  // Only a capital Y turns graphics on, and only 7 lowers the data bits.
  const Case cases[] = {{'Y', 1, 8}, {'7', 0, 7}, {'N', 0, 8}, {'y', 0, 8}, {'\0', 0, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.graphics));
    std::string bytes = pcb14_;
    bytes[11] = c.graphics;
    const CallerRecord caller = Load(bytes, "PCB14");
    EXPECT_EQ(caller.GraphicsMode, c.mode);
    EXPECT_EQ(caller.DataBits, c.data_bits);
  }
}

// PCB121 means port 1 and PCB122 port 2. A rate text starting with L makes the call local, with
// rate 1 and port 0, but the port name still follows the type. Blanks give rate 0 and keep the
// port.
TEST_F(PcboardTest, Layout12PortComesFromTheBbsType) {
  struct Case {
    const char* bbs_type;
    const char* rate;
    int baud;
    int port;
    const char* name;
  };
  const Case cases[] = {
      {"PCB121", "2400", 2400, 1, "COM1:"}, {"PCB122", "2400", 2400, 2, "COM2:"},
      {"PCB122", "L   ", 1, 0, "COM2:"},    {"PCB121", "Loc ", 1, 0, "COM1:"},
      {"PCB121", "    ", 0, 1, "COM1:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bbs_type) + " " + c.rate);
    const CallerRecord caller = Load(Patched(pcb12_, 10, c.rate), c.bbs_type);
    EXPECT_EQ(caller.BaudRate, c.baud);
    EXPECT_EQ(caller.PortNumber, c.port);
    EXPECT_EQ(caller.PortName, c.name);
  }
}

TEST_F(PcboardTest, Layout12TimeAllowedFromSeconds) {
  struct Case {
    float seconds;
    float minutes;
  };
  // Part minutes are dropped, not rounded: 89 / 60 is 1.48 and gives 1, and 59.5 seconds give 0.
  // Reals that are not finite count as no time.
  const Case cases[] = {{2700, 45},
                        {89, 1},
                        {59.5f, 0},
                        {0, 0},
                        {std::numeric_limits<float>::quiet_NaN(), 0},
                        {std::numeric_limits<float>::infinity(), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(Load(Patched(pcb12_, 76, Real(c.seconds)), "PCB121").TimeAllowed, c.minutes);
  }
}

// The switches and the sysop's request in both layouts: -1 as "-1", 0 as "0 ", and the request
// one character wide in 14.x, two in 12.x.
TEST_F(PcboardTest, SwitchesAndRequestWritten) {
  struct Case {
    int flag;
    int sysop_next;
    int exit_to_dos;
    const char* request12;
  };
  // When both requests are set, the exit to DOS wins and X is written.
  const Case cases[] = {
      {kOn, kOff, kOff, "  "},
      {kOff, kOn, kOff, "N "},
      {kOn, kOff, kOn, "X "},
      {kOff, kOn, kOn, "X "},
  };
  for (const char* bbs_type : {"PCB14", "PCB121"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(bbs_type) + " request " + c.request12);
      // A stray letter after the 12.x request must be blanked, not left behind.
      CallerRecord caller =
          Load(bbs_type == std::string("PCB14") ? pcb14_ : Patched(pcb12_, 9, "Z"), bbs_type);
      caller.ScreenOn = caller.PrinterOn = caller.PageBell = caller.CallerAlarm = c.flag;
      caller.SysopNext = c.sysop_next;
      caller.ExitToDos = c.exit_to_dos;
      const std::string written = WriteBack(caller, 45);  // 12.x: the 45 minutes it had
      const std::string flag = c.flag == kOn ? "-1" : "0 ";
      for (std::size_t at = 0; at < 8; at += 2) EXPECT_EQ(written.substr(at, 2), flag) << "switch at " << at;
      // The 14.x request is one character, so only the first of the expected two is compared.
      if (caller.BbsType == "PCB14") EXPECT_EQ(written.substr(8, 1), std::string(c.request12, 1));
      else EXPECT_EQ(written.substr(8, 2), c.request12);
      EXPECT_EQ(written.substr(10), (caller.BbsType == "PCB14" ? pcb14_ : pcb12_).substr(10))
          << "bytes past the request changed";
    }
  }
}

TEST_F(PcboardTest, Layout14CreditMinutesAddTimeCredit) {
  struct Case {
    int16_t in_file;
    float credit;
    int16_t written;
  };
  // The sum is rounded with halves going to even: 5 + 2.5 = 7.5 becomes 8, while 5 + 1.5 = 6.5
  // becomes 6. It is then held to 16 bits, so 32767 + 10 stays 32767 and does not wrap to a
  // negative number.
  const Case cases[] = {{5, 3, 8}, {5, 0, 5}, {-2, 3, 1}, {5, 2.5f, 8}, {5, 1.5f, 6}, {32767, 10, 32767}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.in_file) + " + " + std::to_string(c.credit));
    CallerRecord caller = Load(Patched(pcb14_, 78, Int16(c.in_file)), "PCB14");
    caller.TimeCredit = c.credit;
    EXPECT_EQ(WriteBack(caller, 10).substr(78, 2), Int16(c.written));
  }
}

// The chat credit raised the logoff minute, so the minutes left hold it: it is not added again,
// and a time already past is 0 however much of it was credit.
TEST_F(PcboardTest, Layout12TimeWrittenFromMinutesLeft) {
  struct Case {
    int minutes_left;
    float credit;
    float seconds;
  };
  // The seconds are the minutes left times 60, so 1440 gives 86400. Rows with credit 2 would be
  // 120 seconds higher if it were counted twice.
  const Case cases[] = {{20, 2, 1200}, {-3, 0, 0}, {0, 2, 0}, {-5, 2, 0}, {1440, 0, 86400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.minutes_left) + " left, credit " + std::to_string(c.credit));
    CallerRecord caller = Load(pcb12_, "PCB122");
    caller.TimeCredit = c.credit;
    EXPECT_EQ(RealAt(WriteBack(caller, c.minutes_left), 76), c.seconds);
  }
}

TEST_F(PcboardTest, Layout14PasswordAndMessageWrittenFromTheRecord) {
  CallerRecord caller = Load(pcb14_, "PCB14");
  caller.MemorizedMessage = -2;
  caller.Password = "NEWPASSWORD-TOO-LONG";
  const std::string written = WriteBack(caller, 10);
  EXPECT_EQ(written.substr(121, 4), std::string("\xFE\xFF\xFF\xFF", 4));
  // Twelve characters fit the field; the rest of the password is cut off.
  EXPECT_EQ(written.substr(40, 12), "NEWPASSWORD-");
  // The message number sits at 121 - 52 = 69 within this tail. All else from byte 52 on must equal
  // the sample, which also shows that the long password did not run over.
  EXPECT_EQ(written.substr(52), pcb14_.substr(52).replace(121 - 52, 4, "\xFE\xFF\xFF\xFF"));
}

// A record cut short reads its missing bytes as code 0; the write-back keeps the file's length
// and leaves out any field that does not fit whole.
TEST_F(PcboardTest, ShortFileKeepsItsLength) {
  CallerRecord caller = Load(pcb14_.substr(0, 100), "PCB14");
  EXPECT_EQ(caller.UserName, "JOHN SMITH");
  EXPECT_EQ(caller.TimeAllowed, 0);
  EXPECT_EQ(caller.NodeNumber, 0);
  EXPECT_EQ(caller.MemorizedMessage, 0);
  // The port digit at offset 125 is past the cut and reads as code 0. The length is given because
  // a plain C string would end at that byte.
  EXPECT_EQ(caller.PortName, std::string("COM\0:", 5));
  caller.ExitToDos = kOn;
  caller.TimeCredit = 3;
  std::string expected = ReadFileBytes(kData + "pcb14.expected").substr(0, 100);
  // The golden file was written with these two switches turned round, which is not done here. Its
  // X still holds although the request for the next caller stays on, because the exit to DOS wins.
  expected.replace(0, 4, "-10 ");  // the display and printer switches as the file had them
  EXPECT_EQ(WriteBack(caller, 10), expected);

  // The cut falls inside the seconds at offsets 76 to 79. The two bytes left, filled up with
  // zeros, make a tiny real that gives 0 minutes, and on writing the field is skipped whole, so
  // only the request changes.
  CallerRecord cut12 = Load(pcb12_.substr(0, 78), "PCB121");
  EXPECT_EQ(cut12.TimeAllowed, 0);
  cut12.SysopNext = kOn;
  EXPECT_EQ(WriteBack(cut12, 30), Patched(pcb12_.substr(0, 78), 8, "N "));

  CallerRecord empty = Load("", "PCB14");
  EXPECT_EQ(empty.BaudRate, 0);
  EXPECT_EQ(WriteBack(empty, 10), "");
}

TEST_F(PcboardTest, BytesAfterTheRecordAreKept) {
  // The length of 7 is needed because the text starts with a zero byte.
  const std::string longer = pcb12_ + std::string("\0\r\nMORE", 7);
  CallerRecord caller = Load(longer, "PCB122");
  caller.SysopNext = kOn;
  // 45 minutes give back the 2700 seconds already in the file, leaving the request as the only
  // difference.
  EXPECT_EQ(WriteBack(caller, 45), Patched(longer, 8, "N "));
}

// Records of random bytes and lengths: the write-back keeps the file's length and changes no byte
// outside the fields the door owns.
TEST_F(PcboardTest, ScrambledRecordsChangeOnlyTheOwnedFields) {
  // The owned bytes in 14.x are the switches and request (0 to 8), password (40 to 51), credit
  // minutes (78 and 79) and message number (121 to 124). A newly written field must be added here.
  const auto owned14 = [](std::size_t at) {
    return at <= 8 || (at >= 40 && at <= 51) || at == 78 || at == 79 || (at >= 121 && at <= 124);
  };
  const auto owned12 = [](std::size_t at) { return at <= 9 || (at >= 76 && at <= 79); };
  // The fixed seed yields the same records on every run, so a failure can be repeated.
  std::mt19937 random(1492);
  for (int round = 0; round < 300; ++round) {
    // Lengths run from 0 to 159, which covers records cut before, inside and after the owned
    // fields.
    std::string bytes(random() % 160, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    for (const char* bbs_type : {"PCB14", "PCB121"}) {
      SCOPED_TRACE(std::string(bbs_type) + " " + ::testing::PrintToString(bytes));
      CallerRecord caller = Load(bytes, bbs_type);
      caller.ExitToDos = kOn;
      caller.TimeCredit = 4;
      const std::string written = WriteBack(caller, 12);
      // This has to stop the test on a mismatch, since the loop below indexes both strings by the
      // original length.
      ASSERT_EQ(written.size(), bytes.size());
      for (std::size_t at = 0; at < bytes.size(); ++at) {
        const bool owned = caller.BbsType == "PCB14" ? owned14(at) : owned12(at);
        if (!owned) {
          EXPECT_EQ(written[at], bytes[at]) << "offset " << at;
        }
      }
    }
  }
}

TEST_F(PcboardTest, FailedWriteBackReportsAndLeavesNoFile) {
  for (const char* bbs_type : {"PCB14", "PCB122"}) {
    SCOPED_TRACE(bbs_type);
    // The 14.x sample serves both layouts, as only the failure of the write matters here.
    const CallerRecord caller = Load(pcb14_, bbs_type);
    // With the file gone the write must fail and not create a new one.
    fs::remove(path_);
    std::string error;
    const bool written =
        caller.BbsType == "PCB14" ? WritePcboard14(caller, 10, error) : WritePcboard12(caller, 10, error);
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(path_));

    // A directory under the file's name cannot be written either, and must still be there
    // afterwards.
    fs::create_directory(path_);
    // Cleared so that the message of the first failure cannot pass for one from the second.
    error.clear();
    const bool over_directory =
        caller.BbsType == "PCB14" ? WritePcboard14(caller, 10, error) : WritePcboard12(caller, 10, error);
    EXPECT_FALSE(over_directory);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(path_));
    // Frees the name for the next layout's round, which loads its record through the same path.
    fs::remove(path_);
  }
}

}  // namespace
