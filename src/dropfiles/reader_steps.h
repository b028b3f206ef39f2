#pragma once
#include <string>

#include "dropfiles/caller_record.h"

// The steps every drop-file reader takes after the file is read, kept free of the clock so the
// door passes in the time it read once.

// The most minutes a call is allowed either way: one week, 10080. A BBS that means "no limit"
// writes 9999, 32767 or ten nines; held here, every minute count derived from it stays a small
// whole number.
constexpr float kMostMinutesAllowed = 7 * 1440;

// A time allowed held to -kMostMinutesAllowed..kMostMinutesAllowed.
float HeldTimeAllowed(float time_allowed);

// The minute of the day at which the time is up: whole minutes since midnight at entry (rounded
// down) plus the minutes allowed (held). Not wrapped at midnight: a call may run past 1439.
float LogoffMinuteAt(int seconds_since_midnight, float time_allowed);

// hh:mm of a time of day written hh:mm:ss (the first five characters).
std::string EntryTimeOf(const std::string& time_of_day);

// SysopFirstName + one blank + SysopLastName.
std::string SysopFullNameOf(const std::string& first, const std::string& last);

// The same steps on the record: SysopFullName; TimeAllowed held, and LogoffMinute and EntryTime
// from the time of entry.
void SetSysopFullName(CallerRecord& caller);
void SetEntryTimes(CallerRecord& caller, int seconds_since_midnight, const std::string& time_of_day);
