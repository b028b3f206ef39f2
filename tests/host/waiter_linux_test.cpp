// The real waiter wakes early for Notify, from another thread too.
#include "host/waiter_linux.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A wait of a minute that returns well before its end was woken, not timed out.
constexpr int kLongWaitMs = 60000;
constexpr auto kWokenWithin = std::chrono::seconds(20);

TEST(LinuxWaiterTest, NotifyBeforeTheWaitWakesIt) {
  LinuxWaiter waiter;
  waiter.Notify();
  auto start = Clock::now();
  waiter.Wait(kLongWaitMs);
  EXPECT_LT(Clock::now() - start, kWokenWithin);
}

TEST(LinuxWaiterTest, NotifyFromAnotherThreadWakesAWaitInProgress) {
  LinuxWaiter waiter;
  for (int round = 0; round < 3; ++round) {  // the wake-up is used up each time
    std::thread other([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      waiter.Notify();
    });
    auto start = Clock::now();
    waiter.Wait(kLongWaitMs);
    EXPECT_LT(Clock::now() - start, kWokenWithin) << "round " << round;
    other.join();
  }
}

}  // namespace
