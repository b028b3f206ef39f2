#include "monitor/monitor_peer.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace {

constexpr size_t kReadChunk = 16384;
// While the other side takes nothing, FlushAll looks again this often.
constexpr int kRoomWaitMs = 1000;

}  // namespace

MonitorPeer::~MonitorPeer() {
  if (fd_ >= 0) close(fd_);
}

MonitorPeer::Received MonitorPeer::Receive() {
  uint8_t buffer[kReadChunk];
  const ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return Received::kNothing;
  if (n <= 0) return Received::kClosed;
  reader_.Feed(buffer, static_cast<size_t>(n));
  return Received::kBytes;
}

bool MonitorPeer::Flush() {
  while (!out_.empty()) {
    // send() rather than write(): a peer that has gone is EPIPE here, never a SIGPIPE that would
    // end the program at this end.
    const ssize_t n = send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out_.erase(0, static_cast<size_t>(n));
  }
  return true;
}

bool MonitorPeer::FlushAll() {
  for (;;) {
    if (!Flush()) return false;
    if (out_.empty()) return true;
    pollfd room{fd_, POLLOUT, 0};
    poll(&room, 1, kRoomWaitMs);
  }
}

bool MonitorPeer::Wait(int timeout_ms, Ready& ready, int other_fd) {
  ready = Ready{};
  pollfd fds[2] = {{fd_, POLLIN, 0}, {other_fd, POLLIN, 0}};
  if (poll(fds, 2, timeout_ms) < 0) return errno == EINTR;
  ready.peer = (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  ready.other = (fds[1].revents & POLLIN) != 0;
  return true;
}
