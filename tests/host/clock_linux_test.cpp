/*
 * Checks the clock's text format against fixed second counts, then the live clock against the C
 * library's local calendar. The live test takes its readings between two calls to std::time and
 * judges them when both calls give the same second.
 */
#include "host/clock_linux.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace {

TEST(ClockTest, TimeOfDayIsTwoDigitsEachWithColons) {
  // 45296 is 12 * 3600 + 34 * 60 + 56, and 86399 is the last second of a day.
  const struct {
    int seconds;
    const char* text;
  } kCases[] = {{0, "00:00:00"}, {9, "00:00:09"}, {61, "00:01:01"}, {45296, "12:34:56"}, {86399, "23:59:59"}};
  for (const auto& c : kCases) EXPECT_EQ(FormatTimeOfDay(c.seconds), c.text) << c.seconds;
}

TEST(LinuxClockTest, DateAndTimeAgreeWithTheLocalCalendar) {
  LinuxClock clock;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::time_t now = std::time(nullptr);
    // Copied at once, because localtime returns static storage that a later call may overwrite.
    std::tm local = *std::localtime(&now);
    int seconds = clock.SecondsSinceMidnight();
    std::string time = clock.TimeOfDay();
    std::string date = clock.Date();
    if (std::time(nullptr) != now) continue;  // a second boundary passed: look again
    char expected_date[16];
    std::strftime(expected_date, sizeof expected_date, "%m-%d-%Y", &local);
    EXPECT_EQ(date, expected_date);
    EXPECT_EQ(seconds, local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    EXPECT_EQ(time, FormatTimeOfDay(seconds));
    ASSERT_EQ(time.size(), 8u) << time;
    for (size_t k : {0, 1, 3, 4, 6, 7}) EXPECT_TRUE(time[k] >= '0' && time[k] <= '9') << time;
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
    int millis = clock.Millis();
    EXPECT_GE(millis, 0);
    EXPECT_LE(millis, 999);
    return;
  }
  FAIL() << "the clock never held still for a second";
}

}  // namespace
