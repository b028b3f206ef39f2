#include "door/headless.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakes/fakes.h"

namespace {

std::string ConfigNaming(const std::string& drop_file) {
  return drop_file + "\r\nBoard\r\nRobin\r\nTidewell\r\nFD.LOG\r\n";
}

std::string Door32(int type, int handle) {
  return std::to_string(type) + "\r\n" + std::to_string(handle) +
         "\r\n0\r\nBBS\r\n1\r\nJo\r\njo\r\n10\r\n60\r\n1\r\n1\r\n";
}

// The door must not draw a console where the caller is: on its standard I/O or a socket.
TEST(RunsHeadless, WhenTheCallerIsOnStandardIoOrASocket) {
  const std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/DOOR.CFG", ConfigNaming("DOOR.SYS"));
  WriteFileBytes(dir + "/D32.CFG", ConfigNaming(dir + "/DOOR32.SYS"));
  WriteFileBytes(dir + "/door32.sys", Door32(2, 5));
  WriteFileBytes(dir + "/L32.CFG", ConfigNaming(dir + "/LOCAL32.SYS"));
  WriteFileBytes(dir + "/local32.sys", Door32(0, 0));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* door_com2;  // DOOR_COM2, or null
    bool headless;
  } cases[] = {
      // LOGINCONSOLE where a console is the answer: it must not hang on the terminal these tests
      // are run from (an ssh login's would give none).
      {"a COM port", {dir + "/DOOR.CFG", "LOGINCONSOLE"}, nullptr, false},
      {"STDIO", {dir + "/DOOR.CFG", "STDIO"}, nullptr, true},
      {"SOCKET=", {dir + "/DOOR.CFG", "socket=5"}, nullptr, true},
      {"CONNECT=", {dir + "/DOOR.CFG", "CONNECT=2323"}, nullptr, true},
      {"DOOR_COM2=stdio", {dir + "/DOOR.CFG"}, "stdio", true},
      {"DOOR_COM2=stdio,telnet", {dir + "/DOOR.CFG"}, "stdio,telnet", true},
      {"DOOR_COM2 is standard output by number", {dir + "/DOOR.CFG"}, "fd:1", true},
      {"DOOR_COM2 names a device", {dir + "/DOOR.CFG", "LOGINCONSOLE"}, "/nonexistent/tty", false},
      {"DOOR32.SYS telnet socket", {dir + "/D32.CFG"}, nullptr, true},
      {"DOOR32.SYS local", {dir + "/L32.CFG", "DOOR32"}, nullptr, false},
      {"no configuration file", {dir + "/MISSING.CFG", "LOGINCONSOLE"}, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.door_com2) setenv("DOOR_COM2", c.door_com2, 1);
    EXPECT_EQ(RunsHeadless(c.args), c.headless);
    unsetenv("DOOR_COM2");
  }
  std::filesystem::remove_all(dir);
}

constexpr int kOtherLineFd = 47;  // a descriptor of another terminal, above the test's own

// A door whose standard I/O and controlling terminal are a pty that this test holds the master
// of, as a BBS on a pty (or socat's pty host) runs it. Each case runs in a child of its own.
class DoorOnAPty : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    grantpt(master_);
    unlockpt(master_);
    slave_name_ = ptsname(master_);
    other_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(other_);
    unlockpt(other_);
    other_name_ = ptsname(other_);
    WriteFileBytes(dir_ + "/DOOR.CFG", ConfigNaming("DOOR.SYS"));
  }
  void TearDown() override {
    close(master_);
    close(other_);
    std::filesystem::remove_all(dir_);
  }

  // The choice a door started so would make: 'h' headless, 'c' a console; 'n' with a notice.
  // uid: the user the door runs as, when not this test's own (root only).
  std::string Choice(const std::vector<std::string>& args, const std::string& door_com1,
                     uid_t uid = getuid()) {
    int result[2];
    if (pipe(result) != 0) return "pipe";
    const pid_t child = fork();
    if (child == 0) {
      close(result[0]);
      close(master_);
      close(other_);
      setsid();
      const int line = open(slave_name_.c_str(), O_RDWR);  // the session's controlling terminal
      for (int fd : {0, 1, 2}) dup2(line, fd);
      const int other_line = open(other_name_.c_str(), O_RDWR | O_NOCTTY);
      if (other_line >= 0) dup2(other_line, kOtherLineFd);
      if (!door_com1.empty()) setenv("DOOR_COM1", door_com1.c_str(), 1);
      if (uid != getuid() && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(1);
      const ConsoleChoice choice = ChooseConsole(args);
      std::string text = choice.Headless ? "h" : "c";
      if (!choice.Notice.empty()) text += "n";
      if (write(result[1], text.data(), text.size()) < 0) _exit(1);
      _exit(0);
    }
    close(result[1]);
    char got[8] = {};
    const ssize_t n = read(result[0], got, sizeof got);
    close(result[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return n > 0 ? std::string(got, static_cast<size_t>(n)) : "none";
  }

  std::string dir_, slave_name_, other_name_;
  int master_ = -1, other_ = -1;
};

TEST_F(DoorOnAPty, TheCallersLinkIsTheDoorsOwnTerminalByAnyName) {
  const std::string door32 = dir_ + "/D32.CFG";
  WriteFileBytes(door32, ConfigNaming(dir_ + "/DOOR32.SYS"));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string door_com1;
    std::string door32_sys;  // "" for none
    const char* choice;
  } cases[] = {
      {"a COM port on another line", {dir_ + "/DOOR.CFG"}, other_name_, "", "c"},
      {"DOOR_COM1=/dev/tty", {dir_ + "/DOOR.CFG"}, "/dev/tty", "", "h"},
      {"DOOR_COM1 the pty's own name", {dir_ + "/DOOR.CFG"}, slave_name_ + ",telnet", "", "h"},
      {"DOOR_COM1=fd:0", {dir_ + "/DOOR.CFG"}, "fd:0", "", "h"},
      {"DOOR32.SYS serial handle 0", {door32}, "", Door32(1, 0), "h"},
      {"DOOR32.SYS serial handle 1", {door32}, "", Door32(1, 1), "h"},
      {"DOOR32.SYS serial handle of another line", {door32}, "", Door32(1, kOtherLineFd), "c"},
      {"LOCAL keeps its console", {dir_ + "/DOOR.CFG", "LOCAL"}, "/dev/tty", "", "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_ + "/door32.sys");
    if (!c.door32_sys.empty()) WriteFileBytes(dir_ + "/door32.sys", c.door32_sys);
    EXPECT_EQ(Choice(c.args, c.door_com1), c.choice);
  }
}

// With a TCP socket beside the pty's master, this test is what sshd or telnetd is to a login.
TEST_F(DoorOnAPty, ARemoteLoginsTerminalGetsNoConsoleUnlessAsked) {
  const int tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in loopback{};
  loopback.sin_family = AF_INET;
  loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(tcp, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback), 0);
  ASSERT_EQ(listen(tcp, 1), 0);
  EXPECT_EQ(Choice({dir_ + "/DOOR.CFG"}, other_name_), "hn");
  EXPECT_EQ(Choice({dir_ + "/DOOR.CFG", "loginconsole"}, other_name_), "c");
  EXPECT_EQ(Choice({dir_ + "/DOOR.CFG", "LOCAL"}, ""), "c");
  // Still none where the caller is on the terminal itself, whatever the option says.
  EXPECT_EQ(Choice({dir_ + "/DOOR.CFG", "LOGINCONSOLE"}, "/dev/tty"), "h");
  close(tcp);
}

// A door of another user than the master's holder (sshd is root's) cannot see who holds it: that
// is no console either, and the notice says it could not be found out.
TEST_F(DoorOnAPty, AMasterHolderThatCannotBeSeenGivesNoConsole) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to run the door as another user";
  constexpr uid_t kNobody = 65534;
  EXPECT_EQ(Choice({dir_ + "/DOOR.CFG"}, other_name_), "c") << "as root it sees this test holds no socket";
  EXPECT_EQ(Choice({dir_ + "/DOOR.CFG"}, other_name_, kNobody), "hn");
  EXPECT_EQ(Choice({dir_ + "/DOOR.CFG", "LOGINCONSOLE"}, other_name_, kNobody), "c");
}

}  // namespace
