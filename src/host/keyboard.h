#pragma once
#include <string>

// The sysop's local keyboard, read without waiting. A key is one byte, or two bytes for an
// extended key: byte 0 followed by the PC scan code (F1..F10 = 59..68, Alt-X = 45, Alt-N = 49).
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // "" when no key is waiting.
  virtual std::string ReadKey() = 0;
};

namespace pc_key {
constexpr int kF1 = 59, kF3 = 61, kF4 = 62, kF5 = 63, kF7 = 65, kF8 = 66, kF10 = 68;
constexpr int kAltX = 45, kAltN = 49;
constexpr int kUp = 72, kDown = 80, kLeft = 75, kRight = 77, kHome = 71, kEnd = 79;
constexpr int kPageUp = 73, kPageDown = 81, kInsert = 82, kDelete = 83;
inline std::string Extended(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }
}  // namespace pc_key
