#pragma once

// Microseconds on the machine's monotonic clock, which never goes back: for intervals and
// deadlines, never for a time of day (that is Clock's).
long long NowUs();

// The same clock behind an interface, for code whose decisions a test drives over a fake one.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual long long NowUs() const = 0;
};

// The machine's monotonic clock as a MonotonicClock; lives for the whole program.
const MonotonicClock& SteadyClock();
