// A call that cannot start tells the sysop in the system log as well as on the screen.
#include <gtest/gtest.h>

#include "door/door_start.h"
#include "door/remote_door.h"

namespace {

const std::string kData = TIDMRK_TEST_DATA "/door/";

// The system log's lines after a start that had to end.
std::vector<std::pair<LogPriority, std::string>> LogOfFailedStart(RemoteDoor& t, const std::vector<std::string>& args) {
  EXPECT_TRUE(EndsTheProgram([&] { DoorStart(t.door, args); }));
  return t.fake.system.log;
}

TEST(StartLog, EachStartFailureIsLoggedWithTheNode) {
  const std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/NODROP.CFG", dir + "/DOOR.SYS\r\nBoard\r\nRobin\r\nTidewell\r\nFD.LOG\r\n");
  WriteFileBytes(dir + "/NOPORT.CFG", dir + "/NOPORT.SYS\r\nBoard\r\nRobin\r\nTidewell\r\nFD.LOG\r\n");
  WriteFileBytes(dir + "/NOPORT.SYS", ReadFileBytes(kData + "remote.sys"));
  std::string upper_dir = dir;
  for (char& c : upper_dir) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {"no configuration file named", {}, "node ?: No configuration file given!"},
      {"configuration file missing", {dir + "/none.cfg"}, "node ?: Configuration file ( " + upper_dir + "/NONE.CFG ) not found!"},
      {"drop file missing", {dir + "/NODROP.CFG"}, "node ?: Could not find ( " + dir + "/DOOR.SYS )!"},
      // No UART answers at COM1: the drop file was read, so its node is known.
      {"port will not open", {dir + "/NOPORT.CFG"}, "opening comm port"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteDoor t;
    const auto log = LogOfFailedStart(t, c.args);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].first, LogPriority::kError);
    if (std::string(c.name) == "port will not open") {
      ASSERT_GT(t.door.caller.NodeNumber, 0);
      const std::string node = "node " + std::to_string(static_cast<int>(t.door.caller.NodeNumber)) + ": ";
      EXPECT_EQ(log[0].second, node + "Error -9 opening comm port");
    } else {
      EXPECT_EQ(log[0].second, c.line);
    }
  }
}

}  // namespace
