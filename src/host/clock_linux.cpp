/*
 * Takes a fresh reading of the system clock for each method call and breaks it into local time.
 * Separate calls are separate readings, so the second may turn between SecondsSinceMidnight and
 * Millis.
 */
#include "host/clock_linux.h"

#include <time.h>

#include <cstdio>

namespace {

struct LocalNow {
  struct tm parts {};
  long nanoseconds = 0;
};

LocalNow Now() {
  LocalNow now;
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  localtime_r(&ts.tv_sec, &now.parts);
  now.nanoseconds = ts.tv_nsec;
  return now;
}

int SecondsOf(const struct tm& t) {
  // A leap second (tm_sec 60) still belongs to the day.
  int seconds = t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
  // 23:59:60 adds up to 86400 and is held to 86399, which TimeOfDay then prints as 23:59:59.
  return seconds > 86399 ? 86399 : seconds;
}

}  // namespace

int LinuxClock::SecondsSinceMidnight() { return SecondsOf(Now().parts); }

int LinuxClock::Millis() { return static_cast<int>(Now().nanoseconds / 1000000); }

std::string LinuxClock::Date() {
  struct tm t = Now().parts;
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  return text;
}

std::string LinuxClock::TimeOfDay() { return FormatTimeOfDay(SecondsOf(Now().parts)); }
