#include "terminal/embedded_codes.h"

namespace {

// A character that is not a hexadecimal digit, or is past the end of the text, counts as 0.
int HexDigit(const std::string& text, size_t at) {
  if (at >= text.size()) return 0;
  char c = text[at];
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

EmbeddedCode AtX(const std::string& text, size_t at) {
  char after = at + 2 < text.size() ? text[at + 2] : '\0';
  // Lower-case b, i and n only: a colour code whose background digit is B stays a colour code.
  if (after == 'b') return {CodeKind::Blink, 3};
  if (after == 'i') return {CodeKind::Inverse, 3};
  if (after == 'n') return {CodeKind::Normal, 3};
  return {CodeKind::Colour, 4, HexDigit(text, at + 2), HexDigit(text, at + 3)};
}

}  // namespace

EmbeddedCode NextCode(const std::string& text, size_t at) {
  if (text[at] != '@') return {CodeKind::Plain, 1};
  char next = at + 1 < text.size() ? text[at + 1] : '\0';
  if (next == 'X') return AtX(text, at);
  if (next == '@') return {CodeKind::AtAt, 2};
  size_t close = text.find('@', at + 1);
  if (close != std::string::npos) return {CodeKind::Macro, close - at + 1};
  return {CodeKind::LoneAt, 2};
}
