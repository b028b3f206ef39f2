/*
 * Reads the steady clock as whole microseconds and offers the same reading through one shared,
 * stateless object behind the interface.
 */
#include "host/monotonic_clock.h"

#include <chrono>

long long NowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

class Steady : public MonotonicClock {
 public:
  long long NowUs() const override { return ::NowUs(); }
};

}  // namespace

const MonotonicClock& SteadyClock() {
  static const Steady clock;
  return clock;
}
