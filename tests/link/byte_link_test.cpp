// The caller's links under the register model: sockets and pipes at their edges.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "link/link_restore.h"
#include "link/link_uart_bus.h"
#include "link/stream_link.h"
#include "link/uart.h"
#include "link/uart_8250.h"

namespace {

struct SocketPair {
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0); }
  ~SocketPair() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
  int fd[2] = {-1, -1};
};

struct Pipes {  // the door reads `in[0]`, writes `out[1]`; the test plays the other ends
  Pipes() {
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  }
  ~Pipes() {
    for (int f : {in[1], out[0]})
      if (f >= 0) close(f);
  }
  int in[2] = {-1, -1}, out[2] = {-1, -1};
};

std::string ReadSome(ByteLink& link) {
  uint8_t buffer[256];
  const int n = link.Read(buffer, sizeof buffer);
  return n > 0 ? std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(n)) : "";
}

int WriteText(ByteLink& link, const std::string& text) {
  return link.Write(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
}

bool Blocking(int fd) { return (fcntl(fd, F_GETFL) & O_NONBLOCK) == 0; }

TEST(StreamLink, SocketEdges) {
  SocketPair s;
  StreamLink link(s.fd[0], s.fd[0], FdOwnership::kOpened);
  uint8_t buffer[16];
  EXPECT_EQ(link.Read(buffer, sizeof buffer), 0) << "nothing waiting: no block, no hang-up";
  ASSERT_EQ(write(s.fd[1], "key", 3), 3);
  EXPECT_EQ(ReadSome(link), "key");
  EXPECT_EQ(WriteText(link, "screen"), 6);
  char got[8] = {};
  EXPECT_EQ(read(s.fd[1], got, sizeof got), 6);

  // A peer that stops reading: the link takes what fits, then nothing, never blocking.
  const std::string block(65536, 'x');
  int taken = 0, rounds = 0;
  for (int n; (n = WriteText(link, block)) > 0 && rounds < 1000; ++rounds) taken += n;
  EXPECT_GT(taken, 0);
  EXPECT_EQ(WriteText(link, block), 0) << "full: no room now, not a hang-up";

  close(s.fd[1]);
  s.fd[1] = -1;
  EXPECT_EQ(link.Read(buffer, sizeof buffer), ByteLink::kHungUp) << "end of file";
  EXPECT_EQ(WriteText(link, "more"), ByteLink::kHungUp) << "a broken pipe, and no SIGPIPE";
  s.fd[0] = -1;  // the link closes its own descriptor
}

TEST(StreamLink, AResetIsAHangUp) {
  SocketPair s;
  StreamLink link(s.fd[0], s.fd[0], FdOwnership::kOpened);
  ASSERT_EQ(WriteText(link, "unread"), 6);
  // The peer closes with unread bytes waiting: Unix sockets report the reset as ECONNRESET.
  close(s.fd[1]);
  s.fd[1] = -1;
  uint8_t buffer[16];
  EXPECT_EQ(link.Read(buffer, sizeof buffer), ByteLink::kHungUp);
  s.fd[0] = -1;
}

TEST(StreamLink, PipePairEdges) {
  // A pipe has no send() without SIGPIPE: the door ignores the signal, as this test does.
  auto* old = std::signal(SIGPIPE, SIG_IGN);
  Pipes p;
  StreamLink link(p.in[0], p.out[1], FdOwnership::kOpened);
  EXPECT_EQ(link.InputFd(), p.in[0]);
  EXPECT_EQ(link.OutputFd(), p.out[1]);
  ASSERT_EQ(write(p.in[1], "ab", 2), 2);
  EXPECT_EQ(ReadSome(link), "ab");
  EXPECT_EQ(WriteText(link, "cd"), 2);
  char got[4] = {};
  EXPECT_EQ(read(p.out[0], got, sizeof got), 2);
  close(p.out[0]);
  p.out[0] = -1;
  EXPECT_EQ(WriteText(link, "ef"), ByteLink::kHungUp) << "the reader of the output is gone";
  close(p.in[1]);
  p.in[1] = -1;
  uint8_t buffer[4];
  EXPECT_EQ(link.Read(buffer, sizeof buffer), ByteLink::kHungUp) << "the writer of the input is gone";
  std::signal(SIGPIPE, old);
}

// What the door changed on a descriptor it shares with the BBS is put back, and only a descriptor
// of its own is closed.
TEST(StreamLink, SharedDescriptorsComeBackAsFound) {
  struct Case {
    const char* name;
    FdOwnership ownership;
    bool stays_open;
  };
  const Case cases[] = {{"inherited", FdOwnership::kInherited, false},
                        {"borrowed", FdOwnership::kBorrowed, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SocketPair s;
    const int bbs_copy = dup(s.fd[0]);
    ASSERT_TRUE(Blocking(bbs_copy));
    {
      StreamLink link(s.fd[0], s.fd[0], c.ownership);
      EXPECT_FALSE(Blocking(bbs_copy)) << "the flags live in the shared open file";
      uint8_t buffer[4];
      EXPECT_EQ(link.Read(buffer, sizeof buffer), 0);
    }
    EXPECT_TRUE(Blocking(bbs_copy)) << "put back at the end";
    EXPECT_EQ(fcntl(s.fd[0], F_GETFD) >= 0, c.stays_open);
    if (!c.stays_open) s.fd[0] = -1;
    // The connection itself is untouched: the BBS goes on talking over its copy.
    ASSERT_EQ(write(bbs_copy, "back", 4), 4);
    char got[8] = {};
    EXPECT_EQ(read(s.fd[1], got, sizeof got), 4);
    close(bbs_copy);
  }
}

// A loopback TCP connection: fd[0] the accepted end (the door's), fd[1] the client's.
struct TcpPair {
  TcpPair() {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listener, 1), 0);
    EXPECT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    fd[1] = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(connect(fd[1], reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    fd[0] = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
  }
  ~TcpPair() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
  int fd[2] = {-1, -1};
};

int NoDelay(int fd) {
  int value = -1;
  socklen_t length = sizeof value;
  EXPECT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length), 0);
  return value != 0 ? 1 : 0;
}

void SetNoDelay(int fd, int value) {
  ASSERT_EQ(setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value), 0);
}

// Every TCP link sends at once; a socket the BBS shares gets its setting back at the end, by the
// destructor and by the fatal-signal path alike, and one that had it on already keeps it on.
TEST(StreamLink, TcpLinksSendAtOnceAndSharedOnesGetTheirSettingBack) {
  struct Case {
    const char* name;
    FdOwnership ownership;
    int found;
    bool emergency;
  };
  const Case cases[] = {
      {"inherited", FdOwnership::kInherited, 0, false},
      {"borrowed", FdOwnership::kBorrowed, 0, false},
      {"inherited, put back on a fatal signal", FdOwnership::kInherited, 0, true},
      {"inherited, already on", FdOwnership::kInherited, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TcpPair tcp;
    SetNoDelay(tcp.fd[0], c.found);
    const int bbs_copy = dup(tcp.fd[0]);
    {
      StreamLink link(tcp.fd[0], tcp.fd[0], c.ownership);
      EXPECT_EQ(NoDelay(bbs_copy), 1);
      if (c.emergency) {
        link_restore::EmergencyRestore();
        EXPECT_EQ(NoDelay(bbs_copy), c.found);
        EXPECT_TRUE(Blocking(bbs_copy));
      }
    }
    if (c.ownership != FdOwnership::kBorrowed) tcp.fd[0] = -1;
    EXPECT_EQ(NoDelay(bbs_copy), c.found);
    close(bbs_copy);
  }
  TcpPair opened;
  const int fd = opened.fd[0];
  opened.fd[0] = -1;
  StreamLink link(fd, fd, FdOwnership::kOpened);
  EXPECT_EQ(NoDelay(fd), 1);
}

// The register model over a socket: carrier while the peer is there, lost at its end of file.
TEST(Uart8250OnALink, CarrierFollowsThePeer) {
  SocketPair s;
  Uart8250 uart(std::make_unique<StreamLink>(s.fd[0], s.fd[0], FdOwnership::kOpened));
  using namespace uart_bit;
  EXPECT_NE(uart.Read(uart_reg::kModemStatus) & kMsrDcd, 0);
  uart.Flush();
  ASSERT_EQ(write(s.fd[1], "k", 1), 1);
  uart.PollReady(true, false);  // as the service thread's poll reports it
  EXPECT_NE(uart.Read(uart_reg::kLineStatus) & kLsrDataReady, 0);
  EXPECT_EQ(uart.Read(uart_reg::kData), 'k');
  uart.Flush();
  close(s.fd[1]);
  s.fd[1] = -1;
  uart.PollReady(true, false);
  const uint8_t msr = uart.Read(uart_reg::kModemStatus);
  EXPECT_EQ(msr & kMsrDcd, 0);
  EXPECT_NE(msr & kMsrDeltaDcd, 0);
  EXPECT_TRUE(uart.HungUp());
  s.fd[0] = -1;
}

TEST(MakeLink, NamesOfLinks) {
  std::string error;
  EXPECT_EQ(MakeLink("fd:999", error), nullptr);
  EXPECT_NE(error.find("999"), std::string::npos);
  EXPECT_EQ(MakeLink("fd:x", error), nullptr);
  EXPECT_EQ(MakeLink("/nonexistent/tty", error), nullptr);
  {
    // A port bound but not listening refuses every connection, whatever else runs here.
    const int bound = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(bound, reinterpret_cast<sockaddr*>(&address), &length), 0);
    EXPECT_EQ(MakeLink("tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port)), error), nullptr)
        << "nobody listens there";
    close(bound);
  }
  EXPECT_FALSE(error.empty());
  SocketPair s;
  auto link = MakeLink("fd:" + std::to_string(s.fd[0]) + ",telnet", error);
  ASSERT_NE(link, nullptr) << error;
  EXPECT_EQ(link->InputFd(), s.fd[0]);
  link.reset();
  s.fd[0] = -1;  // an inherited descriptor: the door's copy is closed at the end
}

// ",charmode" makes a telnet link ask for character mode before the door says anything; without
// it, or without telnet, nothing is sent first.
TEST(MakeLink, TelnetCharacterModeIsOfferedFirstWhenAsked) {
  const std::string offer = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03";
  for (auto [layers, first] : {std::pair{",telnet,charmode", offer},
                               {",charmode,telnet", offer},
                               {",telnet", std::string()},
                               {",charmode", std::string()}}) {
    SCOPED_TRACE(layers);
    SocketPair s;
    std::string error;
    auto link = MakeLink("fd:" + std::to_string(s.fd[0]) + layers, error);
    ASSERT_NE(link, nullptr) << error;
    EXPECT_EQ(WriteText(*link, "hi"), 2);
    char got[64] = {};
    const ssize_t n = read(s.fd[1], got, sizeof got);
    EXPECT_EQ(std::string(got, static_cast<size_t>(std::max<ssize_t>(n, 0))), first + "hi");
    link.reset();
    s.fd[0] = -1;
  }
}

}  // namespace
