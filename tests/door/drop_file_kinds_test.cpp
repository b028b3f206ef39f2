#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/door_start.h"
#include "door/remote_door.h"
#include "driver/serial.h"

namespace fs = std::filesystem;

namespace {

const std::string kData = TIDMRK_TEST_DATA;

// A fresh directory as the BBS leaves it: the drop file under the name the BBS gives it, and a
// configuration file whose line 1 names it as the sysop wrote it. Gives the configuration's path.
struct BbsDirectory {
  BbsDirectory(const std::string& fixture, const std::string& name_on_disk,
               const std::string& name_in_line_one)
      : dir(MakeTempDir()), line_one(dir + "/" + name_in_line_one) {
    WriteFileBytes(dir + "/" + name_on_disk, ReadFileBytes(kData + "/" + fixture));
    WriteFileBytes(dir + "/TIDMRK.CFG", line_one + "\r\nBoard\r\nRobin\r\nTidewell\r\nFD.LOG\r\n");
  }
  ~BbsDirectory() { fs::remove_all(dir); }
  std::string Config() const { return dir + "/TIDMRK.CFG"; }
  std::string dir, line_one;
};

// A local DOOR32.SYS call: found the DOS way whatever case the BBS wrote the name in, read in full
// and no port opened (no UART anywhere: an attempt would end the run with an error line).
TEST(DoorStart, Door32SysForALocalCall) {
  struct Case {
    const char* name;
    const char* on_disk;
    const char* in_line_one;
    std::vector<std::string> options;
  } cases[] = {
      {"line 1 in capitals, the file in small letters", "door32.sys", "DOOR32.SYS", {}},
      {"line 1 in small letters, as a Linux sysop writes it", "door32.sys", "door32.sys", {}},
      {"line 1 in small letters, the file in capitals", "DOOR32.SYS", "door32.sys", {}},
      {"the option wins over a DOOR.SYS line 1", "door.sys", "DOOR.SYS", {"door32"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BbsDirectory bbs("door32/local.sys", c.on_disk, c.in_line_one);
    RemoteDoor t;
    t.fake.clock.Set(21 * 3600 + 5 * 60 + 30);
    std::vector<std::string> args = {bbs.Config()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    DoorStart(t.door, args);

    const CallerRecord& caller = t.door.caller;
    EXPECT_EQ(caller.BbsType, "DOOR32");
    EXPECT_EQ(caller.DropFilePath, bbs.line_one);
    EXPECT_EQ(caller.CommType, 0);
    EXPECT_TRUE(caller.Local());
    EXPECT_FALSE(caller.RemoteLink);
    EXPECT_EQ(caller.PortNumber, 0);
    EXPECT_EQ(caller.BbsSoftware, "Harbour 1.2");
    EXPECT_EQ(caller.UserName, "Robin Tidewell");
    EXPECT_EQ(caller.SecurityLevel, 100);
    EXPECT_EQ(caller.NodeNumber, 3);
    EXPECT_EQ(caller.GraphicsMode, 1);
    EXPECT_EQ(caller.SysopFullName, "Robin Tidewell");
    EXPECT_EQ(caller.TimeAllowed, 45);
    EXPECT_EQ(caller.LogoffMinute, 21 * 60 + 5 + 45);
    EXPECT_EQ(caller.MinutesRemaining, 45);
    EXPECT_EQ(caller.EntryTime, "21:05");
    EXPECT_EQ(t.Row(1), "");
    std::string line;
    ASSERT_TRUE(t.door.settings.ConfigFile);
    ASSERT_TRUE(t.door.settings.ConfigFile->ReadLine(line));
    EXPECT_EQ(line, "FD.LOG");
  }
}

// Each kind is read by its own format: a file read by another would give another caller.
TEST(DoorStart, EachKindReadsItsOwnFormat) {
  struct Case {
    const char* fixture;
    const char* name;
    std::vector<std::string> options;
    const char* type;
    const char* user;
    int32_t baud;
    float port;
  } cases[] = {
      {"pcboard/pcb14.sys", "PCBOARD.SYS", {}, "PCB14", "JOHN SMITH", 19200, 1},
      {"pcboard/pcb12.sys", "PCBOARD.SYS", {"PCB121"}, "PCB121", "MARY JONES", 9600, 1},
      {"pcboard/pcb12.sys", "PCBOARD.SYS", {"PCB122"}, "PCB122", "MARY JONES", 9600, 2},
      {"door/local.sys", "DOOR.SYS", {}, "DOORSYS", "JOHN SMITH", 1, 0},
      {"callinfo/local-29.bbs", "CALLINFO.BBS", {}, "WILDCAT", "JANE", 1, 0},
      {"layouts/dorinfo-local-graphics3.def", "DORINFO1.DEF", {}, "RBBS", "LOU CALLER", 1, 0},
      {"door32/local.sys", "DOOR32.SYS", {}, "DOOR32", "Robin Tidewell", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const BbsDirectory bbs(c.fixture, c.name, c.name);
    RemoteDoor t;
    SimUart& com1 = t.bus.Add(1, 0x3F8);
    SimUart& com2 = t.bus.Add(2, 0x2F8);
    std::vector<std::string> args = {bbs.Config()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    DoorStart(t.door, args);

    EXPECT_EQ(t.door.caller.BbsType, c.type);
    EXPECT_EQ(t.door.caller.UserName, c.user);
    EXPECT_EQ(t.door.caller.BaudRate, c.baud);
    EXPECT_EQ(t.door.caller.PortNumber, c.port);
    // The port the file names is the one opened, and only for a remote call.
    EXPECT_EQ(com1.WriteCount(3) > 0, c.port == 1);
    EXPECT_EQ(com2.WriteCount(3) > 0, c.port == 2);
    EXPECT_EQ(t.Row(1), "");
  }
}

}  // namespace
