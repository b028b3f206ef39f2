// The keyboard inactivity limit of the input line, kept in seconds since midnight.
#include <algorithm>

#include "terminal/input.h"

namespace {
constexpr int kDay = 86400;
constexpr int kLongestTimeout = kDay / 2 - 1;
}  // namespace

int KeyboardDeadline(Door& door) {
  const int timeout = std::clamp(door.settings.InputTimeout, 0, kLongestTimeout);
  return (door.host.clock.SecondsSinceMidnight() + timeout) % kDay;
}

// The deadline is reached when the clock is at it or up to half a day past it, so a deadline
// that wrapped past midnight is still met after the clock has wrapped too.
bool KeyboardTimeUp(Door& door, int deadline) {
  const int past = ((door.host.clock.SecondsSinceMidnight() - deadline) % kDay + kDay) % kDay;
  return past <= kLongestTimeout;
}
