#include "host/waiter_linux.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

LinuxWaiter::LinuxWaiter(int key_fd) : event_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), key_fd_(key_fd) {}

LinuxWaiter::~LinuxWaiter() {
  if (event_fd_ >= 0) close(event_fd_);
}

void LinuxWaiter::Wait(int max_ms) {
  if (max_ms < 0) max_ms = 0;
  struct pollfd fds[2];
  nfds_t count = 0;
  if (event_fd_ >= 0) fds[count++] = {event_fd_, POLLIN, 0};
  int key_fd = key_fd_.load();
  if (key_fd >= 0) fds[count++] = {key_fd, POLLIN, 0};
  int ready = poll(fds, count, max_ms);
  if (ready <= 0) return;  // timeout, or a signal: the caller's loop looks again either way
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].fd == event_fd_ && (fds[i].revents & POLLIN)) {
      uint64_t value = 0;
      ssize_t got = read(event_fd_, &value, sizeof value);  // resets the count
      (void)got;
    } else if (fds[i].fd == key_fd && (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) &&
               !(fds[i].revents & POLLIN)) {
      key_fd_.store(-1);
    }
  }
}

void LinuxWaiter::Notify() {
  if (event_fd_ < 0) return;
  uint64_t one = 1;
  ssize_t put = write(event_fd_, &one, sizeof one);
  (void)put;  // only fails when the counter is already huge, and then a Wait wakes anyway
}
