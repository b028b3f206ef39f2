// The caller's time limit: minutes left from the logoff minute, the warnings and time up.
#include <algorithm>
#include <cmath>
#include <string>

#include "terminal/output.h"
#include "terminal/shutdown.h"
#include "terminal/time_limit.h"

namespace {

// A step back of more than half a day is the clock passing midnight; a smaller one is the clock
// being set back (daylight saving, a correction), which must not hand the caller a day.
constexpr int kMidnightStep = 720;

// The minute of the day at entry, from EntryTime (hh:mm), or -1 when it is not set.
int EntryMinute(const Door& door) {
  const std::string& t = door.caller.EntryTime;
  if (t.size() < 5 || t[2] != ':') return -1;
  for (int k : {0, 1, 3, 4})
    if (t[k] < '0' || t[k] > '9') return -1;
  int minute = ((t[0] - '0') * 10 + (t[1] - '0')) * 60 + (t[3] - '0') * 10 + (t[4] - '0');
  return minute < 1440 ? minute : -1;
}

// The logoff minute as a whole minute, rounded toward zero. The readers hold it within a week of
// the call's start; held again here to a range no call reaches, so that a value that came some
// other way (credits, a test) cannot overflow the conversion or the subtraction after it.
int WholeLogoffMinute(float logoff_minute) {
  constexpr float kFarthest = 1e9f;  // some 1900 years of minutes
  if (std::isnan(logoff_minute)) return 0;
  return static_cast<int>(std::clamp(logoff_minute, -kFarthest, kFarthest));
}

void Warn(Door& door, const char* text, int level) {
  door.out.SkipTimeCheck = "N";
  DoorNewLines(door, 1);
  DoorPrint(door, text, 1, 1, 12);
  door.time.WarnLevel = level;
}

}  // namespace

// The logoff minute counts from the midnight before the call began and is never reduced below
// 1440, so the minutes of every midnight passed since then are added to the clock's minute.
// Once the logoff minute is behind, the result is 0 or less, however long nobody looked.
int MinutesLeft(Door& door) {
  TimeState& time = door.time;
  int now = door.host.clock.SecondsSinceMidnight() / 60;
  if (time.LastMinute < 0) time.LastMinute = EntryMinute(door) >= 0 ? EntryMinute(door) : now;
  if (time.LastMinute - now > kMidnightStep) time.DayMinutes += 1440;
  time.LastMinute = now;
  return WholeLogoffMinute(door.caller.LogoffMinute) - (now + time.DayMinutes);
}

void TimeCheck(Door& door, int minutes_left) {
  TimeState& time = door.time;
  if (time.WarnLevel != 5 && minutes_left == 5) Warn(door, "You have 5 minutes remaining.", 5);
  if (time.WarnLevel != 3 && minutes_left == 3) Warn(door, "You have 3 minutes remaining.", 3);
  if (time.WarnLevel != 1 && minutes_left == 1) Warn(door, "You have 1 minute remaining.", 1);
  if (time.WarnLevel != 99 && minutes_left <= 0) {
    DoorNewLines(door, 2);
    door.out.SkipTimeCheck = "N";
    time.WarnLevel = 99;
    DoorPrint(door, "Sorry, but your time is up!", 1, 1, 12);
    DoorClose(door, CallEnd::kTimeUp);
  }
}
