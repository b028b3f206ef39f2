// Whether a pseudo-terminal serves a network login: who holds its master, and whether that
// process holds a network connection.
#include "host/remote_login.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fakes/fakes.h"

namespace {

// Builds an identity by hand, so no such device need exist on the machine. The device number and
// the mode's file type are what the tests vary.
FileIdentity CharDevice(unsigned major_number, unsigned minor_number) {
  return FileIdentity{0, 0, makedev(major_number, minor_number), S_IFCHR | 0620};
}

// Slave majors start at 136 and each adds 256 numbers, so major 137 with minor 2 is 256 + 2 = 258.
// Minor 300 must not be cut to eight bits. The last case has the right device number but the mode
// of a regular file, and is refused.
TEST(PtsNumber, OnlyPseudoTerminalSlaves) {
  struct Case {
    const char* name;
    FileIdentity device;
    int number;
  } cases[] = {
      {"pts 5", CharDevice(136, 5), 5},
      {"a wide minor", CharDevice(136, 300), 300},
      {"the second slave major", CharDevice(137, 2), 258},
      {"ttyS0", CharDevice(4, 64), -1},
      {"a virtual console", CharDevice(4, 1), -1},
      {"/dev/ptmx itself", CharDevice(5, 2), -1},
      {"past the slave majors", CharDevice(144, 0), -1},
      {"a file with that number", FileIdentity{0, 0, makedev(136, 5), S_IFREG | 0644}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PtsNumber(c.device), c.number);
  }
}

// A /proc of a few processes: each may hold a ptmx descriptor for some pts number and sockets,
// some of them TCP (listed in its net/tcp6) and some not.
class FakeProc {
 public:
  FakeProc() : root_(MakeTempDir()) {}
  ~FakeProc() { std::filesystem::remove_all(root_); }
  const std::string& Root() const { return root_; }

  // Lays out one process. A negative tty_index means it holds no master. The row for tcp_inode is
  // written whether or not sockets contains that inode, so a case can show a connection in the
  // table that the process itself doesn't hold.
  void Process(int pid, int tty_index, const std::vector<unsigned long>& sockets, unsigned long tcp_inode) {
    const std::string dir = root_ + "/" + std::to_string(pid);
    std::filesystem::create_directories(dir + "/fd");
    std::filesystem::create_directories(dir + "/fdinfo");
    std::filesystem::create_directories(dir + "/net");
    std::filesystem::create_symlink("/dev/null", dir + "/fd/0");
    if (tty_index >= 0) {
      // The link reads the same for every pseudo-terminal master; the tty-index line in fdinfo
      // tells which terminal it belongs to.
      std::filesystem::create_symlink("/dev/ptmx", dir + "/fd/5");
      WriteFileBytes(dir + "/fdinfo/5", "pos:\t0\nflags:\t0100002\nmnt_id:\t25\ntty-index:\t" +
                                            std::to_string(tty_index) + "\n");
    }
    // Sockets are numbered from 6, clear of descriptors 0 and 5 above.
    int fd = 6;
    for (unsigned long inode : sockets)
      std::filesystem::create_symlink("socket:[" + std::to_string(inode) + "]",
                                      dir + "/fd/" + std::to_string(fd++));
    const std::string heading =
        "  sl  local_address                         remote_address                        st tx_queue "
        "rx_queue tr "
        "tm->when retrnsmt   uid  timeout inode\n";
    // The IPv4 table has its heading and no rows, so the connection can be found only by looking
    // in tcp6 too.
    WriteFileBytes(dir + "/net/tcp", heading);
    WriteFileBytes(dir + "/net/tcp6", heading +
                                          "   0: 00000000000000000000000001000000:0017 "
                                          "00000000000000000000000001000000:C350 01 00000000:00000000 "
                                          "00:00000000 00000000     0        0 " +
                                          std::to_string(tcp_inode) + " 1 0000000000000000 20 4 30 10 -1\n");
  }
  // A process directory without fd or fdinfo, so nothing can be learned about what it holds.
  void Hidden(int pid) { std::filesystem::create_directories(root_ + "/" + std::to_string(pid)); }

 private:
  std::string root_;
};

TEST(WhoIsAtTheOtherSide, TheMastersHolderDecides) {
  const FileIdentity pts7 = CharDevice(136, 7);
  struct Case {
    const char* name;
    void (*build)(FakeProc&);
    TerminalSide side;
  } cases[] = {
      {"a terminal server with the caller's TCP connection",
       [](FakeProc& p) { p.Process(100, 7, {4242}, 4242); }, TerminalSide::kNetwork},
      {"a multiplexer with only Unix sockets",
       [](FakeProc& p) {
         // Inodes 17 and 18 are not in the TCP table, whose one row names 4242, so these sockets
         // don't count as network connections.
         p.Process(100, 7, {17, 18}, 4242);
       },
       TerminalSide::kLocal},
      {"a network process holding another terminal",
       [](FakeProc& p) {
         // Process 100 has the connection but holds terminal 8, and process 101 holds terminal 7
         // without one. The two facts must meet in the same process to count.
         p.Process(100, 8, {4242}, 4242);
         p.Process(101, 7, {}, 0);
       },
       TerminalSide::kLocal},
      {"two holders, one with a connection",
       [](FakeProc& p) {
         p.Process(100, 7, {}, 4242);
         // One holder with a connection is enough, even when another holder has none.
         p.Process(101, 7, {4242}, 4242);
       },
       TerminalSide::kNetwork},
      {"the holder cannot be seen",
       [](FakeProc& p) {
         // No visible process holds terminal 7 and process 1 can't be looked into, so the answer
         // is unknown rather than local.
         p.Hidden(1);
         p.Process(100, 8, {}, 0);
       },
       TerminalSide::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tree for each case, removed at the end of the turn, so processes from one case can't
    // answer for the next.
    FakeProc proc;
    c.build(proc);
    EXPECT_EQ(WhoIsAtTheOtherSide(pts7, proc.Root()), c.side);
  }
  FakeProc empty;
  EXPECT_EQ(WhoIsAtTheOtherSide(CharDevice(4, 64), empty.Root()), TerminalSide::kLocal) << "a serial line";
  // Without a readable /proc a pseudo-terminal is unknown, whereas the serial line above is local
  // even with no processes listed.
  EXPECT_EQ(WhoIsAtTheOtherSide(pts7, "/nonexistent/proc"), TerminalSide::kUnknown);
}

// On the real /proc: this test holds a pty's master; with a TCP socket beside it, the pty counts
// as a network login's.
TEST(WhoIsAtTheOtherSide, ThisProcessAsTheMastersHolder) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  // The slave can't be opened until the master has been unlocked.
  grantpt(master);
  unlockpt(master);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  auto terminal = IdentityOfDescriptor(slave);
  ASSERT_TRUE(terminal);
  // Asked before the TCP socket exists, so the change of answer below can come only from that
  // socket. This relies on the test process holding no other TCP socket.
  EXPECT_EQ(WhoIsAtTheOtherSide(*terminal), TerminalSide::kLocal);

  const int tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in loopback{};
  loopback.sin_family = AF_INET;
  loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is left at zero, so the kernel picks a free one and parallel runs don't collide.
  ASSERT_EQ(bind(tcp, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback), 0);
  // Listening puts the socket into the kernel's TCP table, where its inode can be matched; no peer
  // has to connect.
  ASSERT_EQ(listen(tcp, 1), 0);
  EXPECT_EQ(WhoIsAtTheOtherSide(*terminal), TerminalSide::kNetwork);
  close(tcp);
  close(slave);
  close(master);
}

}  // namespace
