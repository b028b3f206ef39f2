// The number conventions against models built from the C library: text to number (strtod on the
// digits the rules take), halves to even, the integer and single-real fields' ranges, and the
// printed and written forms (the digits they may hold, the value they read back as).
//
// Input: the text to read; its first 8 bytes also serve as a double's bits and its first 4 as a
// single's, so the printed forms see huge, tiny and subnormal values as well as read ones.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "dropfiles/numbers.h"
#include "fuzz_support.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The rules read off the text, the value by strtod: blanks, "&H" and hex digits, or a sign,
// digits and one point; at least one digit, or 0. Beyond the double range the largest double.
double ModelNumber(std::string_view text, bool& exact) {
  exact = true;
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  if (text.size() >= 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h')) {
    std::string hex = "0x";
    for (char c : text.substr(2)) {
      if (HexValue(c) < 0) break;
      hex.push_back(c);
    }
    if (hex.size() == 2) return 0;
    // The reader adds digit by digit, which rounds once 13 digits (52 bits) are passed.
    exact = hex.size() - 2 <= 13;
    const double value = std::strtod(hex.c_str(), nullptr);
    return std::isinf(value) ? std::numeric_limits<double>::max() : value;
  }
  std::string number;
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) number.push_back(text[at++]);
  bool digits = false;
  while (at < text.size() && IsDigit(text[at])) number.push_back(text[at++]), digits = true;
  if (at < text.size() && text[at] == '.') {
    number.push_back(text[at++]);
    while (at < text.size() && IsDigit(text[at])) number.push_back(text[at++]), digits = true;
  }
  if (!digits) return 0;
  const double value = std::strtod(number.c_str(), nullptr);
  if (std::isinf(value)) return std::copysign(std::numeric_limits<double>::max(), value);
  return value;
}

int64_t ModelRound(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775807.0) return std::numeric_limits<int64_t>::min();
  const double below = std::floor(value);
  const double rest = value - below;
  double nearest = below;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(below, 2) != 0)) nearest = below + 1;
  return static_cast<int64_t>(nearest);
}

template <typename Int>
Int ModelHeld(double value) {
  const int64_t whole = ModelRound(value);
  if (whole > std::numeric_limits<Int>::max()) return std::numeric_limits<Int>::max();
  if (whole < std::numeric_limits<Int>::min()) return std::numeric_limits<Int>::min();
  return static_cast<Int>(whole);
}

float ModelSingle(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLargest = std::numeric_limits<float>::max();
  if (value > kLargest) return std::numeric_limits<float>::max();
  if (value < -kLargest) return -std::numeric_limits<float>::max();
  return static_cast<float>(value);
}

// The printed form: a blank or minus, then the plain digits (no point for a whole value, no
// trailing zero after one) or, out of the plain range, d.ddd E+nn. It spells the value rounded to
// `digits` significant digits, which printf rounds exactly.
void CheckPrinted(double value, const std::string& text, int digits) {
  if (!std::isfinite(value) || value == 0) {
    FUZZ_CHECK_EQ(text, " 0");
    return;
  }
  FUZZ_CHECK(text.size() >= 2);
  FUZZ_CHECK_EQ(text[0], value < 0 ? '-' : ' ');
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, std::fabs(value));
  const double rounded = std::strtod(buffer, nullptr);
  const std::string body = text.substr(1);
  const std::size_t e = body.find('E');
  if (rounded >= 1e15 || rounded < 1e-9) {
    FUZZ_CHECK(e != std::string::npos);
    const std::string mantissa = body.substr(0, e);
    FUZZ_CHECK(IsDigit(mantissa[0]) && mantissa[0] != '0');
    FUZZ_CHECK(mantissa.size() == 1 || (mantissa[1] == '.' && mantissa.back() != '0'));
    FUZZ_CHECK(body[e + 1] == '+' || body[e + 1] == '-');
    FUZZ_CHECK_EQ(std::strtod(body.c_str(), nullptr), rounded);
    return;
  }
  FUZZ_CHECK(e == std::string::npos);
  FUZZ_CHECK(body.find_first_not_of(".0123456789") == std::string::npos);
  const std::size_t point = body.find('.');
  if (point != std::string::npos) {
    FUZZ_CHECK(point > 0 && body.back() != '0' && body.back() != '.');
    FUZZ_CHECK(body.find('.', point + 1) == std::string::npos);
  }
  FUZZ_CHECK(body[0] != '0' || body.size() == 1 || body[1] == '.');
  FUZZ_CHECK_EQ(std::strtod(body.c_str(), nullptr), rounded);
}

// The written form: plain digits only, reading back (as the drop-file readers read a field of
// this type) as the value itself; the printed form whenever that already does.
template <typename Real, typename ReadBack>
void CheckWritten(Real value, const std::string& written, const std::string& printed, ReadBack read_back) {
  if (!std::isfinite(value)) return;
  FUZZ_CHECK(written.find_first_not_of(" -.0123456789") == std::string::npos);
  FUZZ_CHECK(written.size() >= 2 && (written[0] == ' ' || written[0] == '-'));
  FUZZ_CHECK_EQ(read_back(written), value);
  if (printed.find('E') == std::string::npos && read_back(printed) == value) FUZZ_CHECK_EQ(written, printed);
}

void CheckReal(double real) {
  CheckPrinted(real, PrintedDouble(real), 16);
  CheckWritten(real, WrittenDouble(real), PrintedDouble(real),
               [](const std::string& t) { return TextToNumber(t); });
  FUZZ_CHECK_EQ(RoundHalfEven(real), ModelRound(real));
  FUZZ_CHECK_EQ(ToInt16(real), ModelHeld<int16_t>(real));
  FUZZ_CHECK_EQ(ToInt32(real), ModelHeld<int32_t>(real));
  const float single = ToSingle(real);
  FUZZ_CHECK_EQ(std::bit_cast<uint32_t>(single), std::bit_cast<uint32_t>(ModelSingle(real)));
}

void CheckSingle(float single) {
  CheckPrinted(single, PrintedSingle(single), 7);
  CheckWritten(single, WrittenSingle(single), PrintedSingle(single),
               [](const std::string& t) { return ToSingle(TextToNumber(t)); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  bool exact = true;
  const double expected = ModelNumber(text, exact);
  const double read = TextToNumber(text);
  FUZZ_CHECK(!std::isnan(read) && !std::isinf(read));
  if (exact) {
    FUZZ_CHECK_EQ(read, expected);
  } else {
    FUZZ_CHECK(std::fabs(read - expected) <= std::fabs(expected) * 1e-12);
  }
  CheckReal(read);
  CheckSingle(ToSingle(read));

  uint64_t bits = 0;
  std::memcpy(&bits, data, size < sizeof bits ? size : sizeof bits);
  CheckReal(std::bit_cast<double>(bits));
  CheckSingle(std::bit_cast<float>(static_cast<uint32_t>(bits)));

  // A whole number prints as its digits behind a blank or minus and reads back as itself.
  const int64_t whole = static_cast<int64_t>(bits);
  const std::string integer = PrintedInteger(whole);
  FUZZ_CHECK(integer.size() >= 2 && integer[0] == (whole < 0 ? '-' : ' '));
  FUZZ_CHECK_EQ(TextToNumber(integer), static_cast<double>(whole));
  return 0;
}
