#include "host/clock_linux.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <regex>

namespace {

TEST(LinuxClockTest, DateAndTimeAgreeWithTheLocalCalendar) {
  LinuxClock clock;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::time_t now = std::time(nullptr);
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
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d\d:\d\d:\d\d)"))) << time;
    int millis = clock.Millis();
    EXPECT_GE(millis, 0);
    EXPECT_LE(millis, 999);
    return;
  }
  FAIL() << "the clock never held still for a second";
}

}  // namespace
