#include "dropfiles/reader_steps.h"

float LogoffMinuteAt(int seconds_since_midnight, float time_allowed) {
  // Rounded down also for a (clock-impossible) negative time, so a minute never starts early.
  int minutes = seconds_since_midnight / 60;
  if (seconds_since_midnight < 0 && seconds_since_midnight % 60 != 0) --minutes;
  return static_cast<float>(minutes) + time_allowed;
}

std::string EntryTimeOf(const std::string& time_of_day) { return time_of_day.substr(0, 5); }

std::string SysopFullNameOf(const std::string& first, const std::string& last) {
  return first + " " + last;
}

void SetSysopFullName(CallerRecord& caller) {
  caller.SysopFullName = SysopFullNameOf(caller.SysopFirstName, caller.SysopLastName);
}

void SetEntryTimes(CallerRecord& caller, int seconds_since_midnight,
                   const std::string& time_of_day) {
  caller.LogoffMinute = LogoffMinuteAt(seconds_since_midnight, caller.TimeAllowed);
  caller.EntryTime = EntryTimeOf(time_of_day);
}
