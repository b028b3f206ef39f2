// A million bytes each way through a pty while the service thread runs: none lost, none reordered.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "driver/driver.h"
#include "driver/serial.h"
#include "fakes/fakes.h"
#include "fakes/pty_peer.h"
#include "host/waiter_linux.h"
#include "link/link_uart_bus.h"

namespace {

constexpr size_t kBytes = 1'000'000;

// Neither periodic at the ring size nor at any chunk size, so a slip anywhere shows.
char StreamByte(size_t i, unsigned salt) {
  return static_cast<char>((i ^ (i >> 8) ^ (i >> 16) ^ salt) & 0xFF);
}

std::string Stream(size_t from, size_t length, unsigned salt) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = StreamByte(from + i, salt);
  return bytes;
}

// Writes all of bytes to a non-blocking descriptor, waiting for room, unless stop is set first.
void WriteUnlessStopped(int fd, const std::string& bytes, const std::atomic<bool>& stop) {
  size_t done = 0;
  while (done < bytes.size() && !stop) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<size_t>(n);
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;
  }
}

// Text sizes of a typed line, of a screenful and of a few lines at once: small texts are gathered
// by the service thread or written by the sender, large ones fill the ring.
class SerialStress : public ::testing::TestWithParam<size_t> {};

TEST_P(SerialStress, MillionBytesEachWayThroughAPty) {
  const size_t text_size = GetParam();
  PtyPeer peer;
  ASSERT_TRUE(peer.Valid());
  FakeSystem system;
  VideoMemory video;
  LinuxWaiter waiter;
  LinkUartBus bus(
      [&](const std::string& name) -> std::optional<std::string> {
        if (name == "DOOR_COM1") return peer.SlavePath();
        return std::nullopt;
      },
      "/nonexistent");
  Driver d{video, system, bus, &waiter};
  int err = 99;
  ComOpen(d, 1, -1152, 0, 1, 8, err);
  ASSERT_EQ(err, 0);

  // The caller's side: one thread types, one reads and checks. A door that stops reading must
  // fail the test, not leave the typist waiting for room for ever.
  std::atomic<bool> stop{false};
  fcntl(peer.Fd(), F_SETFL, fcntl(peer.Fd(), F_GETFL) | O_NONBLOCK);
  std::thread typist([&] {
    for (size_t at = 0; at < kBytes && !stop; at += 4000) {
      WriteUnlessStopped(peer.Fd(), Stream(at, std::min<size_t>(4000, kBytes - at), 0x5A), stop);
    }
  });
  size_t peer_got = 0, peer_first_bad = kBytes;
  std::thread listener([&] {
    while (peer_got < kBytes) {
      std::string chunk = peer.Read(1, 5000);
      if (chunk.empty()) break;
      for (char c : chunk) {
        if (peer_first_bad == kBytes && c != StreamByte(peer_got, 0xA5)) peer_first_bad = peer_got;
        ++peer_got;
      }
    }
  });

  // The door's side, as its loops do it: send what fits, read what is there, wait when neither moved.
  size_t sent = 0, received = 0, first_bad = kBytes;
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((sent < kBytes || received < kBytes) && std::chrono::steady_clock::now() < give_up) {
    bool moved = false;
    if (sent < kBytes) {
      size_t length = std::min<size_t>(text_size, kBytes - sent);
      ComSend(d, 1, Stream(sent, length, 0xA5), err);
      if (err == 0) {
        sent += length;
        moved = true;
      } else if (err != ComErrTxFull) {
        ADD_FAILURE() << "ComSend error " << err;
        break;
      }
    }
    std::string got = ComRead(d, 1, 1024, err);
    if (err != 0) {
      ADD_FAILURE() << "ComRead error " << err;
      break;
    }
    for (char c : got) {
      if (first_bad == kBytes && c != StreamByte(received, 0x5A)) first_bad = received;
      ++received;
    }
    moved = moved || !got.empty();
    if (!moved) waiter.Wait(50);
  }
  stop = true;
  typist.join();
  listener.join();

  EXPECT_EQ(sent, kBytes);
  EXPECT_EQ(received, kBytes);
  EXPECT_EQ(first_bad, kBytes) << "first wrong byte received by the door";
  EXPECT_EQ(peer_got, kBytes);
  EXPECT_EQ(peer_first_bad, kBytes) << "first wrong byte received by the caller";
  int breaks = -1, framing = -1, parity = -1, overrun = -1;
  ComErrorCounts(d, 1, breaks, framing, parity, overrun, err);
  EXPECT_EQ(overrun, 0) << "a full receive ring leaves bytes in the tty instead of dropping them";
}

INSTANTIATE_TEST_SUITE_P(TextSizes, SerialStress, ::testing::Values(size_t{80}, size_t{1500}, size_t{8192}));

}  // namespace
