#pragma once
#include <cstdint>
#include <string>

// The PC's character set (code page 437) as Unicode: what a cell's character byte looks like.
// Codes 1..31 and 127 are the glyphs the PC showed for them; 0 shows as a blank.
char32_t Cp437ToUnicode(uint8_t code);
// The code page 437 byte for a typed character, or -1 when the set has none.
int UnicodeToCp437(char32_t character);
// A character of the Basic Multilingual Plane (every glyph of the set is one) as UTF-8.
void AppendUtf8(std::string& out, char32_t c);
