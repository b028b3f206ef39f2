#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/headless.h"
#include "fakes/fakes.h"

namespace {

// The door must not draw a console where the caller is: on its standard I/O or a socket.
TEST(RunsHeadless, WhenTheCallerIsOnStandardIoOrASocket) {
  const std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/DOOR.CFG", "DOOR.SYS\r\nBoard\r\nRobin\r\nTidewell\r\nFD.LOG\r\n");
  WriteFileBytes(dir + "/D32.CFG", dir + "/DOOR32.SYS\r\nBoard\r\nRobin\r\nTidewell\r\nFD.LOG\r\n");
  WriteFileBytes(dir + "/door32.sys", "2\r\n5\r\n0\r\nBBS\r\n1\r\nJo\r\njo\r\n10\r\n60\r\n1\r\n1\r\n");
  WriteFileBytes(dir + "/L32.CFG", dir + "/LOCAL32.SYS\r\nBoard\r\nRobin\r\nTidewell\r\nFD.LOG\r\n");
  WriteFileBytes(dir + "/local32.sys", "0\r\n0\r\n0\r\nBBS\r\n1\r\nJo\r\njo\r\n10\r\n60\r\n1\r\n1\r\n");
  WriteFileBytes(dir + "/not-a-terminal", "");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* door_com2;  // DOOR_COM2, or null
    bool headless;
  } cases[] = {
      {"a COM port", {dir + "/DOOR.CFG"}, nullptr, false},
      {"STDIO", {dir + "/DOOR.CFG", "STDIO"}, nullptr, true},
      {"SOCKET=", {dir + "/DOOR.CFG", "socket=5"}, nullptr, true},
      {"CONNECT=", {dir + "/DOOR.CFG", "CONNECT=2323"}, nullptr, true},
      {"DOOR_COM2=stdio", {dir + "/DOOR.CFG"}, "stdio", true},
      {"DOOR_COM2 names a device", {dir + "/DOOR.CFG"}, "/nonexistent/tty", false},
      {"DOOR32.SYS telnet socket", {dir + "/D32.CFG"}, nullptr, true},
      {"DOOR32.SYS local", {dir + "/L32.CFG", "DOOR32"}, nullptr, false},
      {"no configuration file", {dir + "/MISSING.CFG"}, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.door_com2) setenv("DOOR_COM2", c.door_com2, 1);
    EXPECT_EQ(RunsHeadless(c.args), c.headless);
    unsetenv("DOOR_COM2");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
