#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/formats.h"

namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(TIDMRK_TEST_DATA) / "door32";

// A record as a reader must never rely on: every field the format decides already holds something
// else, so a field the reader forgets to set shows.
CallerRecord UsedRecord() {
  CallerRecord caller;
  caller.BaudRate = 2400;
  caller.PortNumber = 9;
  caller.RemoteLink = true;
  caller.CommType = -1;
  caller.CommHandle = 99;
  caller.DataBits = 7;
  caller.GraphicsMode = 2;
  caller.NodeNumber = 8;
  caller.PageBell = kOn;
  caller.CallerAlarm = kOn;
  caller.UserName = "OLD NAME";
  caller.FirstName = "OLD";
  caller.LastName = "NAME";
  return caller;
}

class Door32SysTest : public DropFileTest {
 protected:
  Door32SysTest() : DropFileTest("DOOR32.SYS") {}

  CallerRecord LoadBytes(const std::string& bytes) { return LoadFile(bytes, LoadDoor32Sys, UsedRecord()); }
};

TEST_F(Door32SysTest, FilesAsBbsesWriteThem) {
  struct Case {
    const char* file;
    int comm_type, comm_handle;
    int32_t baud;
    float port;
    bool remote_link, local;
    const char* software;
    float record;
    const char *user, *first, *last;
    int32_t security;
    float time, graphics, node;
  };
  const Case cases[] = {
      // Comm type 0: local whatever the rate says.
      {"local.sys", 0, 0, 1, 0, false, true, "Harbour 1.2", 17, "Robin Tidewell", "Robin ", " Tidewell", 100,
       45, 1, 3},
      // Comm type 1: the handle is the COM port; emulation 0 is plain text.
      {"serial-com2.sys", 1, 2, 19200, 2, true, false, "Harbour 1.2", 412, "Anne Caller", "Anne ", " Caller",
       20, 30, 0, 1},
      // Comm type 2: a socket, bound to port slot 1; emulation 4 is shown with ANSI.
      {"telnet.sys", 2, 7, 38400, 1, true, false, "Harbour/Linux 2.1, build 7", 9, "Lee Tester", "Lee ",
       " Tester", 255, 120, 1, 12},
      // Rate 0 on a socket: the rate stays 0 and the call stays remote.
      {"telnet-rate0.sys", 2, 5, 0, 1, true, false, "Harbour/Linux 2.1", 9, "Lee Tester", "Lee ", " Tester",
       255, 120, 1, 2},
      // No emulation and no node line: both read as 0.
      {"nine-lines.sys", 2, 6, 38400, 1, true, false, "Harbour/Linux 2.1", 9, "Lee Tester", "Lee ", " Tester",
       255, 120, 0, 0},
      // Lines after 11 are not the door's: another caller's name there changes nothing.
      {"extra-lines.sys", 1, 3, 57600, 3, true, false, "Harbour 1.2", 77, "Kim Operator", "Kim ", " Operator",
       50, 60, 1, 4},
      // A real name of blanks: the handle is the caller's name.
      {"handle-only.sys", 2, 9, 0, 1, true, false, "Harbour/Linux 2.1", 5, "Wavelet", "Wavelet", "Wavelet",
       10, 15, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const CallerRecord caller = LoadBytes(FileBytes(kData / c.file));
    EXPECT_EQ(caller.CommType, c.comm_type);
    EXPECT_EQ(caller.CommHandle, c.comm_handle);
    EXPECT_EQ(caller.BaudRate, c.baud);
    EXPECT_EQ(caller.PortNumber, c.port);
    EXPECT_EQ(caller.RemoteLink, c.remote_link);
    EXPECT_EQ(caller.Local(), c.local);
    EXPECT_EQ(caller.BbsSoftware, c.software);
    EXPECT_EQ(caller.RecordNumber, c.record);
    EXPECT_EQ(caller.UserName, c.user);
    EXPECT_EQ(caller.FirstName, c.first);
    EXPECT_EQ(caller.LastName, c.last);
    EXPECT_EQ(caller.SecurityLevel, c.security);
    EXPECT_EQ(caller.TimeAllowed, c.time);
    EXPECT_EQ(caller.GraphicsMode, c.graphics);
    EXPECT_EQ(caller.NodeNumber, c.node);
    EXPECT_EQ(caller.DataBits, 8);
    EXPECT_EQ(caller.PageBell, kOff);
    EXPECT_EQ(caller.CallerAlarm, kOff);
  }
}

// Lines 1 to 3 alone decide local or remote: the rate never makes a link local.
TEST_F(Door32SysTest, TheCommTypeDecidesLocalOrRemote) {
  struct Case {
    const char* type;
    const char* handle;
    const char* rate;
    int comm_type;
    int32_t baud;
    float port;
    bool local;
  };
  const Case cases[] = {
      {"0", "4", "2400", 0, 1, 0, true},
      {"1", "1", "1", 1, 1, 1, false},   // rate 1 on a serial link: still the caller's line
      {"2", "12", "1", 2, 1, 1, false},  // the same on a socket
      {"2", "12", "115200", 2, 115200, 1, false},
      {"1", "4", "38400.5", 1, 38400, 4, false},  // rounded, half to even
      {" 2 ", "5", "0", 2, 0, 1, false},          // blanks round a number are no part of it
      {"3", "5", "2400", 3, 1, 0, true},          // a comm type the door does not know: local
      {"-1", "5", "2400", -1, 1, 0, true},
      {"", "", "", 0, 1, 0, true},  // blank lines read as 0
      {"TELNET", "5", "2400", 0, 1, 0, true},
  };
  Lines lines = SplitCrLf(FileBytes(kData / "telnet.sys"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " / " + c.handle + " / " + c.rate);
    lines[0] = c.type;
    lines[1] = c.handle;
    lines[2] = c.rate;
    const CallerRecord caller = LoadBytes(JoinCrLf(lines));
    EXPECT_EQ(caller.CommType, c.comm_type);
    EXPECT_EQ(caller.BaudRate, c.baud);
    EXPECT_EQ(caller.PortNumber, c.port);
    EXPECT_EQ(caller.Local(), c.local);
    EXPECT_EQ(caller.RemoteLink, !c.local);
  }
}

TEST_F(Door32SysTest, EmulationBeyondPlainTextIsAnsi) {
  const std::pair<const char*, float> cases[] = {
      {"0", 0}, {"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}, {"", 0}, {"-1", 0}, {"0.4", 0},
  };
  Lines lines = SplitCrLf(FileBytes(kData / "local.sys"));
  for (const auto& [emulation, graphics] : cases) {
    SCOPED_TRACE(emulation);
    lines[9] = emulation;
    EXPECT_EQ(LoadBytes(JoinCrLf(lines)).GraphicsMode, graphics);
  }
}

// Names are items, as in the other text drop files: blanks round them go, a quoted name keeps its
// comma, and a name the real-name line lacks comes from the handle.
TEST_F(Door32SysTest, TheCallersName) {
  struct Case {
    const char* real_name;
    const char* handle;
    const char* user;
  };
  const Case cases[] = {
      {"  Robin Tidewell  ", "Wavelet", "Robin Tidewell"},
      {"\"Tidewell, Robin\"", "Wavelet", "Tidewell, Robin"},
      {"", "Wavelet", "Wavelet"},
      {"\t ", "  Wavelet ", "Wavelet"},
      {"", "", ""},
  };
  Lines lines = SplitCrLf(FileBytes(kData / "local.sys"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("[") + c.real_name + "] [" + c.handle + "]");
    lines[5] = c.real_name;
    lines[6] = c.handle;
    EXPECT_EQ(LoadBytes(JoinCrLf(lines)).UserName, c.user);
  }
}

// The door finds the file the DOS way, so a BBS's lower-case door32.sys answers to DOOR32.SYS;
// one that cannot be opened reads as a file with no lines: a local call.
TEST_F(Door32SysTest, FoundInAnyCaseAndEmptyWhenUnreadable) {
  WriteFileBytes(dir_ + "/door32.sys", FileBytes(kData / "telnet.sys"));
  CallerRecord caller = UsedRecord();
  caller.DropFilePath = dir_ + "/DOOR32.SYS";
  LoadDoor32Sys(caller);
  EXPECT_EQ(caller.CommHandle, 7);
  EXPECT_EQ(caller.UserName, "Lee Tester");

  fs::create_directory(dir_ + "/DIR32.SYS");
  caller = UsedRecord();
  caller.DropFilePath = dir_ + "/DIR32.SYS";
  LoadDoor32Sys(caller);
  EXPECT_EQ(caller.CommType, 0);
  EXPECT_TRUE(caller.Local());
  EXPECT_EQ(caller.UserName, "");
}

}  // namespace
