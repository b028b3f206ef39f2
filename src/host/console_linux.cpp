// The sysop's screen on Linux: page 0 of the emulated video memory drawn with ncursesw.
#include <curses.h>
#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/caller_identity.h"
#include "host/console.h"
#include "host/cp437.h"
#include "host/file_identity.h"
#include "host/monotonic_clock.h"
#include "host/video_memory.h"

namespace {

constexpr int kRows = 25, kColumns = 80;

// PC colour number (blue is 1, red 4) to curses colour number (red is 1, blue 4).
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The terminal's own screen comes back at the end; the door's last screen (a closing line, or why
// it could not start) is written onto it as plain text, as a DOS program's screen stayed.
void LeaveScreenText(const VideoMemory& video) {
  uint16_t segment = video.DisplaySegment();
  std::string rows[kRows];
  int last = -1;
  for (int row = 0; row < kRows; ++row) {
    int end = kColumns;
    while (end > 0 && video.CharAt(row, end - 1, segment) == ' ') --end;
    for (int column = 0; column < end; ++column)
      AppendUtf8(rows[row], Cp437ToUnicode(video.CharAt(row, column, segment)));
    if (end > 0) last = row;
  }
  std::string text;
  for (int row = 0; row <= last; ++row) text += rows[row] + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void WriteStderr(const std::string& message) {
  const std::string line = "tidmrk: " + message + "\n";
  if (write(STDERR_FILENO, line.data(), line.size()) < 0) {
    // Nowhere left to say it.
  }
}

// Run without a terminal (by a daemon, output to a file), or with the caller on it: nothing is
// drawn, and why a call could not start goes to standard error.
class NullConsole : public Console {
 public:
  explicit NullConsole(SysopStderr sysop_stderr) : stderr_(sysop_stderr) {}
  void Report(const std::string& message) override { stderr_.Say(message); }
  void Refresh(const VideoMemory&) override {}
  void MaybeRefresh(const VideoMemory&) override {}
  void Suspend() override {}
  void Resume() override {}
  bool HasTerminal() const override { return false; }
  int InputFd() const override { return -1; }

 private:
  SysopStderr stderr_;
};

// How the attribute byte's colours reach the terminal: 16 foregrounds as colours of their own,
// bright as bold over 8 colours, or no colour at all.
enum class Palette { kSixteen, kEightBold, kNone };

class CursesConsole : public Console {
 public:
  explicit CursesConsole(SCREEN* screen) : screen_(screen) { Setup(); }
  ~CursesConsole() override {
    endwin();
    delscreen(screen_);
    if (last_video_) LeaveScreenText(*last_video_);
  }
  CursesConsole(const CursesConsole&) = delete;
  CursesConsole& operator=(const CursesConsole&) = delete;

  void Refresh(const VideoMemory& video) override;
  void MaybeRefresh(const VideoMemory& video) override {
    if (NowUs() - last_draw_us_ >= kStreamRefreshUs) Refresh(video);
  }
  void Suspend() override {
    def_prog_mode();
    endwin();
  }
  void Resume() override {
    reset_prog_mode();
    clearok(curscr, TRUE);  // the shell left its own text on the terminal
    refresh();
  }
  bool HasTerminal() const override { return true; }
  int InputFd() const override { return STDIN_FILENO; }
  void ShowHint(const std::string& hint) override {
    hint_ = hint;
    drawn_ = false;
  }

 private:
  void Setup();
  void SetupColours();
  short PairFor(int foreground, int background) const;
  attr_t AttributesFor(uint8_t attribute, short& pair) const;
  void DrawCells(const VideoMemory& video, int rows, int columns);
  void PlaceCursor(const VideoMemory& video, int rows, int columns);

  SCREEN* screen_;
  const VideoMemory* last_video_ = nullptr;  // outlives the console (both belong to the host)
  Palette palette_ = Palette::kNone;
  bool drawn_ = false;
  unsigned generation_ = 0;
  unsigned bells_ = 0;
  int lines_ = 0, cols_ = 0;
  long long last_draw_us_ = 0;
  std::string hint_;
};

void CursesConsole::Setup() {
  cbreak();  // Ctrl-C stays a signal: it ends the call the orderly way
  noecho();
  nonl();  // Enter reads as CR, as on the PC
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(25);  // a lone Esc is a key of its own, not the start of a sequence for long
  leaveok(stdscr, FALSE);
  SetupColours();
}

// Pair numbers are (foreground XOR 7) * 8 + background, so light grey on black, the PC's
// default, is pair 0, the terminal's default pair.
void CursesConsole::SetupColours() {
  if (!has_colors() || start_color() == ERR) return;
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  int foregrounds = 0;
  if (COLORS >= 16 && COLOR_PAIRS >= 128) {
    palette_ = Palette::kSixteen;
    foregrounds = 16;
  } else if (COLOR_PAIRS >= 64) {
    palette_ = Palette::kEightBold;
    foregrounds = 8;
  } else {
    return;
  }
  for (int fg = 0; fg < foregrounds; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      short pair = PairFor(fg, bg);
      if (pair == 0) continue;
      short curses_fg = static_cast<short>(kPcToCurses[fg & 7] + (fg & 8));
      init_pair(pair, curses_fg, kPcToCurses[bg]);
    }
  }
}

short CursesConsole::PairFor(int foreground, int background) const {
  return static_cast<short>((foreground ^ 7) * 8 + background);
}

attr_t CursesConsole::AttributesFor(uint8_t attribute, short& pair) const {
  int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
  attr_t attrs = (attribute & 0x80) ? A_BLINK : A_NORMAL;
  switch (palette_) {
    case Palette::kSixteen: pair = PairFor(fg, bg); break;
    case Palette::kEightBold:
      pair = PairFor(fg & 7, bg);
      if (fg & 8) attrs |= A_BOLD;
      break;
    case Palette::kNone:
      pair = 0;
      if (fg & 8) attrs |= A_BOLD;
      if (bg != 0) attrs |= A_REVERSE;
      break;
  }
  return attrs;
}

void CursesConsole::DrawCells(const VideoMemory& video, int rows, int columns) {
  uint16_t segment = video.DisplaySegment();
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      short pair = 0;
      attr_t attrs = AttributesFor(video.AttrAt(row, column, segment), pair);
      wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(video.CharAt(row, column, segment))), L'\0'};
      cchar_t cell;
      setcchar(&cell, glyph, attrs, pair, nullptr);
      // The bottom-right cell cannot advance the cursor; curses still draws it.
      mvadd_wch(row, column, &cell);
    }
  }
}

void CursesConsole::PlaceCursor(const VideoMemory& video, int rows, int columns) {
  int row = video.CursorRow(), column = video.CursorColumn();
  bool shown = video.CursorVisible() && row >= 0 && row < rows && column >= 0 && column < columns;
  curs_set(shown ? 1 : 0);
  if (shown) move(row, column);
}

void CursesConsole::Refresh(const VideoMemory& video) {
  last_video_ = &video;
  unsigned generation = video.Generation();
  bool resized = LINES != lines_ || COLS != cols_;
  if (drawn_ && generation == generation_ && !resized) return;
  if (resized) erase();  // a smaller terminal shows the top-left part that fits
  lines_ = LINES;
  cols_ = COLS;
  int rows = LINES < kRows ? LINES : kRows, columns = COLS < kColumns ? COLS : kColumns;
  DrawCells(video, rows, columns);
  if (!hint_.empty() && LINES > kRows) mvaddnstr(kRows, 0, hint_.c_str(), COLS);
  PlaceCursor(video, rows, columns);
  if (video.Bells() != bells_) {
    beep();
    bells_ = video.Bells();
  }
  refresh();
  generation_ = generation;
  drawn_ = true;
  last_draw_us_ = NowUs();
}

bool IsUtf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (strcmp(codeset, "UTF-8") == 0 || strcmp(codeset, "utf8") == 0);
}

// ncursesw writes the box characters as UTF-8 only under a UTF-8 locale; the sysop's own locale
// is kept when it is one.
void ChooseUtf8Locale() {
  setlocale(LC_ALL, "");
  if (IsUtf8Locale()) return;
  if (setlocale(LC_CTYPE, "C.UTF-8") && IsUtf8Locale()) return;
  setlocale(LC_CTYPE, "en_US.UTF-8");
}

}  // namespace

SysopStderr::SysopStderr(const std::vector<std::string>& caller_links) {
  const std::optional<FileIdentity> err = IdentityOfDescriptor(STDERR_FILENO);
  if (!err) return;  // closed: nothing reaches anyone there
  for (const std::string& link : caller_links)
    for (const FileIdentity& identity : LinkIdentities(link))
      if (SameObject(*err, identity)) callers_ = true;
}

void SysopStderr::Say(const std::string& message) const {
  if (!callers_) WriteStderr(message);
}

std::unique_ptr<Console> MakeConsole(bool headless, SysopStderr sysop_stderr) {
  const char* term = getenv("TERM");
  if (headless || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || !term || !*term)
    return std::make_unique<NullConsole>(sysop_stderr);
  ChooseUtf8Locale();
  // newterm, unlike initscr, reports an unknown terminal instead of ending the program.
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (!screen) return std::make_unique<NullConsole>(sysop_stderr);
  set_term(screen);
  return std::make_unique<CursesConsole>(screen);
}
