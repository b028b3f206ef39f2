/*
 * Finds the layout of a mail log, either from a word naming it or by testing the log's first lines
 * against each layout's shape. Both ways walk one constant table and hand out pointers or
 * references into it, so a result stays valid for the whole run. An entry without a shape test is
 * passed over in detection and can only be the fallback.
 */
#include "dropfiles/log_layouts.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsMonth(std::string_view text) {
  for (std::string_view month : kMonths)
    if (text == month) return true;
  return false;
}

// "HH:MM:SS" at `at`.
bool IsTime(std::string_view line, std::size_t at) {
  if (line.size() < at + 8) return false;
  for (std::size_t i = 0; i < 8; ++i) {
    const char c = line[at + i];
    // Offsets 2 and 5 must be colons, the other six digits; the values themselves are not
    // range-checked.
    if (i % 3 == 2 ? c != ':' : !IsDigit(c)) return false;
  }
  return true;
}

// The DOS mailer's lines and binkd's. binkd writes every line as "M DD Mon HH:MM:SS [pid] text"
// and leaves an empty line before each run; the DOS mailer keeps the date in its day banners only.
constexpr std::array<LogLayout, 2> kLayouts = {{
    {"DOS", 17, 20, false, true, true, nullptr},
    {"BINKD", 3, 6, true, false, false, BinkdShaped},
}};

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

}  // namespace

std::span<const LogLayout> LogLayouts() { return kLayouts; }
// These two pick by position, so the order of kLayouts must stay as it is.
const LogLayout& DosLogLayout() { return kLayouts[0]; }
const LogLayout& BinkdLogLayout() { return kLayouts[1]; }

const LogLayout* LogLayoutNamed(std::string_view word) {
  for (const LogLayout& layout : kLayouts)
    if (SameWord(word, layout.Name)) return &layout;
  return nullptr;
}

bool BinkdShaped(std::string_view line) {
  // "+ 25 Dec 05:42:52 [6831]": 19 characters before the pid's digits.
  if (line.size() < 21) return false;
  const std::string_view marks = " +-!?";
  if (marks.find(line[0]) == std::string_view::npos || line[1] != ' ') return false;
  if (!IsDigit(line[2]) || !IsDigit(line[3]) || line[4] != ' ' || !IsMonth(line.substr(5, 3))) return false;
  if (line[8] != ' ' || !IsTime(line, 9) || line[17] != ' ' || line[18] != '[') return false;
  std::size_t at = 19;
  while (at < line.size() && IsDigit(line[at])) ++at;
  // With "[]" the scan stays at 19 and the line is refused; the bound is tested before line[at] is
  // read.
  if (at == 19 || at >= line.size() || line[at] != ']') return false;
  return at + 1 == line.size() || line[at + 1] == ' ';
}

const LogLayout& DetectLogLayout(const std::vector<std::string>& first_lines) {
  for (const LogLayout& layout : kLayouts) {
    if (layout.Shaped == nullptr) continue;
    std::size_t looked = 0, shaped = 0;
    for (const std::string& line : first_lines) {
      if (line.empty()) continue;
      if (++looked > kLayoutSampleLines) break;
      shaped += layout.Shaped(line);
    }
    // The loop leaves with looked at 17 when there are more than 16 non-empty lines, though only
    // 16 were tested.
    looked = std::min(looked, kLayoutSampleLines);
    // A strict majority: 9 shaped lines of 16 choose the layout, 8 of 16 do not.
    if (looked > 0 && 2 * shaped > looked) return layout;
  }
  return DosLogLayout();
}
