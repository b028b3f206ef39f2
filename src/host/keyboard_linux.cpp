/*
 * Turns terminal input into PC keys, one per ReadKey call and without waiting. The constructor
 * settles on one source: curses, raw bytes from stdin, or none. Curses input goes through the
 * decoders, which return an empty string for keys with no PC code. In raw mode the destructor puts
 * the terminal settings back.
 */
#include "host/keyboard_linux.h"

#include <curses.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>

#include "host/cp437.h"

namespace curses_key {
int F(int n) { return KEY_F(n); }
const int kUp = KEY_UP, kDown = KEY_DOWN, kLeft = KEY_LEFT, kRight = KEY_RIGHT;
const int kHome = KEY_HOME, kEnd = KEY_END, kPageUp = KEY_PPAGE, kPageDown = KEY_NPAGE;
const int kInsert = KEY_IC, kDelete = KEY_DC, kBackspace = KEY_BACKSPACE, kEnter = KEY_ENTER;
const int kResize = KEY_RESIZE, kBackTab = KEY_BTAB;
}  // namespace curses_key

namespace {

// PC scan codes of F11 and F12 (F1..F10 are 59..68), and of Shift-Tab.
constexpr int kF11 = 133, kF12 = 134, kShiftTab = 15;

std::string CursesKeyCode(int code) {
  using namespace pc_key;
  // Curses numbers its function keys consecutively, as the PC does for F1 to F10, so F3 gives 59 +
  // 3 - 1 = 61. F11 and F12 break the run.
  if (code >= KEY_F(1) && code <= KEY_F(10)) return Extended(kF1 + code - KEY_F(1));
  if (code == KEY_F(11)) return Extended(kF11);
  if (code == KEY_F(12)) return Extended(kF12);
  switch (code) {
    case KEY_UP: return Extended(kUp);
    case KEY_DOWN: return Extended(kDown);
    case KEY_LEFT: return Extended(kLeft);
    case KEY_RIGHT: return Extended(kRight);
    case KEY_HOME:
    case KEY_A1: return Extended(kHome);
    case KEY_END:
    case KEY_C1: return Extended(kEnd);
    case KEY_PPAGE:
    case KEY_A3: return Extended(kPageUp);
    case KEY_NPAGE:
    case KEY_C3: return Extended(kPageDown);
    case KEY_IC: return Extended(kInsert);
    case KEY_DC: return Extended(kDelete);
    case KEY_BTAB: return Extended(kShiftTab);
    case KEY_BACKSPACE: return "\b";
    case KEY_ENTER: return "\r";
    default: return "";
  }
}

std::string CharacterKey(int c) {
  if (c == 127) return "\b";  // the Backspace key of most terminals
  if (c == 0) return "";      // a lone 0 would read as the start of an extended key
  if (c > 0 && c < 127) return std::string(1, static_cast<char>(c));
  // A negative c and a character outside code page 437 both end as -1, hence no key.
  int code = c > 127 ? UnicodeToCp437(static_cast<char32_t>(c)) : -1;
  return code < 0 ? "" : std::string(1, static_cast<char>(code));
}

// Alt-letter scan codes, a to z.
constexpr int kAltLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

}  // namespace

std::string PcKeyFromCurses(int code, bool is_key_code) {
  return is_key_code ? CursesKeyCode(code) : CharacterKey(code);
}

std::string PcAltKey(int c) {
  // The range test comes first because isalpha is defined only for unsigned char values and EOF.
  // For 'X', index 23 of the table gives 45.
  if (c >= 0 && c < 128 && std::isalpha(c)) return pc_key::Extended(kAltLetters[std::tolower(c) - 'a']);
  if (c >= '1' && c <= '9') return pc_key::Extended(120 + c - '1');  // Alt-1 .. Alt-9
  if (c == '0') return pc_key::Extended(129);
  return "";
}

struct LinuxKeyboard::SavedTty {
  struct termios settings {};
};

LinuxKeyboard::LinuxKeyboard(bool curses_console, bool headless) {
  if (headless) return;
  if (curses_console) {
    source_ = Source::kCurses;
    fd_ = STDIN_FILENO;
    return;
  }
  // Handed to saved_ only once the raw settings are in force, so the destructor restores nothing
  // that was never changed.
  auto saved = std::make_unique<SavedTty>();
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved->settings) != 0) return;
  struct termios raw = saved->settings;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));  // ISIG stays: Ctrl-C ends the call
  // With both at 0, read returns at once even when nothing is typed.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  saved_ = std::move(saved);
  source_ = Source::kRawTty;
  fd_ = STDIN_FILENO;
}

LinuxKeyboard::~LinuxKeyboard() {
  if (saved_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_->settings);
}

std::string LinuxKeyboard::ReadKey() {
  switch (source_) {
    case Source::kCurses: return ReadCursesKey();
    case Source::kRawTty: return ReadRawKey();
    case Source::kNone: break;
  }
  return "";
}

std::string LinuxKeyboard::ReadCursesKey() {
  // Keys the PC had no code for (resizes, mouse) are skipped, not reported as "no key".
  for (;;) {
    wint_t ch = 0;
    int kind = get_wch(&ch);
    // The console's nodelay mode makes an empty queue return ERR, which is what ends this loop.
    if (kind == ERR) return "";
    int code = static_cast<int>(ch);
    if (kind == OK && code == 27) {
      // A character already queued behind Esc may make an Alt key: Esc then 'x' returns Alt-X.
      // After Esc then '[', the '[' is pushed back, Esc is returned, and the next call reads '['.
      wint_t next = 0;
      int next_kind = get_wch(&next);
      if (next_kind == ERR) return "\x1b";
      if (next_kind == OK) {
        std::string alt = PcAltKey(static_cast<int>(next));
        if (!alt.empty()) return alt;
        unget_wch(static_cast<wchar_t>(next));
      } else {
        // A key code goes back through ungetch, since unget_wch would return it as a character.
        ungetch(static_cast<int>(next));
      }
      return "\x1b";
    }
    std::string key = PcKeyFromCurses(code, kind == KEY_CODE_YES);
    if (!key.empty()) return key;
  }
}

std::string LinuxKeyboard::ReadRawKey() {
  unsigned char byte = 0;
  // Nothing typed, end of input and a read error all count as no key.
  if (read(STDIN_FILENO, &byte, 1) != 1) return "";
  if (byte == 127) return "\b";
  if (byte == 0) return "";
  return std::string(1, static_cast<char>(byte));
}
