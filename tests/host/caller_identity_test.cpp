// Whether the caller's link is something the door itself is attached to, decided by what things
// are (device and inode), whatever they are called.
#include "host/caller_identity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fakes/fakes.h"

namespace {

// A pseudo-terminal pair: the master, and the slave's name and an open descriptor of it.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master);
    unlockpt(master);
    name = ptsname(master);
    slave = open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~Pty() {
    close(slave);
    close(master);
  }
  int master = -1, slave = -1;
  std::string name;
};

TEST(LinkIdentities, TheSameObjectUnderAnyOfItsNames) {
  Pty line, other_line;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/file", "x");
  WriteFileBytes(dir + "/other", "x");
  const int file = open((dir + "/file").c_str(), O_RDONLY | O_CLOEXEC);
  std::filesystem::create_symlink(line.name, dir + "/modem");

  struct Case {
    const char* name;
    std::string link;
    int fd;  // what the door holds
    bool meets;
  } cases[] = {
      {"a pty by its path", line.name, line.slave, true},
      {"a pty by a symlink", dir + "/modem,telnet", line.slave, true},
      {"another pty", other_line.name, line.slave, false},
      {"a pty's descriptor", "fd:" + std::to_string(line.slave) + ",utf8", line.slave, true},
      {"the pty's master is not its line", "fd:" + std::to_string(line.master), line.slave, false},
      {"a socket by descriptor", "fd:" + std::to_string(pair[0]), pair[0], true},
      {"the socket's other end", "fd:" + std::to_string(pair[1]), pair[0], false},
      {"a file by path", dir + "/file", file, true},
      {"another file", dir + "/other", file, false},
      {"a connection the door makes", "tcp:127.0.0.1:23", pair[0], false},
      {"no such descriptor", "fd:987", pair[0], false},
      {"no descriptor number", "fd:x", pair[0], false},
      {"no such device", "/nonexistent/tty", pair[0], false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FileIdentity> held;
    if (auto identity = IdentityOfDescriptor(c.fd)) held.push_back(*identity);
    ASSERT_EQ(held.size(), 1U);
    EXPECT_EQ(AnyMeet(LinkIdentities(c.link), held), c.meets);
  }
  close(file);
  close(pair[0]);
  close(pair[1]);
  std::filesystem::remove_all(dir);
}

// The controlling terminal is one of the door's ends, and /dev/tty names it: run in a child that
// takes a fresh pty as its controlling terminal, with standard I/O elsewhere (/dev/null).
TEST(DoorsOwnEnds, HoldTheControllingTerminalThatDevTtyNames) {
  Pty line, other_line;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setsid();
    const int ctty = open(line.name.c_str(), O_RDWR);  // a session leader's first tty: its own
    const int null = open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2}) dup2(null, fd);
    int failures = 0;
    if (ctty < 0) failures |= 1;
    if (!AnyMeet(LinkIdentities("/dev/tty"), DoorsOwnEnds())) failures |= 2;
    if (!AnyMeet(LinkIdentities(line.name), DoorsOwnEnds())) failures |= 4;
    if (AnyMeet(LinkIdentities(other_line.name), DoorsOwnEnds())) failures |= 8;
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "bits: 1 no ctty, 2 /dev/tty missed, 4 its path missed, 8 another pty met";
}

// Serial devices with a UART behind them in sysfs; in the fixture /dev/null and /dev/zero stand
// for two ttyS lines, one of which has no UART.
TEST(SerialPortIdentities, OnlyLinesWithAUart) {
  const std::string dir = MakeTempDir();
  for (auto [name, type] : {std::pair{"ttyS0", "4"}, std::pair{"ttyS1", "0"}, std::pair{"ttyUSB0", "4"}}) {
    std::filesystem::create_directories(dir + "/sys/" + name);
    WriteFileBytes(dir + "/sys/" + name + "/type", std::string(type) + "\n");
  }
  std::filesystem::create_directories(dir + "/dev");
  std::filesystem::create_symlink("/dev/null", dir + "/dev/ttyS0");
  std::filesystem::create_symlink("/dev/zero", dir + "/dev/ttyS1");
  std::filesystem::create_symlink("/dev/full", dir + "/dev/ttyUSB0");
  const std::vector<FileIdentity> found = SerialPortIdentities(dir + "/sys", dir + "/dev");
  ASSERT_EQ(found.size(), 1U);
  EXPECT_TRUE(AnyMeet(found, LinkIdentities("/dev/null")));
  std::filesystem::remove_all(dir);
}

}  // namespace
