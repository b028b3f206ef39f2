#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "dropfiles/line_reader.h"
#include "viewer/viewer_state.h"

// Thrown when the mail log cannot be opened or read; the viewer's failure handler catches it.
struct LogFailure {
  bool missing = false;  // the file or its directory does not exist
};

// An entry shows its first 78 columns, a CONNECT line's result 70 from column 23: the log's
// lines are kept to this many bytes, so a log without line ends is not read into memory whole.
constexpr std::size_t kLogLineKept = 256;

// Opens the log named by path for reading, its lines kept to kLogLineKept, or throws LogFailure.
std::unique_ptr<LineReader> OpenLog(const std::string& path);

// Reads the log to its end and keeps every line from the first one of the beginning date
// (state.DayText and state.MonthName where state.Layout has them); a kept connect line becomes
// two entries. Stops at kMaxEntries entries and sets state.Cut when more would have been kept,
// the entries that did not fit in state.Pending. Throws LogFailure when a read fails.
void ScanLog(LineReader& log, ViewerState& state);

// One log line: sets state.Found at the first line of the date and stores the line once found.
// False when the list is full and the line could not be stored whole.
bool KeepLogLine(std::string_view line, ViewerState& state);

// What the scan of a whole log asks of the door while it reads.
struct ScanHooks {
  std::function<void()> check;                       // before each block of every file
  std::function<void(const std::string&)> note;      // a rotated file skipped, and why
};

// The configured log and its rotated files (state.LogPath resolved the DOS way), and the layout:
// LOGLAYOUT= when given, else found from the first lines. Throws LogFailure when the configured
// file cannot be opened (missing when neither it nor a rotated file of it exists).
void OpenLogSet(ViewerState& state, const ScanHooks& hooks);

// ScanLog over the set from where it stands: oldest file first, stopping when the list is full.
// A rotated file that cannot be read is skipped with a note; a failure of the configured file
// throws LogFailure.
void ScanLogSet(ViewerState& state, const ScanHooks& hooks);

// The next list after a full one: the entries that did not fit, then the log from there on.
void ScanOn(ViewerState& state, const ScanHooks& hooks);
