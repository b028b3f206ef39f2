/*
 * Derives the fields that time a call, and the sysop's full name, from values already in the
 * record and a time passed in. SetEntryTimes needs TimeAllowed filled beforehand, because it
 * clamps that field in place.
 */
#include "dropfiles/reader_steps.h"

#include <algorithm>
#include <cmath>

float HeldTimeAllowed(float time_allowed) {
  // NaN compares false with both bounds, so std::clamp would hand it back unchanged.
  if (std::isnan(time_allowed)) return 0;
  return std::clamp(time_allowed, -kMostMinutesAllowed, kMostMinutesAllowed);
}

float LogoffMinuteAt(int seconds_since_midnight, float time_allowed) {
  // Rounded down also for a (clock-impossible) negative time, so a minute never starts early.
  int minutes = seconds_since_midnight / 60;
  // Division truncates toward zero: -61 / 60 is -1, lowered here to -2, while -120 leaves no
  // remainder and stays -2.
  if (seconds_since_midnight < 0 && seconds_since_midnight % 60 != 0) --minutes;
  return static_cast<float>(minutes) + HeldTimeAllowed(time_allowed);
}

std::string EntryTimeOf(const std::string& time_of_day) { return time_of_day.substr(0, 5); }

std::string SysopFullNameOf(const std::string& first, const std::string& last) { return first + " " + last; }

void SetSysopFullName(CallerRecord& caller) {
  caller.SysopFullName = SysopFullNameOf(caller.SysopFirstName, caller.SysopLastName);
}

void SetEntryTimes(CallerRecord& caller, int seconds_since_midnight, const std::string& time_of_day) {
  caller.TimeAllowed = HeldTimeAllowed(caller.TimeAllowed);
  caller.LogoffMinute = LogoffMinuteAt(seconds_since_midnight, caller.TimeAllowed);
  caller.EntryTime = EntryTimeOf(time_of_day);
}
