#pragma once
// What the tests of the driver with its background service thread share: waiting on the driver's
// notifications (never spinning) and the two things they look at.
#include <gtest/gtest.h>

#include <chrono>

#include "driver/serial.h"
#include "fakes/fakes.h"
#include "host/waiter_linux.h"

class BackgroundSerialTest : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;

  // Waits until done() or the timeout, woken by the driver's notifications.
  template <typename Done>
  bool WaitFor(Done done, int timeout_ms = 3000) {
    auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
      if (Clock::now() > until) return false;
      waiter.Wait(20);
    }
    return true;
  }
  int RxCount(Driver& d) {
    int count = -1, err = 99;
    ComRxCount(d, 1, count, err);
    return err == 0 ? count : -1;
  }
  int Carrier(Driver& d) {
    int dcd = -1, x = 0, err = 99;
    ComModemStatus(d, 1, dcd, x, x, x, x, x, x, x, err);
    return err == 0 ? dcd : -1;
  }

  FakeSystem system;
  VideoMemory video;
  LinuxWaiter waiter;
};
