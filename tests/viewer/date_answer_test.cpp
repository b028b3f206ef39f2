/*
 * Pins how a typed date is taken apart and which answers mean quit. Each table row goes through
 * two separate calls, one for the day text and one for the month number, so a row can hold a
 * usable day beside a month that is refused.
 */
#include "viewer/date_answer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct AnswerCase {
  const char* answer;
  const char* day;
  // Empty when the leading number rounds outside 1 to 12: 12.5 goes to 12 and passes, while 12.51
  // goes to 13 and does not.
  std::optional<int> month;
};

const AnswerCase kAnswers[] = {
    {"01-15-1996", "15", 1},
    {"02-05-96", "05", 2},
    {"2-5-96", "-9", 2},  // the day is read by position, as typed
    {"12-31", "31", 12},
    {"12.5-01", "5-", 12},  // halves go to even
    {"1.5-01", "-0", 2},
    {"0.51", "1", 1},
    {"  3-04-96", "-0", 3},  // blanks before the month are skipped, not before the day
    {"13-01-96", "01", std::nullopt},
    {"00-15-96", "15", std::nullopt},
    {"12.51", "51", std::nullopt},
    {"-1-05", "05", std::nullopt},
    {"today", "ay", std::nullopt},
    {"", "", std::nullopt},
    {"1", "", 1},
    {"1234", "4", std::nullopt},
    {"99999999999999999999999-1", "99", std::nullopt},
};

TEST(DateText, DayByPositionMonthByLeadingNumber) {
  for (const auto& c : kAnswers) {
    EXPECT_EQ(DayText(c.answer), c.day) << c.answer;
    EXPECT_EQ(MonthNumber(c.answer), c.month) << c.answer;
  }
}

TEST(DateText, QuitInAnyCaseOnly) {
  for (const char* quit : {"quit", "Quit", "QUIT", "qUIt"}) EXPECT_TRUE(IsQuit(quit)) << quit;
  for (const char* other : {"quit ", " QUIT", "QUITS", "qui", "", "Q"}) EXPECT_FALSE(IsQuit(other)) << other;
}

}  // namespace
