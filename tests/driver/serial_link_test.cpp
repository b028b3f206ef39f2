// The driver on links that are no tty: an inherited socket and a pipe pair, with the background
// service thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

#include "driver/background_fixture.h"
#include "driver/driver.h"
#include "driver/serial.h"
#include "fakes/fakes.h"
#include "host/waiter_linux.h"
#include "link/link_uart_bus.h"

namespace {

using Clock = std::chrono::steady_clock;

class SerialLinkTest : public BackgroundSerialTest {
 protected:
  std::string PeerRead(int fd, size_t want) {
    std::string got;
    const auto until = Clock::now() + std::chrono::seconds(3);
    char buffer[4096];
    while (got.size() < want && Clock::now() < until) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<size_t>(n));
      if (n == 0) break;
    }
    return got;
  }
};

TEST_F(SerialLinkTest, AnInheritedSocketCarriesBothWaysUntilThePeerHangsUp) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s), 0);
  const int bbs_copy = dup(s[0]);
  {
    LinkUartBus bus{[](const std::string&) { return std::nullopt; }, "/nonexistent"};
    Driver d{video, system, bus, &waiter};
    ASSERT_TRUE(bus.UseLink(1, "fd:" + std::to_string(s[0])));
    int err = 99;
    ComOpen(d, 1, -384, 0, 1, 8, err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(Carrier(d), 1);
    ComSend(d, 1, "Hello\r\n", err);
    EXPECT_EQ(PeerRead(s[1], 7), "Hello\r\n");
    ASSERT_EQ(write(s[1], "typed\r", 6), 6);
    ASSERT_TRUE(WaitFor([&] { return RxCount(d) >= 6; }));
    EXPECT_EQ(ComRead(d, 1, 100, err), "typed\r");

    close(s[1]);
    const auto hung_up = Clock::now();
    ASSERT_TRUE(WaitFor([&] { return Carrier(d) == 0; }, 1000));
    EXPECT_LT(Clock::now() - hung_up, std::chrono::milliseconds(100)) << "the hang-up is seen at once";
    ComClose(d, 1, err);
  }
  EXPECT_LT(fcntl(s[0], F_GETFD), 0) << "the door's own copy is closed";
  EXPECT_EQ(fcntl(bbs_copy, F_GETFL) & O_NONBLOCK, 0) << "the shared flags are as found";
  close(bbs_copy);
}

// A pipe pair: read from one, write to the other, each polled for what it is for. A stream larger
// than the pipe's buffer arrives whole while the peer reads slowly.
TEST_F(SerialLinkTest, APipePairStreamsWholeAndInOrder) {
  auto* old = std::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  // Standard I/O as a BBS would give it, on two descriptors the test owns.
  const int saved_in = dup(0), saved_out = dup(1);
  dup2(in[0], 0);
  dup2(out[1], 1);
  {
    LinkUartBus bus{[](const std::string&) { return std::nullopt; }, "/nonexistent"};
    Driver d{video, system, bus, &waiter};
    ASSERT_TRUE(bus.UseLink(1, "stdio"));
    int err = 99;
    ComOpen(d, 1, -384, 0, 1, 8, err);
    ASSERT_EQ(err, 0);
    std::string stream;
    for (int line = 0; stream.size() < 300000; ++line) stream += "line " + std::to_string(line) + "\r\n";
    std::string got;
    for (size_t at = 0; at < stream.size();) {
      const size_t end = stream.find('\n', at) + 1;
      ComSend(d, 1, stream.substr(at, end - at), err);
      if (err == ComErrTxFull) {
        got += PeerRead(out[0], 1);  // a slow reader makes room
        continue;
      }
      ASSERT_EQ(err, 0);
      at = end;
    }
    got += PeerRead(out[0], stream.size() - got.size());
    EXPECT_EQ(got.size(), stream.size());
    EXPECT_TRUE(got == stream) << "bytes lost or out of order";
    ComClose(d, 1, err);
  }
  EXPECT_GE(fcntl(0, F_GETFD), 0) << "standard input stays open";
  EXPECT_EQ(fcntl(0, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(fcntl(1, F_GETFL) & O_NONBLOCK, 0);
  dup2(saved_in, 0);
  dup2(saved_out, 1);
  for (int fd : {saved_in, saved_out, in[0], in[1], out[0], out[1]}) close(fd);
  std::signal(SIGPIPE, old);
}

// Telnet and UTF-8 as layers of a socket link: what the driver sends and reads is the caller's
// own text in code page 437; the wire carries telnet and UTF-8.
TEST_F(SerialLinkTest, TelnetAndUtf8LayersOverASocket) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    const char* layers;
    std::string sent;      // through ComSend
    std::string on_wire;   // what the peer must get
    std::string typed;     // what the peer writes
    std::string received;  // what ComRead must give
  } cases[] = {
      {"telnet: IAC doubled out, IAC IAC and CR NUL in", ",telnet",
       "a\xFF"
       "b\r\n",
       "a\xFF\xFF"
       "b\r\n",
       "\xFF\xFF"
       "x\r\0y\r\n"s,
       "\xFFx\ry\r"},
      {"telnet: commands never reach the answer", ",telnet", "", "",
       "\xFF\xFA\x1F\0\x50\0\x18\xFF\xF0"
       "ok\xFF\xF1\r"s,
       "ok\r"},
      {"UTF-8 both ways", ",utf8", "\xC4\xB3 \x1B[1;37;40m", "\xE2\x94\x80\xE2\x94\x82 \x1B[1;37;40m",
       "caf\xC3\xA9\xE2\x82\xAC\r", "caf\x82\r"},
      {"telnet and UTF-8 together", ",telnet,utf8", "\xC4\xFF", "\xE2\x94\x80\xC2\xA0", "\xC3\xA9\xFF\xFF",
       "\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int s[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s), 0);
    {
      LinkUartBus bus{[](const std::string&) { return std::nullopt; }, "/nonexistent"};
      Driver d{video, system, bus, &waiter};
      ASSERT_TRUE(bus.UseLink(1, "fd:" + std::to_string(s[0]) + c.layers));
      int err = 99;
      ComOpen(d, 1, -384, 0, 1, 8, err);
      ASSERT_EQ(err, 0);
      if (!c.sent.empty()) {
        ComSend(d, 1, c.sent, err);
        EXPECT_EQ(PeerRead(s[1], c.on_wire.size()), c.on_wire);
      }
      ASSERT_EQ(write(s[1], c.typed.data(), c.typed.size()), static_cast<ssize_t>(c.typed.size()));
      EXPECT_TRUE(WaitFor([&] { return RxCount(d) >= static_cast<int>(c.received.size()); }));
      waiter.Wait(20);  // nothing more than the expected bytes arrives
      EXPECT_EQ(ComRead(d, 1, 100, err), c.received);
      ComClose(d, 1, err);
    }
    close(s[1]);
  }
}

}  // namespace
