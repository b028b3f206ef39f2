// The door's side of the monitor with a real socket: what a watcher's flood can make it hold.
#include "monitor/monitor.h"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "fakes/fakes.h"
#include "monitor/monitor_protocol.h"
#include "monitor/monitor_socket.h"

namespace {

class CountingWaiter : public Waiter {
 public:
  void Wait(int) override {}
  void Notify() override { ++notified; }
  std::atomic<int> notified{0};
};

// Writes all of bytes to the watcher's socket, waiting for room as a real watcher would.
bool SendAll(int fd, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n > 0) {
      at += static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd room{fd, POLLOUT, 0};
      if (poll(&room, 1, 5000) != 1) return false;
    } else {
      return false;
    }
  }
  return true;
}

// True once the door has read everything the watcher sent (its socket holds no unread bytes).
bool DrainedWithin5s(int fd) {
  for (int tries = 0; tries < 500; ++tries) {
    int unread = -1;
    if (ioctl(fd, SIOCOUTQ, &unread) == 0 && unread == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A watcher that types far faster than the door reads: before, every key was queued (400 MB in a
// flood); now the queue stops at its bound and the rest are dropped, while the keys already
// queued come out in order.
TEST(Monitor, AKeyFloodFromAWatcherStaysBounded) {
  const std::string dir = MakeTempDir();
  CountingWaiter waiter;
  int watcher = -1;
  {
    Monitor monitor(waiter);
    std::string error;
    ASSERT_TRUE(monitor.Listen(dir, 1, error)) << error;
    watcher = ConnectMonitor(MonitorSocketPath(dir, 1), error);
    ASSERT_GE(watcher, 0) << error;
    std::string frames;
    monitor::PutAttach(frames);
    constexpr int kFlood = 200000;
    for (int k = 0; k < kFlood; ++k) monitor::PutKey(frames, std::string(1, static_cast<char>('a' + k % 26)));
    ASSERT_TRUE(SendAll(watcher, frames));
    ASSERT_TRUE(DrainedWithin5s(watcher));

    int queued = 0;
    bool in_order = true;
    for (std::string key; !(key = monitor.ReadKey()).empty(); ++queued)
      in_order = in_order && key == std::string(1, static_cast<char>('a' + queued % 26));
    EXPECT_GT(queued, 0);
    EXPECT_LT(queued, kFlood / 10) << "the queue held the flood";
    EXPECT_TRUE(in_order);
    EXPECT_TRUE(monitor.LastKeyWasWatchers());
  }  // the door says goodbye to a watcher still there: closed first, the goodbye would be a SIGPIPE
  close(watcher);
  std::filesystem::remove_all(dir);
}

}  // namespace
