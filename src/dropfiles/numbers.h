#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The number conventions every drop file, the command line and the printed texts share.

// Text to number: leading blanks skipped, optional sign, digits and one decimal point up to the
// first other character; "&H" introduces hexadecimal digits; no number gives 0. Digits too small
// for a double read as 0, too large as the largest double.
double TextToNumber(std::string_view text);

// Nearest whole number, halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
int64_t RoundHalfEven(double value);

// A real held in a 16- or 32-bit integer field: rounded half to even, then held to the field's
// range (a drop file's out-of-range count must not wrap into a different value).
int16_t ToInt16(double value);
int32_t ToInt32(double value);
// A real held in a single-real field: beyond the single range it is the largest single real of
// its sign, not infinity, so that it still writes back as a number (and NaN is 0).
float ToSingle(double value);

// The printed form of a number: a blank or a minus, then the digits, no point for whole values,
// at most 7 significant digits for single reals and 16 for double reals. " 2400", "-5", " 1.5".
std::string PrintedSingle(float value);
std::string PrintedDouble(double value);
std::string PrintedInteger(int64_t value);

// The form a drop file is written with: the printed form, but never with an exponent, and with
// more digits (up to 17) where 7 or 16 would read back (TextToNumber, then ToSingle for a single
// real) as another value. " 1000000000000000", " 12345678".
std::string WrittenSingle(float value);
std::string WrittenDouble(double value);

// The same with the one trailing blank that drop files carry: " 2400 ".
inline std::string DropFileNumber(float value) { return WrittenSingle(value) + " "; }
inline std::string DropFileDouble(double value) { return WrittenDouble(value) + " "; }
inline std::string DropFileInteger(int64_t value) { return PrintedInteger(value) + " "; }
