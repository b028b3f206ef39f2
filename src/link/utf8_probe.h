#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Does the caller's terminal speak UTF-8? The door asks for the cursor position, writes one
// character as its two UTF-8 bytes, and asks again: a UTF-8 terminal has moved one column, a
// code page 437 terminal two (each byte is a glyph there). No I/O here: the door sends the text,
// feeds the caller's bytes in and reads the verdict.

// The question, ending with the line put back: column 1, a cursor-position request, "é" as
// UTF-8, a second request, column 1 again and the line erased. Only ASCII controls and the two
// bytes C3h A9h, so telnet passes it as it is.
std::string Utf8ProbeText();
// Sent once the door stops waiting: column 1 and the line erased again.
std::string Utf8ProbeEraseText();

struct CursorReport {
  int row = 0;
  int column = 0;
  bool operator==(const CursorReport&) const = default;
};

// Picks cursor-position reports (ESC [ row ; column R) out of the caller's bytes, in any split
// across calls. Everything else (keys typed meanwhile, other sequences) is dropped: none of it
// may reach an answer. A number longer than five digits ends the sequence unread.
class CursorReportParser {
 public:
  void Feed(const uint8_t* bytes, size_t n);
  const std::vector<CursorReport>& Reports() const { return reports_; }
  // True while a report has begun (ESC, or ESC [ and digits) and not yet ended.
  bool InReport() const { return state_ != State::kText; }

 private:
  enum class State { kText, kEscape, kRow, kColumn };
  void Take(uint8_t byte);

  State state_ = State::kText;
  int row_ = 0, column_ = 0, digits_ = 0;
  std::vector<CursorReport> reports_;
};

enum class Utf8Verdict { kWaiting, kUtf8, kCp437 };

// kWaiting until two reports are in; then kUtf8 when the second is one column right of the first
// on the same row, else kCp437 (two columns, or anything a terminal should not have answered).
Utf8Verdict VerdictOf(const std::vector<CursorReport>& reports);

// Answers the door stopped waiting for may still come: a terminal behind a line-mode client
// (telnet without character mode, nc in a cooked terminal) sends them only with the next Enter.
// This takes as many reports as are owed out of the caller's bytes whenever they arrive. While
// any are owed, an ESC (or the start of a report) at the very end of what arrived is kept back
// until the next bytes show whether it begins one.
class LateAnswerFilter {
 public:
  // From any thread: this many answers are still to come.
  void Owe(int answers) { owed_.store(answers, std::memory_order_release); }
  // On the reading thread: the owed reports taken out of text, in place.
  void Filter(std::string& text);

 private:
  std::atomic<int> owed_{0};
  std::string held_;  // the start of a report kept back from the last call
};

// The length of the cursor-position report at text[at] (an ESC), 0 when none is there, or -1
// when text ends before it can tell.
int ReportLengthAt(const std::string& text, size_t at);
