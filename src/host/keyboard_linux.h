#pragma once
#include <memory>
#include <string>

#include "host/keyboard.h"

// The curses key codes the decoder understands, named here so that code outside host/ (the
// tests) needs no curses header.
namespace curses_key {
int F(int n);  // function key n
extern const int kUp, kDown, kLeft, kRight, kHome, kEnd, kPageUp, kPageDown, kInsert, kDelete;
extern const int kBackspace, kEnter, kResize, kBackTab;
}  // namespace curses_key

// The PC key for a curses key code: a KEY_* code or a character (a code page 437 byte for
// characters beyond ASCII). "" for a key the PC keyboard had no code for.
std::string PcKeyFromCurses(int code, bool is_key_code);
// The PC key for Esc followed at once by character c (the terminal's Alt-c): Alt-letter as
// 0 + its scan code. "" when c makes no Alt key, and the two stay Esc and c.
std::string PcAltKey(int c);

// The sysop's keyboard on Linux. Under the curses console it reads keys through curses; with no
// console but a terminal on stdin, raw bytes from stdin; otherwise no keys at all. A headless door
// (its caller on stdin) has no keys: the caller's bytes must never count as the sysop's.
class LinuxKeyboard : public Keyboard {
 public:
  explicit LinuxKeyboard(bool curses_console, bool headless = false);
  ~LinuxKeyboard() override;
  LinuxKeyboard(const LinuxKeyboard&) = delete;
  LinuxKeyboard& operator=(const LinuxKeyboard&) = delete;

  std::string ReadKey() override;
  // Readable when a key is typed, or -1 when there is no keyboard.
  int Fd() const { return fd_; }

 private:
  enum class Source { kCurses, kRawTty, kNone };
  std::string ReadCursesKey();
  std::string ReadRawKey();

  Source source_ = Source::kNone;
  int fd_ = -1;
  struct SavedTty;
  std::unique_ptr<SavedTty> saved_;  // stdin's settings as found, put back at the end
};
