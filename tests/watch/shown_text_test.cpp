#include "watch/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What a caller's name may carry to the sysop's terminal: every control byte and every byte
// that a terminal in 8-bit mode reads as a control (9Bh is CSI there) comes out as a glyph.
TEST(ShownText, ControlBytesBecomeGlyphs) {
  struct Case {
    const char* name;
    std::string in, out;
  };
  const Case cases[] = {
      {"plain text", "JOHN SMITH", "JOHN SMITH"},
      {"a clipboard write", "\x1b]52;c;ZWNobw==\x07", "\xe2\x86\x90]52;c;ZWNobw==\xe2\x80\xa2"},
      {"a cursor report request", "\x1b[6n", "\xe2\x86\x90[6n"},
      {"CSI as one byte", "\x9b" "2J", "\xc2\xa2" "2J"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), "a b\xe2\x8c\x82"},
      {"a line end", "x\r\ny", "x\xe2\x99\xaa\xe2\x97\x99y"},
      {"letters of the PC", "J\x94rg", "J\xc3\xb6rg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shown = ShownText(c.in);
    EXPECT_EQ(shown, c.out);
    for (unsigned char byte : shown) EXPECT_FALSE(byte < 0x20 || byte == 0x7f) << "a control byte got through";
  }
}

}  // namespace
