#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The number conventions every drop file, the command line and the printed texts share.

// Text to number: leading blanks skipped, optional sign, digits and one decimal point up to the
// first other character; "&H" introduces hexadecimal digits; no number gives 0.
double TextToNumber(std::string_view text);

// Nearest whole number, halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
int64_t RoundHalfEven(double value);

// A real held in a 16- or 32-bit integer field: rounded half to even, then held to the field's
// range (a drop file's out-of-range count must not wrap into a different value).
int16_t ToInt16(double value);
int32_t ToInt32(double value);

// The printed form of a number: a blank or a minus, then the digits, no point for whole values,
// at most 7 significant digits for single reals and 16 for double reals. " 2400", "-5", " 1.5".
std::string PrintedSingle(float value);
std::string PrintedDouble(double value);
std::string PrintedInteger(int64_t value);

// The same with the one trailing blank that drop files carry: " 2400 ".
inline std::string DropFileNumber(float value) { return PrintedSingle(value) + " "; }
inline std::string DropFileDouble(double value) { return PrintedDouble(value) + " "; }
inline std::string DropFileInteger(int64_t value) { return PrintedInteger(value) + " "; }
