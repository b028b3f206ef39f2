#pragma once
#include <atomic>

#include "host/waiter.h"

// Waits with poll(2) on an eventfd (for Notify, from any thread) and on the keyboard's descriptor.
class LinuxWaiter : public Waiter {
 public:
  // key_fd: readable when a local key is typed, or -1 for none.
  explicit LinuxWaiter(int key_fd = -1);
  ~LinuxWaiter() override;
  LinuxWaiter(const LinuxWaiter&) = delete;
  LinuxWaiter& operator=(const LinuxWaiter&) = delete;

  void Wait(int max_ms) override;
  void Notify() override;
  // The eventfd Notify writes, for a signal handler to write to as well.
  int EventFd() const { return event_fd_; }

 private:
  int event_fd_ = -1;
  // Dropped after a hang-up or error on it, which would otherwise wake every Wait at once.
  std::atomic<int> key_fd_;
};
