#pragma once
#include <cstddef>
#include <string>

// The one scanner of texts with embedded codes, shared by DoorOutput and PlainText.
enum class CodeKind {
  Plain,    // an ordinary character
  Blink,    // @Xb
  Inverse,  // @Xi
  Normal,   // @Xn
  Colour,   // @X + background digit + foreground digit
  AtAt,     // @@
  Macro,    // @NAME@, both signs included
  LoneAt,   // an @ with no later @: dropped with the character after it
};

struct EmbeddedCode {
  CodeKind kind = CodeKind::Plain;
  size_t length = 1;                   // characters the code covers (the end of the text may cut it short)
  int background = 0, foreground = 0;  // Colour only
};

// The code that starts at position at (0-based) of text; at must be inside the text.
EmbeddedCode NextCode(const std::string& text, size_t at);
