#include <gtest/gtest.h>

#include "door/door_start.h"
#include "door/remote_door.h"
#include "driver/serial.h"

namespace {

const std::string kData = TIDMRK_TEST_DATA "/door/";

// A fresh directory as the BBS leaves it: this DOOR.SYS and a configuration file that names it.
// Gives the configuration file's path.
std::string BbsDirectory(const std::string& door_sys) {
  const std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/DOOR.SYS", door_sys);
  WriteFileBytes(dir + "/TIDMRK.CFG", dir + "/DOOR.SYS\r\nBoard\r\nRobin\r\nTidewell\r\nFD.LOG\r\n");
  return dir + "/TIDMRK.CFG";
}

// A BBS start for a DOOR.SYS caller on COM1 at 2400: the command line's options reach the port.
TEST(DoorStart, RemoteCallOpensThePortAsTheOptionsSay) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    uint16_t uart_at;
    uint16_t divisor;
    int32_t rate;
  } cases[] = {
      {"the caller's rate", {}, 0x3F8, 48, 2400},
      {"locked rate", {"locked:38400"}, 0x3F8, 3, 38400},
      {"locked without a number", {"LOCKED:"}, 0x3F8, 48, 2400},
      {"IRQ and address", {"IRQ=5", "ADDR=&H2E8"}, 0x2E8, 48, 2400},
      {"everything at once", {"ADDR=&H2E8", "LOCKED:19200", "IRQ=7", "NETWORK"}, 0x2E8, 6, 19200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string config = BbsDirectory(ReadFileBytes(kData + "remote.sys"));
    RemoteDoor t;
    SimUart& uart = t.bus.Add(1, c.uart_at);
    std::vector<std::string> args = {config};
    args.insert(args.end(), c.options.begin(), c.options.end());
    DoorStart(t.door, args);

    EXPECT_EQ(t.door.caller.BbsType, "DOORSYS");
    EXPECT_EQ(t.door.caller.BaudRate, c.rate);
    EXPECT_EQ(uart.Divisor(), c.divisor);
    EXPECT_EQ(uart.ModemControl(), 0x0B);
    EXPECT_EQ(uart.PeerReceived(), "");  // nothing is sent before the program's first output
    EXPECT_EQ(t.door.caller.SysopFullName, "Robin Tidewell");
    std::string line;
    ASSERT_TRUE(t.door.settings.ConfigFile);
    ASSERT_TRUE(t.door.settings.ConfigFile->ReadLine(line));
    EXPECT_EQ(line, "FD.LOG");
  }
}

// PS2 switches to the PS/2 table before the reader runs, so COM3 is looked for at 3220h.
TEST(DoorStart, Ps2OptionMovesThePortTable) {
  std::string drop = ReadFileBytes(kData + "remote.sys");
  drop.replace(0, 5, "COM3:");
  const std::string config = BbsDirectory(drop);
  RemoteDoor t;
  SimUart& uart = t.bus.Add(3, 0x3220);
  DoorStart(t.door, {config, "ps2"});
  EXPECT_EQ(t.door.caller.PortNumber, 3);
  EXPECT_EQ(uart.Divisor(), 48);
}

}  // namespace
