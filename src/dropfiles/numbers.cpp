#include "dropfiles/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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
    value = value * 16 + digit;
  }
  return value;
}

// Values of at least this size, or smaller than the lower bound, print with an exponent: the
// plain form of 1e300 would be a 300-digit line that no BBS reads back as a number anyway.
constexpr double kPlainUpper = 1e15;
constexpr double kPlainLower = 1e-9;

// value rounded to `digits` significant digits in the plain decimal form, without the sign.
std::string DecimalForm(double magnitude, int digits) {
  char buffer[64];
  // %e gives exactly rounded significant digits and the decimal exponent.
  std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, magnitude);
  std::string mantissa;
  const char* p = buffer;
  for (; *p != 'e'; ++p) {
    if (IsDigit(*p)) mantissa.push_back(*p);
  }
  int exponent = std::atoi(p + 1);
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();

  // Rounding may have carried the value over the bound (9.9999999e14 -> 1e15).
  double rounded = std::strtod(buffer, nullptr);
  if (rounded >= kPlainUpper || rounded < kPlainLower) {
    std::string text(1, mantissa[0]);
    if (mantissa.size() > 1) text.append(".").append(mantissa, 1);
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return text + tail;
  }

  const int point = exponent + 1;  // digits before the decimal point
  const int count = static_cast<int>(mantissa.size());
  if (point <= 0) return "0." + std::string(-point, '0') + mantissa;
  if (point >= count) return mantissa + std::string(point - count, '0');
  return mantissa.substr(0, point) + "." + mantissa.substr(point);
}

std::string Printed(double value, int digits) {
  if (!std::isfinite(value) || value == 0) return " 0";
  const char sign = value < 0 ? '-' : ' ';
  return sign + DecimalForm(std::fabs(value), digits);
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
  auto result = std::from_chars(number.data(), number.data() + number.size(), value,
                                std::chars_format::fixed);
  if (result.ec == std::errc::result_out_of_range) value = std::numeric_limits<double>::infinity();
  else if (result.ec != std::errc()) return 0;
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

std::string PrintedSingle(float value) { return Printed(value, 7); }

std::string PrintedDouble(double value) { return Printed(value, 16); }

std::string PrintedInteger(int64_t value) {
  std::string digits = std::to_string(value);
  return value < 0 ? digits : " " + digits;
}
