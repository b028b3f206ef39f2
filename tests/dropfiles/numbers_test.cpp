#include "dropfiles/numbers.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <type_traits>

namespace {

// A value and what a conversion must make of it.
template <typename In, typename Out>
struct Case {
  In value;
  Out expected;
};

// Every case through `convert`; reals compare to within a few units in the last place.
template <typename In, typename Out, std::size_t N, typename Convert>
void ExpectConversions(Convert convert, const Case<In, Out> (&cases)[N]) {
  for (const Case<In, Out>& c : cases) {
    if constexpr (std::is_floating_point_v<Out>) {
      EXPECT_DOUBLE_EQ(convert(c.value), c.expected) << '"' << c.value << '"';
    } else {
      EXPECT_EQ(convert(c.value), c.expected) << c.value;
    }
  }
}

TEST(TextToNumber, TakesTheNumberAtTheStartOfTheText) {
  const Case<const char*, double> cases[] = {
      {"42", 42},          {"   42", 42},        {"\t42", 42},         {"-5", -5},
      {"+7", 7},           {"3.25", 3.25},       {".5", 0.5},          {"-.75", -0.75},
      {"007", 7},          {"12abc", 12},        {"2400 BAUD,N,8,1", 2400},
      {"1.2.3", 1.2},      {"1e5", 1},           {"4 2", 4},           {"19200", 19200},
      {"65535", 65535},    {"&H3F8", 1016},      {"&h2e8", 744},       {"  &H10", 16},
      {"&H2F8,", 760},     {"", 0},              {"    ", 0},          {"abc", 0},
      {"-", 0},            {".", 0},             {"+.", 0},            {"&H", 0},
      {"&HZZ", 0},         {"H10", 0},           {"COM2", 0},
  };
  ExpectConversions(TextToNumber, cases);
}

TEST(TextToNumber, ManyDigitsDoNotOverflowIntoGarbage) {
  EXPECT_DOUBLE_EQ(TextToNumber("123456789012345678901234567890"), 1.2345678901234568e29);
  EXPECT_DOUBLE_EQ(TextToNumber("0.000000000000000000001"), 1e-21);
}

TEST(RoundHalfEven, RoundsToNearestAndHalvesToEven) {
  const Case<double, int64_t> cases[] = {
      {2.5, 2},   {3.5, 4},   {-2.5, -2}, {-3.5, -4}, {0.5, 0},  {1.5, 2},       {-0.5, 0},
      {2.4, 2},   {2.6, 3},   {-2.6, -3}, {0, 0},     {7, 7},    {19200.0, 19200},
      {1e30, INT64_MAX},      {-1e30, INT64_MIN},
  };
  ExpectConversions(RoundHalfEven, cases);
}

TEST(IntegerFields, RoundHalfToEvenAndHoldToTheirRange) {
  struct Both {
    double value;
    int16_t as16;
    int32_t as32;
  };
  const Both cases[] = {
      {2.5, 2, 2},
      {-3.5, -4, -4},
      {65535, INT16_MAX, 65535},
      {-40000, INT16_MIN, -40000},
      {1e12, INT16_MAX, INT32_MAX},
      {-1e12, INT16_MIN, INT32_MIN},
  };
  for (const Both& c : cases) {
    EXPECT_EQ(ToInt16(c.value), c.as16) << c.value;
    EXPECT_EQ(ToInt32(c.value), c.as32) << c.value;
  }
}

TEST(PrintedNumbers, SingleRealsKeepSevenSignificantDigits) {
  const Case<float, std::string> cases[] = {
      {2400, " 2400"},       {0, " 0"},               {-0.0f, " 0"},          {-5, "-5"},
      {1.5, " 1.5"},         {-0.25, "-0.25"},        {0.1f, " 0.1"},         {0.05f, " 0.05"},
      {1234567, " 1234567"}, {12345678, " 12345680"}, {1.0f / 3, " 0.3333333"},
      {2.0f / 3, " 0.6666667"}, {65535, " 65535"},    {1439, " 1439"},
  };
  ExpectConversions(PrintedSingle, cases);
}

TEST(PrintedNumbers, DoubleRealsKeepSixteenSignificantDigits) {
  const Case<double, std::string> cases[] = {
      {1.0 / 3, " 0.3333333333333333"}, {2400.5, " 2400.5"},  {-1, "-1"},
      {0.1, " 0.1"},                    {1024000, " 1024000"},
      {123456789012.25, " 123456789012.25"},
      // Rounded to 16 digits, not printed with the binary value's long tail.
      {0.1 + 0.2, " 0.3"},
      // Far outside any drop-file value: an exponent instead of hundreds of digits.
      {1e300, " 1E+300"},               {-2.5e20, "-2.5E+20"},
  };
  ExpectConversions(PrintedDouble, cases);
}

TEST(PrintedNumbers, IntegersAndTheDropFileForms) {
  EXPECT_EQ(PrintedInteger(65535), " 65535");
  EXPECT_EQ(PrintedInteger(-7), "-7");
  EXPECT_EQ(PrintedInteger(0), " 0");
  EXPECT_EQ(DropFileNumber(2400), " 2400 ");
  EXPECT_EQ(DropFileNumber(-3), "-3 ");
  EXPECT_EQ(DropFileDouble(1.5), " 1.5 ");
  EXPECT_EQ(DropFileInteger(12), " 12 ");
}

}  // namespace
