#pragma once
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
// (state.DayText at columns 17-18, state.MonthName at 20-22); a kept connect line becomes two
// entries. Stops at kMaxEntries entries and sets state.Cut when more would have been kept.
// Throws LogFailure when a read fails.
void ScanLog(LineReader& log, ViewerState& state);

// One log line: sets state.Found at the first line of the date and stores the line once found.
// False when the list is full and the line could not be stored whole.
bool KeepLogLine(std::string_view line, ViewerState& state);
