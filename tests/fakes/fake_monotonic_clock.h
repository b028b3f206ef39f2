#pragma once
#include "host/monotonic_clock.h"

// A monotonic clock in microseconds that moves only when the test moves it. It starts far from 0,
// as the machine's does, so a first look is never "just after" a time of 0.
class FakeMonotonicClock : public MonotonicClock {
 public:
  long long NowUs() const override { return us_; }
  void AdvanceUs(long long us) { us_ += us; }

 private:
  long long us_ = 1000000000;
};
