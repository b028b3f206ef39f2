// Both ends of a monitor connection over a real socket pair: frames whole and in order, a full
// socket, a peer that has gone, and the wait on the connection beside another descriptor.
#include "monitor/monitor_peer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "monitor/monitor_protocol.h"

namespace {

// Two connected non-blocking ends, as the door and a watcher hold them.
struct Pair {
  Pair() {
    int fd[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fd) == 0) {
      door = std::make_unique<MonitorPeer>(fd[0]);
      watcher = std::make_unique<MonitorPeer>(fd[1]);
    }
  }
  std::unique_ptr<MonitorPeer> door, watcher;
};

// Receives at `to` until a frame is there or 2 s have passed.
bool NextWithin2s(MonitorPeer& to, monitor::Frame& frame) {
  for (int waits = 0; waits < 20; ++waits) {
    if (to.Next(frame)) return true;
    MonitorPeer::Ready ready;
    if (!to.Wait(100, ready) || !ready.peer) continue;
    if (to.Receive() == MonitorPeer::Received::kClosed) return to.Next(frame);
  }
  return false;
}

TEST(MonitorPeer, FramesArriveWholeAndInOrder) {
  Pair p;
  ASSERT_TRUE(p.door && p.watcher);
  EXPECT_EQ(p.door->Receive(), MonitorPeer::Received::kNothing) << "nothing sent yet";
  ASSERT_TRUE(monitor::PutKey(p.watcher->Out(), "a"));
  ASSERT_TRUE(monitor::PutKey(p.watcher->Out(), std::string("\0\x3b", 2)));  // F1
  EXPECT_TRUE(p.watcher->Pending());
  ASSERT_TRUE(p.watcher->FlushAll());
  EXPECT_FALSE(p.watcher->Pending());

  std::string key;
  monitor::Frame frame;
  ASSERT_TRUE(NextWithin2s(*p.door, frame));
  EXPECT_EQ(frame.type, monitor::kKey);
  ASSERT_TRUE(monitor::ParseKey(frame.payload, key));
  EXPECT_EQ(key, "a");
  ASSERT_TRUE(NextWithin2s(*p.door, frame));
  ASSERT_TRUE(monitor::ParseKey(frame.payload, key));
  EXPECT_EQ(key, std::string("\0\x3b", 2));
  EXPECT_FALSE(p.door->Next(frame)) << "two frames sent, two taken";
  EXPECT_FALSE(p.door->Failed());
}

// More than the socket holds: Flush writes what fits and keeps the rest without waiting; FlushAll
// waits while the other side reads, and every byte arrives once, in order.
TEST(MonitorPeer, AFullSocketKeepsTheRestQueued) {
  Pair p;
  ASSERT_TRUE(p.door && p.watcher);
  constexpr int kKeys = 400000;  // 4 bytes a frame: far more than a socket buffer
  for (int i = 0; i < kKeys; ++i) ASSERT_TRUE(monitor::PutKey(p.door->Out(), std::string(1, 'a' + i % 26)));
  const size_t queued = p.door->Out().size();
  ASSERT_TRUE(p.door->Flush());
  EXPECT_TRUE(p.door->Pending()) << "the socket took everything: the test needs more bytes";
  EXPECT_LT(p.door->Out().size(), queued) << "the socket took nothing";

  int received = 0;
  bool in_order = true;
  std::thread reader([&] {
    monitor::Frame frame;
    std::string key;
    while (received < kKeys && NextWithin2s(*p.watcher, frame)) {
      if (!monitor::ParseKey(frame.payload, key) ||
          key != std::string(1, static_cast<char>('a' + received % 26)))
        in_order = false;
      ++received;
    }
  });
  EXPECT_TRUE(p.door->FlushAll());
  reader.join();
  EXPECT_FALSE(p.door->Pending());
  EXPECT_EQ(received, kKeys);
  EXPECT_TRUE(in_order);
}

// The other side gone: the reader sees the end, the writer a failure (EPIPE, not a SIGPIPE that
// would end the test program).
TEST(MonitorPeer, APeerThatHasGoneEndsTheConnection) {
  Pair p;
  ASSERT_TRUE(p.door && p.watcher);
  p.watcher.reset();
  MonitorPeer::Ready ready;
  ASSERT_TRUE(p.door->Wait(1000, ready));
  EXPECT_TRUE(ready.peer) << "a hang-up wakes the wait";
  EXPECT_EQ(p.door->Receive(), MonitorPeer::Received::kClosed);
  monitor::PutBell(p.door->Out());
  EXPECT_FALSE(p.door->Flush());
  EXPECT_FALSE(p.door->FlushAll());
}

TEST(MonitorPeer, AMalformedStreamIsAFailure) {
  Pair p;
  ASSERT_TRUE(p.door && p.watcher);
  p.watcher->Out() = std::string("\x83\xff\x7f", 3);  // a key declared 32767 bytes long
  ASSERT_TRUE(p.watcher->FlushAll());
  MonitorPeer::Ready ready;
  ASSERT_TRUE(p.door->Wait(1000, ready));
  ASSERT_EQ(p.door->Receive(), MonitorPeer::Received::kBytes);
  monitor::Frame frame;
  EXPECT_FALSE(p.door->Next(frame));
  EXPECT_TRUE(p.door->Failed());
  EXPECT_FALSE(p.door->Error().empty());
}

// The watcher waits on the door and its own keyboard at once: each wakes it, and says which.
TEST(MonitorPeer, TheWaitSaysWhichSideIsReady) {
  Pair p;
  ASSERT_TRUE(p.door && p.watcher);
  int keys[2];
  ASSERT_EQ(pipe2(keys, O_CLOEXEC | O_NONBLOCK), 0);
  MonitorPeer::Ready ready;
  ready.peer = ready.other = true;
  ASSERT_TRUE(p.watcher->Wait(50, ready, keys[0]));
  EXPECT_FALSE(ready.peer) << "a wait that times out finds nothing";
  EXPECT_FALSE(ready.other);

  ASSERT_EQ(write(keys[1], "k", 1), 1);
  ASSERT_TRUE(p.watcher->Wait(1000, ready, keys[0]));
  EXPECT_FALSE(ready.peer);
  EXPECT_TRUE(ready.other);
  char drained = 0;
  ASSERT_EQ(read(keys[0], &drained, 1), 1);

  monitor::PutBell(p.door->Out());
  ASSERT_TRUE(p.door->FlushAll());
  ASSERT_TRUE(p.watcher->Wait(1000, ready, keys[0]));
  EXPECT_TRUE(ready.peer);
  EXPECT_FALSE(ready.other);
  close(keys[0]);
  close(keys[1]);
}

}  // namespace
