#include "dropfiles/numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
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
      {"42", 42},
      {"   42", 42},
      {"\t42", 42},
      {"-5", -5},
      {"+7", 7},
      {"3.25", 3.25},
      {".5", 0.5},
      {"-.75", -0.75},
      {"007", 7},
      {"12abc", 12},
      {"2400 BAUD,N,8,1", 2400},
      {"1.2.3", 1.2},
      {"1e5", 1},
      {"4 2", 4},
      {"19200", 19200},
      {"65535", 65535},
      {"&H3F8", 1016},
      {"&h2e8", 744},
      {"  &H10", 16},
      {"&H2F8,", 760},
      {"", 0},
      {"    ", 0},
      {"abc", 0},
      {"-", 0},
      {".", 0},
      {"+.", 0},
      {"&H", 0},
      {"&HZZ", 0},
      {"H10", 0},
      {"COM2", 0},
  };
  ExpectConversions(TextToNumber, cases);
}

TEST(TextToNumber, ManyDigitsDoNotOverflowIntoGarbage) {
  EXPECT_DOUBLE_EQ(TextToNumber("123456789012345678901234567890"), 1.2345678901234568e29);
  EXPECT_DOUBLE_EQ(TextToNumber("0.000000000000000000001"), 1e-21);
}

// Beyond the double range a number is held at its edge: too small is 0 (never infinity), too
// large the largest double (a finite value, which writes back as digits).
TEST(TextToNumber, DigitsBeyondTheDoubleRangeAreHeld) {
  const std::string zeros(323, '0');
  constexpr double kLargest = std::numeric_limits<double>::max();
  const struct {
    std::string text;
    double expected;
  } cases[] = {
      {"0." + zeros + "1", 0},
      {"-0." + zeros + "1", 0},
      {"000." + zeros + "1", 0},
      {"." + zeros + "1", 0},
      {"0." + zeros + "5", 4.9406564584124654e-324},  // the least double still counts
      {"1" + std::string(400, '0'), kLargest},
      {"-1" + std::string(400, '0'), -kLargest},
      {"1" + std::string(400, '0') + ".5", kLargest},
      {"&H" + std::string(300, 'F'), kLargest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 8) + "... " + std::to_string(c.text.size()) + " characters");
    EXPECT_EQ(TextToNumber(c.text), c.expected);
  }
}

TEST(RoundHalfEven, RoundsToNearestAndHalvesToEven) {
  const Case<double, int64_t> cases[] = {
      {2.5, 2}, {3.5, 4},  {-2.5, -2},       {-3.5, -4},        {0.5, 0},
      {1.5, 2}, {-0.5, 0}, {2.4, 2},         {2.6, 3},          {-2.6, -3},
      {0, 0},   {7, 7},    {19200.0, 19200}, {1e30, INT64_MAX}, {-1e30, INT64_MIN},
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

TEST(RealFields, SingleRealsHoldToTheirRange) {
  constexpr float kLargest = std::numeric_limits<float>::max();
  const Case<double, float> cases[] = {
      {1.5, 1.5f},
      {-2400, -2400},
      {1e39, kLargest},
      {-1e300, -kLargest},
      {1e-50, 0},
      {std::numeric_limits<double>::max(), kLargest},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ToSingle(c.value), c.expected) << c.value;
}

TEST(PrintedNumbers, SingleRealsKeepSevenSignificantDigits) {
  const Case<float, std::string> cases[] = {
      {2400, " 2400"},
      {0, " 0"},
      {-0.0f, " 0"},
      {-5, "-5"},
      {1.5, " 1.5"},
      {-0.25, "-0.25"},
      {0.1f, " 0.1"},
      {0.05f, " 0.05"},
      {1234567, " 1234567"},
      {12345678, " 12345680"},
      {1.0f / 3, " 0.3333333"},
      {2.0f / 3, " 0.6666667"},
      {65535, " 65535"},
      {1439, " 1439"},
  };
  ExpectConversions(PrintedSingle, cases);
}

TEST(PrintedNumbers, DoubleRealsKeepSixteenSignificantDigits) {
  const Case<double, std::string> cases[] = {
      {1.0 / 3, " 0.3333333333333333"},
      {2400.5, " 2400.5"},
      {-1, "-1"},
      {0.1, " 0.1"},
      {1024000, " 1024000"},
      {123456789012.25, " 123456789012.25"},
      // Rounded to 16 digits, not printed with the binary value's long tail.
      {0.1 + 0.2, " 0.3"},
      // Far outside any drop-file value: an exponent instead of hundreds of digits.
      {1e300, " 1E+300"},
      {-2.5e20, "-2.5E+20"},
  };
  ExpectConversions(PrintedDouble, cases);
}

// A drop file's reader stops at an "E" and reads what it gets as a single or double real: the
// written forms have no exponent and as many digits as the value needs to come back.
TEST(WrittenNumbers, PlainDigitsThatReadBackAsTheSameValue) {
  const Case<float, std::string> singles[] = {
      {2400, " 2400"},
      {-5, "-5"},
      {0.1f, " 0.1"},
      {0, " 0"},
      {1e15f, " 1000000000000000"},
      {12345678, " 12345678"},
      {1.0f / 3, " 0.33333334"},
      {1e-10f, " 0.0000000001"},
      {std::numeric_limits<float>::max(), " 340282350000000000000000000000000000000"},
  };
  ExpectConversions(WrittenSingle, singles);
  const Case<double, std::string> doubles[] = {
      {150.5, " 150.5"},
      {0.1 + 0.2, " 0.30000000000000004"},
      {1234567890123456789.0, " 1234567890123456800"},
      {-2.5e20, "-250000000000000000000"},
      {1e-12, " 0.000000000001"},
  };
  ExpectConversions(WrittenDouble, doubles);
}

// Every finite single and double real, drawn as random bit patterns (huge, tiny, subnormal):
// written, then read as a drop-file reader reads it, it is the same value.
TEST(WrittenNumbers, EveryRealReadsBackAsItself) {
  std::mt19937_64 random(1492);
  for (int round = 0; round < 20000; ++round) {
    const uint64_t bits = random();
    const float single = std::bit_cast<float>(static_cast<uint32_t>(bits));
    const double real = std::bit_cast<double>(bits);
    if (std::isfinite(single)) {
      const std::string text = WrittenSingle(single);
      EXPECT_EQ(text.find_first_not_of(" -.0123456789"), std::string::npos) << text;
      EXPECT_EQ(ToSingle(TextToNumber(text)), single) << text;
    }
    if (std::isfinite(real)) {
      const std::string text = WrittenDouble(real);
      EXPECT_EQ(text.find_first_not_of(" -.0123456789"), std::string::npos) << text;
      EXPECT_EQ(TextToNumber(text), real) << text;
    }
  }
}

TEST(PrintedNumbers, IntegersAndTheDropFileForms) {
  EXPECT_EQ(PrintedInteger(65535), " 65535");
  EXPECT_EQ(PrintedInteger(-7), "-7");
  EXPECT_EQ(PrintedInteger(0), " 0");
  EXPECT_EQ(DropFileNumber(2400), " 2400 ");
  EXPECT_EQ(DropFileNumber(-3), "-3 ");
  EXPECT_EQ(DropFileDouble(1.5), " 1.5 ");
  EXPECT_EQ(DropFileDouble(1e15), " 1000000000000000 ");
  EXPECT_EQ(DropFileInteger(12), " 12 ");
}

}  // namespace
