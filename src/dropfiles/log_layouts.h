#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The mail logs the viewer reads, as one table: where a line carries its day and month, whether
// a modem's CONNECT line is split, which lines are entries, and the shape that tells the layout
// from its lines.
struct LogLayout {
  std::string_view Name;    // the word of LOGLAYOUT= that forces it
  std::size_t DayColumn;    // 1-based: two characters
  std::size_t MonthColumn;  // 1-based: three characters
  bool BlankAfterDay;       // the column between day and month must be a blank
  bool SplitsConnectLines;  // "CONNECT" at 13-19 with LF CR at 20-21 gives two entries
  bool EmptyLineIsEntry;    // false where an empty line only separates runs
  // The strict shape of this layout's lines; nullptr for the layout taken when none fits.
  bool (*Shaped)(std::string_view line);
};

// Every layout, the DOS mailer's first (the default).
std::span<const LogLayout> LogLayouts();
const LogLayout& DosLogLayout();
const LogLayout& BinkdLogLayout();

// The layout a LOGLAYOUT= word names (any case), or nullptr (AUTO, or a word no layout has).
const LogLayout* LogLayoutNamed(std::string_view word);

// binkd's line: its mark (blank, "+", "-", "!" or "?"), a blank, "DD Mon HH:MM:SS [pid]", then a
// blank or the end.
bool BinkdShaped(std::string_view line);

// How many of a log's first non-empty lines decide its layout.
constexpr std::size_t kLayoutSampleLines = 16;

// The layout of a log from its first lines: the one whose shape more than half of the first
// kLayoutSampleLines non-empty lines have; the DOS mailer's when none does (or all are empty).
const LogLayout& DetectLogLayout(const std::vector<std::string>& first_lines);
