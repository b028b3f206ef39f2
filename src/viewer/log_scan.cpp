#include "viewer/log_scan.h"

#include <cerrno>

namespace {

// Columns as the log's layout counts them, 1-based; a part beyond the line's end is empty.
std::string_view Columns(std::string_view line, std::size_t first, std::size_t count) {
  if (first > line.size()) return {};
  return line.substr(first - 1, count);
}

// Compared by hand: for two or three characters a library compare costs more than the test, and
// this runs for every line of a log that may be gigabytes long.
bool ColumnsEqual(std::string_view line, std::size_t first, std::size_t count, std::string_view text) {
  const std::string_view part = Columns(line, first, count);
  if (part.size() != text.size()) return false;
  for (std::size_t i = 0; i < part.size(); ++i)
    if (part[i] != text[i]) return false;
  return true;
}

constexpr std::size_t kDayColumn = 17;
constexpr std::size_t kMonthColumn = 20;

bool IsBeginningDate(std::string_view line, const ViewerState& state) {
  return ColumnsEqual(line, kMonthColumn, 3, state.MonthName) && ColumnsEqual(line, kDayColumn, 2, state.DayText);
}

// The mailer logs the modem's CONNECT result with the modem's own LF CR after the word; the reader
// keeps that pair inside the line, so column 21 holds the CR and the result proper starts at 23.
bool IsConnectLine(std::string_view line) {
  return Columns(line, 13, 7) == "CONNECT" && line.size() >= 21 && line[20] == '\r';
}

bool Store(std::string_view entry, ViewerState& state) {
  if (state.ActivityLines.size() >= ViewerState::kMaxEntries) return false;
  state.ActivityLines.emplace_back(entry);
  return true;
}

}  // namespace

std::unique_ptr<LineReader> OpenLog(const std::string& path) {
  if (path.empty()) throw LogFailure{true};
  auto reader = LineReader::Open(path);
  if (!reader) throw LogFailure{errno == ENOENT || errno == ENOTDIR};
  reader->KeepAtMost(kLogLineKept);
  return reader;
}

bool KeepLogLine(std::string_view line, ViewerState& state) {
  if (!state.Found && IsBeginningDate(line, state)) state.Found = true;
  if (!state.Found) return true;
  if (IsConnectLine(line)) return Store(line.substr(0, 19), state) && Store(Columns(line, 23, 70), state);
  return Store(line, state);
}

void ScanLog(LineReader& log, ViewerState& state) {
  std::string_view line;
  for (;;) {
    // Until the date is found only columns 17-22 matter: the reader skips the lines that do not
    // hold the month name at column 20 without splitting them, and this looks at the rest.
    if (!state.Found) log.SkipLinesWithout(state.MonthName, kMonthColumn - 1);
    if (!log.ReadLineView(line)) break;
    if (!KeepLogLine(line, state)) {
      state.Cut = true;
      return;
    }
  }
  if (log.Failed()) throw LogFailure{false};
}
