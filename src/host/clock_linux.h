#pragma once
#include "host/clock.h"

// The machine's local wall clock (the time zone from the environment, as DOS had its own).
class LinuxClock : public Clock {
 public:
  int SecondsSinceMidnight() override;
  int Millis() override;
  std::string Date() override;
  std::string TimeOfDay() override;
};
