/*
 * Checks the mapping between code page 437 bytes and Unicode both ways, and the UTF-8 encoder that
 * turns a glyph into bytes. Sample glyphs are pinned to known code points first, so that the round
 * trip after them can't pass on two tables that merely agree with each other.
 */
#include "host/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437, GlyphsOfTheWholeSet) {
  struct Case {
    uint8_t code;
    char32_t glyph;
  };
  const Case cases[] = {
      {0, U' '},        {1, U'\u263A'},   {13, U'\u266A'},  {27, U'\u2190'},  {'A', U'A'},
      {'~', U'~'},      {127, U'\u2302'}, {128, U'\u00C7'}, {176, U'\u2591'}, {179, U'\u2502'},
      {196, U'\u2500'}, {201, U'\u2554'}, {205, U'\u2550'}, {219, U'\u2588'}, {224, U'\u03B1'},
      {227, U'\u03C0'}, {254, U'\u25A0'}, {255, U'\u00A0'},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.code), c.glyph) << int(c.code);
}

TEST(Cp437, TypedCharactersMapBackAndTheUpperHalfIsOneToOne) {
  for (int code = 0x20; code < 0x100; ++code) {
    // Byte 127 shows U+2302, and its way back is left open here.
    if (code == 0x7F) continue;
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(code))), code) << code;
  }
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);  // no euro sign in the set
  EXPECT_EQ(UnicodeToCp437(U'\n'), -1);
}

TEST(Cp437, GlyphsAsUtf8TakeOneTwoOrThreeBytes) {
  // The cases sit on both sides of the length changes: U+007F takes one byte and U+0080 two,
  // U+07FF two and U+0800 three.
  const struct {
    char32_t glyph;
    const char* utf8;
  } cases[] = {{U'A', "A"},
               {U'\u007F', "\x7F"},
               {U'\u0080', "\xC2\x80"},
               {U'\u00E9', "\xC3\xA9"},
               {U'\u07FF', "\xDF\xBF"},
               {U'\u0800', "\xE0\xA0\x80"},
               {U'\u2591', "\xE2\x96\x91"},
               {U'\uFFFD', "\xEF\xBF\xBD"}};
  for (const auto& c : cases) {
    // The leading "x" shows that the bytes are appended, not assigned.
    std::string out = "x";
    AppendUtf8(out, c.glyph);
    EXPECT_EQ(out, std::string("x") + c.utf8) << static_cast<uint32_t>(c.glyph);
  }
}

}  // namespace
