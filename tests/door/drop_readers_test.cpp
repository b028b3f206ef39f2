#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "door/drop_readers.h"
#include "door/remote_door.h"
#include "driver/serial.h"
#include "host/program_end.h"

namespace {

const std::string kData = TIDMRK_TEST_DATA "/door/";

// A remote DOOR.SYS call: the format fills the caller, the shared steps open the port and set
// the times and the sysop's full name.
TEST(ReadDoorSys, RemoteCallOpensThePortAndSetsTheTimes) {
  RemoteDoor t;
  SimUart& uart = t.bus.Add(1, 0x3F8);
  t.fake.clock.Set(22 * 3600 + 15 * 60 + 42);
  t.door.caller.DropFilePath = kData + "remote.sys";
  t.door.caller.SysopFirstName = "Robin";
  t.door.caller.SysopLastName = "Tidewell";
  t.door.out.LocalQuiet = 1;
  ReadDoorSys(t.door, "", "");

  const CallerRecord& c = t.door.caller;
  EXPECT_EQ(c.UserName, "JOHN SMITH");
  EXPECT_EQ(c.BaudRate, 2400);
  EXPECT_EQ(c.PortNumber, 1);
  EXPECT_EQ(c.DataBits, 8);
  EXPECT_EQ(c.SysopFullName, "Robin Tidewell");
  EXPECT_EQ(c.TimeAllowed, 60);
  EXPECT_EQ(c.LogoffMinute, 22 * 60 + 15 + 60);
  EXPECT_EQ(c.MinutesRemaining, 60);
  EXPECT_EQ(c.EntryTime, "22:15");
  EXPECT_EQ(t.door.out.LocalQuiet, 0);
  EXPECT_EQ(t.door.out.ForeColour, 7);
  EXPECT_EQ(uart.Divisor(), 48);
  EXPECT_EQ(uart.LineControl(), 0x03);
  EXPECT_EQ(t.Row(1), "");
}

TEST(ReadDoorSys, SevenBitLineOpensSevenEvenOnThePortTheFileNames) {
  RemoteDoor t;
  SimUart& com2 = t.bus.Add(2, 0x2F8);
  t.door.caller.DropFilePath = kData + "seven-bit-com2.sys";
  ReadDoorSys(t.door, "", "");
  EXPECT_EQ(t.door.caller.PortNumber, 2);
  EXPECT_EQ(com2.LineControl(), 0x1A);
}

// A local DOOR.SYS opens no port: with no UART anywhere, an attempt would end the run.
TEST(ReadDoorSys, LocalCallOpensNoPort) {
  RemoteDoor t;
  t.door.caller.DropFilePath = kData + "local.sys";
  ReadDoorSys(t.door, "IRQ=5", "ADDR=&H2E8");
  EXPECT_EQ(t.door.caller.BaudRate, 1);
  EXPECT_EQ(t.door.caller.PortNumber, 0);
  EXPECT_EQ(t.Row(1), "");
  int address = 0, irq = 0, err = 0;
  ComGetPortAddress(t.driver, 1, address, irq, err);
  EXPECT_EQ(irq, 4);
}

TEST(ReadDoorSys, TokensReachThePortOpening) {
  RemoteDoor t;
  SimUart& moved = t.bus.Add(1, 0x2E8);
  t.door.caller.DropFilePath = kData + "remote.sys";
  ReadDoorSys(t.door, "IRQ=5", "ADDR=&H2E8");
  EXPECT_EQ(moved.Divisor(), 48);
}

// Every reader takes the same way out when its file is not there, and sends nothing to the line.
TEST(DropFileReaders, MissingFileEndsWithTheCouldNotFindLine) {
  using Reader = void (*)(Door&, const std::string&, const std::string&);
  const std::pair<const char*, Reader> readers[] = {
      {"PCBOARD.SYS 14", ReadPcboard14}, {"PCBOARD.SYS 12", ReadPcboard12}, {"DOOR.SYS", ReadDoorSys},
      {"CALLINFO.BBS", ReadCallinfo},    {"DORINFO", ReadDorinfo},
  };
  const std::string dir = MakeTempDir();
  const std::string paths[] = {dir + "/DOOR.SYS", dir + "/missing/dir/DOOR.SYS", dir, ""};
  for (const auto& [name, reader] : readers) {
    for (const std::string& path : paths) {
      SCOPED_TRACE(std::string(name) + " " + path);
      RemoteDoor t;
      SimUart& uart = t.bus.Add(1, 0x3F8);
      t.door.caller.DropFilePath = path;
      t.door.caller.PortNumber = 1;
      t.door.caller.BaudRate = 2400;
      EXPECT_THROW(reader(t.door, "", ""), ProgramEnd);
      EXPECT_EQ(t.Row(1), "Could not find ( " + path + " )!");
      EXPECT_EQ(t.Attr(1, 1), 0x0C);
      EXPECT_EQ(uart.PeerReceived(), "");
      EXPECT_EQ(uart.WriteCount(3), 0);  // the UART was never programmed
    }
  }
}

// A FIFO would block the start-up, /dev/zero would never end: they are no files, so the call ends
// as for a missing one. A file far past any drop file's size ends it with a line that says so.
TEST(DropFileReaders, NonFilesAndHugeFilesEndTheCallAtOnce) {
  const std::string dir = MakeTempDir();
  const std::string fifo = dir + "/DOOR.SYS", huge = dir + "/HUGE.SYS";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WriteFileBytes(huge, "COM0:\r\n");
  std::filesystem::resize_file(huge, 2ull << 30);
  const std::pair<std::string, std::string> cases[] = {
      {fifo, "Could not find ( " + fifo + " )!"},
      {"/dev/zero", "Could not find ( /dev/zero )!"},
      {huge, "Drop file ( " + huge + " ) is larger than 1 MB!"},
  };
  for (const auto& [path, line] : cases) {
    SCOPED_TRACE(path);
    RemoteDoor t;
    t.door.caller.DropFilePath = path;
    EXPECT_THROW(ReadDoorSys(t.door, "", ""), ProgramEnd);
    EXPECT_EQ(t.Row(1), line);
    EXPECT_EQ(t.Attr(1, 1), 0x0C);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
