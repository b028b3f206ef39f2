#include "dropfiles/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the digits before the decimal point are more than zeros.
bool HasWholePart(std::string_view number) {
  for (char c : number.substr(0, number.find('.'))) {
    if (c != '0') return true;
  }
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The value of the hexadecimal digits at the start of text (after the marker); 0 when none.
// Read as an unsigned value: port addresses are the only use, and they are all positive.
double HexDigits(std::string_view text) {
  double value = 0;
  for (char c : text) {
    int digit = HexValue(c);
    if (digit < 0) break;
    // Held at the largest double, as the decimal digits are: infinity has no form to write back.
    value = std::min(value * 16 + digit, std::numeric_limits<double>::max());
  }
  return value;
}

// Values of at least this size, or smaller than the lower bound, print with an exponent: on a
// screen the plain form of 1e300 would be a 300-digit line. Drop files never get the exponent
// (their readers stop at the "E"), only the plain digits.
constexpr double kPlainUpper = 1e15;
constexpr double kPlainLower = 1e-9;

// A magnitude rounded to some significant digits: the digits without trailing zeros, and the
// decimal exponent of the first.
struct Digits {
  std::string mantissa;
  int exponent;
  double rounded;  // the value they spell
};

Digits SignificantDigits(double magnitude, int digits) {
  char buffer[64];
  // %e gives exactly rounded significant digits and the decimal exponent.
  std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, magnitude);
  Digits result{"", 0, std::strtod(buffer, nullptr)};
  const char* p = buffer;
  for (; *p != 'e'; ++p) {
    if (IsDigit(*p)) result.mantissa.push_back(*p);
  }
  result.exponent = std::atoi(p + 1);
  while (result.mantissa.size() > 1 && result.mantissa.back() == '0') result.mantissa.pop_back();
  return result;
}

std::string PlainForm(const Digits& d) {
  const int point = d.exponent + 1;  // digits before the decimal point
  const int count = static_cast<int>(d.mantissa.size());
  if (point <= 0) return "0." + std::string(-point, '0') + d.mantissa;
  if (point >= count) return d.mantissa + std::string(point - count, '0');
  return d.mantissa.substr(0, point) + "." + d.mantissa.substr(point);
}

std::string ExponentForm(const Digits& d) {
  std::string text(1, d.mantissa[0]);
  if (d.mantissa.size() > 1) text.append(".").append(d.mantissa, 1);
  char tail[16];
  std::snprintf(tail, sizeof tail, "E%c%02d", d.exponent < 0 ? '-' : '+', std::abs(d.exponent));
  return text + tail;
}

std::string Printed(double value, int digits) {
  if (!std::isfinite(value) || value == 0) return " 0";
  const char sign = value < 0 ? '-' : ' ';
  const Digits d = SignificantDigits(std::fabs(value), digits);
  // Rounding may have carried the value over the bound (9.9999999e14 -> 1e15).
  const bool exponent = d.rounded >= kPlainUpper || d.rounded < kPlainLower;
  return sign + (exponent ? ExponentForm(d) : PlainForm(d));
}

// The value a drop-file reader gets from text, in a field of the value's type.
float ReadBack(std::string_view text, float) { return ToSingle(TextToNumber(text)); }
double ReadBack(std::string_view text, double) { return TextToNumber(text); }

// The plain form with `digits` significant digits, or with as many more as it takes to read back
// as the very value: 7 digits do not tell every single real from its neighbours (12345678 would
// come back as 12345680), 16 not every double. 17 always do.
template <typename Real>
std::string WrittenForm(Real value, int digits) {
  if (!std::isfinite(value) || value == 0) return " 0";
  const char sign = value < 0 ? '-' : ' ';
  std::string text;
  for (; digits <= 17; ++digits) {
    text = sign + PlainForm(SignificantDigits(std::fabs(static_cast<double>(value)), digits));
    if (ReadBack(text, value) == value) break;
  }
  return text;
}

}  // namespace

double TextToNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  text.remove_prefix(i);

  // The hexadecimal marker is taken in either case: a sysop typing addr=&h2e8 means the same port.
  if (text.size() >= 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h')) {
    return HexDigits(text.substr(2));
  }

  std::size_t end = 0;
  bool negative = false;
  if (end < text.size() && (text[end] == '+' || text[end] == '-')) {
    negative = text[end] == '-';
    ++end;
  }
  const std::size_t start = end;
  bool digits = false;
  while (end < text.size() && IsDigit(text[end])) ++end, digits = true;
  if (end < text.size() && text[end] == '.') {
    ++end;
    while (end < text.size() && IsDigit(text[end])) ++end, digits = true;
  }
  if (!digits) return 0;

  // from_chars gives the correctly rounded value of the digits taken (no sign, no exponent).
  double value = 0;
  std::string_view number = text.substr(start, end - start);
  auto result =
      std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::fixed);
  if (result.ec == std::errc::result_out_of_range) {
    // Too small for a double is as good as 0; too large is held at the largest double, so that
    // it stays a number the door can write back.
    if (!HasWholePart(number)) return 0;
    value = std::numeric_limits<double>::max();
  } else if (result.ec != std::errc()) {
    return 0;
  }
  return negative ? -value : value;
}

int64_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  // nearbyint uses the current rounding mode, which is round-to-nearest-even unless changed.
  double rounded = std::nearbyint(value);
  constexpr double kLimit = 9223372036854775807.0;  // 2^63
  if (rounded >= kLimit) return std::numeric_limits<int64_t>::max();
  if (rounded <= -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(rounded);
}

int16_t ToInt16(double value) {
  const int64_t whole = RoundHalfEven(value);
  if (whole > INT16_MAX) return INT16_MAX;
  if (whole < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(whole);
}

int32_t ToInt32(double value) {
  const int64_t whole = RoundHalfEven(value);
  if (whole > INT32_MAX) return INT32_MAX;
  if (whole < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(whole);
}

float ToSingle(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLargest = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(value, -kLargest, kLargest));
}

std::string PrintedSingle(float value) { return Printed(value, 7); }

std::string PrintedDouble(double value) { return Printed(value, 16); }

std::string WrittenSingle(float value) { return WrittenForm(value, 7); }

std::string WrittenDouble(double value) { return WrittenForm(value, 16); }

std::string PrintedInteger(int64_t value) {
  std::string digits = std::to_string(value);
  return value < 0 ? digits : " " + digits;
}
