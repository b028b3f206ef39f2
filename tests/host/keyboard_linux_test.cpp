// Curses key codes to PC keys: one byte, or 0 followed by the scan code.
#include "host/keyboard_linux.h"

#include <gtest/gtest.h>

namespace {

// Expected value for a key without a character: the two-byte form, built by the same helper the
// host code offers.
std::string Ext(int scan) { return pc_key::Extended(scan); }

TEST(KeyDecoding, CursesKeyCodesBecomePcKeys) {
  struct Case {
    const char* name;
    int code;
    std::string expected;
  };
  // F1 to F10 run on from scan code 59, so F10 is 68, but F11 and F12 are 133 and 134. F13 and a
  // resize have no PC key and give an empty string.
  const Case cases[] = {
      {"F1", curses_key::F(1), Ext(59)},
      {"F3", curses_key::F(3), Ext(61)},
      {"F8", curses_key::F(8), Ext(66)},
      {"F10", curses_key::F(10), Ext(68)},
      {"F11", curses_key::F(11), Ext(133)},
      {"F12", curses_key::F(12), Ext(134)},
      {"F13", curses_key::F(13), ""},
      {"up", curses_key::kUp, Ext(72)},
      {"down", curses_key::kDown, Ext(80)},
      {"left", curses_key::kLeft, Ext(75)},
      {"right", curses_key::kRight, Ext(77)},
      {"home", curses_key::kHome, Ext(71)},
      {"end", curses_key::kEnd, Ext(79)},
      {"page up", curses_key::kPageUp, Ext(73)},
      {"page down", curses_key::kPageDown, Ext(81)},
      {"insert", curses_key::kInsert, Ext(82)},
      {"delete", curses_key::kDelete, Ext(83)},
      {"backspace", curses_key::kBackspace, "\b"},
      {"keypad enter", curses_key::kEnter, "\r"},
      {"shift-tab", curses_key::kBackTab, Ext(15)},
      {"resize is no key", curses_key::kResize, ""},
  };
  // The second argument says that the number is a curses key code; false, in the next test, says
  // it is a character.
  for (const Case& c : cases) EXPECT_EQ(PcKeyFromCurses(c.code, true), c.expected) << c.name;
}

TEST(KeyDecoding, CharactersBecomeBytes) {
  struct Case {
    const char* name;
    int code;
    std::string expected;
  };
  // Characters outside ASCII go through code page 437: 0xE9 becomes byte 0x82, which is 130, and
  // 0x2500 becomes 0xC4. A NUL gives nothing, because a zero byte announces a scan code.
  const Case cases[] = {
      {"letter", 'a', "a"},
      {"enter", '\r', "\r"},
      {"lone escape", 27, "\x1b"},
      {"control key", 3, "\x03"},
      {"delete byte is backspace", 127, "\b"},
      {"NUL would start an extended key", 0, ""},
      {"e acute is code page 437 130", 0xE9, "\x82"},
      {"box drawing typed", 0x2500, "\xC4"},
      {"no code page 437 form", 0x4E2D, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PcKeyFromCurses(c.code, false), c.expected) << c.name;
  // A character code that happens to equal a key code is still a character.
  EXPECT_NE(PcKeyFromCurses(curses_key::F(1), false), Ext(59));
}

TEST(KeyDecoding, EscapeFollowedByALetterIsAnAltKey) {
  struct Case {
    int c;
    std::string expected;
  };
  // Alt codes follow the keyboard's rows, not the alphabet: 'q' is 16, 'a' 30, 'z' 44, 'x' 45.
  // Both cases of a letter give the same key. '[' must give nothing, as Escape and '[' also open
  // terminal control sequences.
  const Case cases[] = {
      {'x', Ext(45)}, {'X', Ext(45)}, {'n', Ext(49)}, {'N', Ext(49)},  {'q', Ext(16)},
      {'a', Ext(30)}, {'m', Ext(50)}, {'z', Ext(44)}, {'1', Ext(120)}, {'0', Ext(129)},
      {'[', ""},      {27, ""},       {' ', ""},      {0xE9, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PcAltKey(c.c), c.expected) << c.c;
}

}  // namespace
