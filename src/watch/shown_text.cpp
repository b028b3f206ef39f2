/*
 * Turns code page 437 text into UTF-8, reading each byte as unsigned.
 */
#include "watch/shown_text.h"

#include "host/cp437.h"

std::string ShownText(std::string_view cp437) {
  std::string out;
  for (char byte : cp437) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(byte)));
  return out;
}
