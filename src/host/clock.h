#pragma once
#include <string>

// Local wall clock, as the door sees it. Tests use a fake they advance by hand.
class Clock {
 public:
  virtual ~Clock() = default;
  // Whole seconds since local midnight, 0..86399.
  virtual int SecondsSinceMidnight() = 0;
  // Milliseconds within the current second, 0..999 (lets waits end on the next second).
  virtual int Millis() = 0;
  // Today as mm-dd-yyyy.
  virtual std::string Date() = 0;
  // The time of day as hh:mm:ss (24-hour).
  virtual std::string TimeOfDay() = 0;
};

// Formats a seconds-since-midnight value as hh:mm:ss.
std::string FormatTimeOfDay(int seconds);
