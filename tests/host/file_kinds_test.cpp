/*
 * Checks two helpers on real kernel objects: opening a path only if it is a regular file, and
 * telling whether two names or descriptors lead to the same object. Files, a FIFO, devices, a
 * pseudo-terminal and a socket pair stand in for what a caller may be handed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fakes/pty_peer.h"
#include "host/file_identity.h"
#include "host/regular_file.h"

namespace {

std::string ScratchDir() {
  // A writable array, since mkdtemp replaces the X's in place.
  char name[] = "/tmp/tidmrk-files-XXXXXX";
  return mkdtemp(name);
}

TEST(OpenRegularFile, OpensFilesAndRefusesWhatNeverEnds) {
  const std::string dir = ScratchDir();
  const std::string file = dir + "/DOOR.SYS", fifo = dir + "/fifo";
  std::ofstream(file) << "COM1:\r\n";
  // Nobody opens this FIFO for writing, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int fd = OpenRegularFile(file);
  ASSERT_GE(fd, 0);
  char byte = 0;
  EXPECT_EQ(read(fd, &byte, 1), 1);  // blocking again, and reads
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  close(fd);
  struct Case {
    std::string path;
    int error;
  } cases[] = {{fifo, EINVAL}, {"/dev/zero", EINVAL}, {dir, EISDIR}, {dir + "/missing", ENOENT}};
  for (const auto& c : cases) {
    // Cleared so that an error left by the previous case can't pass for this one's.
    errno = 0;
    EXPECT_EQ(OpenRegularFile(c.path), -1) << c.path;
    EXPECT_EQ(errno, c.error) << c.path;
  }
  unlink(fifo.c_str());
  unlink(file.c_str());
  rmdir(dir.c_str());
}

TEST(FileIdentity, ATerminalIsTheSameByAnyName) {
  PtyPeer pty;
  const int a = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(a, 0);
  const int b = dup(a);
  auto by_path = IdentityOfPath(pty.SlavePath());
  auto by_fd = IdentityOfDescriptor(b);
  auto other = IdentityOfPath("/dev/null");
  ASSERT_TRUE(by_path && by_fd && other);
  EXPECT_TRUE(SameObject(*by_path, *by_fd));
  EXPECT_FALSE(SameObject(*by_path, *other));
  close(a);
  close(b);
}

TEST(FileIdentity, SocketsMatchOnlyTheirOwnEnd) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // A duplicate descriptor shares the socket, while the pair's other end is a separate socket
  // though connected to it.
  const int copy = dup(pair[0]);
  EXPECT_TRUE(SameObject(*IdentityOfDescriptor(pair[0]), *IdentityOfDescriptor(copy)));
  EXPECT_FALSE(SameObject(*IdentityOfDescriptor(pair[0]), *IdentityOfDescriptor(pair[1])));
  EXPECT_FALSE(IdentityOfDescriptor(-1).has_value());
  close(pair[0]);
  close(pair[1]);
  close(copy);
}

}  // namespace
