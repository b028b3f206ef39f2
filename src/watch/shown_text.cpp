#include "watch/shown_text.h"

#include "host/cp437.h"

namespace {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string ShownText(std::string_view cp437) {
  std::string out;
  for (char byte : cp437) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(byte)));
  return out;
}
