#include "host/system_log.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/console.h"

namespace {

TEST(SystemLog, ControlBytesCannotPoseAsAnotherLine) {
  EXPECT_EQ(SystemLogText("node 3: call of JO\nnode 4: forged"), "node 3: call of JO?node 4: forged");
  EXPECT_EQ(SystemLogText(std::string("a\rb\x1b[2Jc\x7f\0d", 11)), "a?b?[2Jc??d");
  EXPECT_EQ(SystemLogText("Å ordinary text ü"), "Å ordinary text ü");
}

// Runs `step` with standard error moved onto `fd`, and gives back what it wrote there.
std::string WithStderrOn(int fd, int read_end, const std::function<void()>& step) {
  const int saved = dup(STDERR_FILENO);
  dup2(fd, STDERR_FILENO);
  step();
  dup2(saved, STDERR_FILENO);
  close(saved);
  char buffer[256];
  const ssize_t n = read(read_end, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

// Standard error is the caller's only when it is one of the caller's link objects, whatever kind
// of object it is: a socket the caller is not on is the sysop's (a BBS's log socket).
TEST(SysopStderr, DecidesByWhatTheObjectsAre) {
  int caller[2], log[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, caller), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, log), 0);
  fcntl(caller[1], F_SETFL, O_NONBLOCK);
  fcntl(log[1], F_SETFL, O_NONBLOCK);
  const std::string caller_link = "fd:" + std::to_string(caller[0]);
  struct Case {
    const char* name;
    int stderr_fd, read_end;
    std::vector<std::string> links;
    bool callers;
  } cases[] = {
      {"standard error is the caller's socket", caller[0], caller[1], {caller_link}, true},
      {"the same socket under telnet", caller[0], caller[1], {caller_link + ",telnet"}, true},
      {"another socket", log[0], log[1], {caller_link}, false},
      {"no link named", log[0], log[1], {}, false},
      {"a connection the door makes", log[0], log[1], {"tcp:127.0.0.1:23"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string said = WithStderrOn(c.stderr_fd, c.read_end, [&] {
      const SysopStderr sysop_stderr(c.links);
      EXPECT_EQ(sysop_stderr.IsTheCallers(), c.callers);
      sysop_stderr.Say("Could not find ( DOOR.SYS )!");
    });
    EXPECT_EQ(said, c.callers ? "" : "tidmrk: Could not find ( DOOR.SYS )!\n");
  }
  for (int fd : {caller[0], caller[1], log[0], log[1]}) close(fd);
}

// "stdio": standard error that is standard output (2>&1 onto the caller's socket) is the
// caller's; a log file beside it is not.
TEST(SysopStderr, StandardIoLinkCoversStandardOutput) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const int saved_out = dup(STDOUT_FILENO), saved_err = dup(STDERR_FILENO);
  dup2(pair[0], STDOUT_FILENO);
  dup2(pair[0], STDERR_FILENO);
  const bool same = SysopStderr({"stdio"}).IsTheCallers();
  char path[] = "/tmp/tidmrk-stderr-XXXXXX";
  const int file = mkstemp(path);
  dup2(file, STDERR_FILENO);
  const bool file_is_callers = SysopStderr({"stdio"}).IsTheCallers();
  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  for (int fd : {saved_out, saved_err, pair[0], pair[1], file}) close(fd);
  unlink(path);
  EXPECT_TRUE(same);
  EXPECT_FALSE(file_is_callers);
}

}  // namespace
