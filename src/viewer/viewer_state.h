#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "dropfiles/line_reader.h"
#include "dropfiles/log_layouts.h"

// The mail log's files as the scan goes through them, oldest first, the configured one last.
struct LogSource {
  std::vector<std::string> Files;
  std::vector<std::string> Refused;                 // for each file, why it may not be read ("" when it may)
  std::size_t Next = 0;                             // the file to open next
  std::unique_ptr<LineReader> Reader;               // the file being read when the list filled up
  std::unique_ptr<LineReader> Live;                 // the configured file, opened before the scan began
  std::size_t BlockSize = LineReader::kBufferSize;  // each file's read block (tests put edges anywhere)
  // The first rotated file the layout was read from, back at its start, and its index in Files:
  // the scan reads it without opening it again.
  std::unique_ptr<LineReader> Sampled;
  std::size_t SampledFile = 0;
};

// What the viewer keeps for one run: the log's name, the date asked for, the kept log entries
// and where the paged display stands.
struct ViewerState {
  // 47 screens. A day with more goes on from where the list ends (ReadOn), so the list does not
  // need to hold a whole day, and memory stays what 1000 entries of at most 256 bytes take.
  static constexpr std::size_t kMaxEntries = 1000;

  std::string LogPath;    // configuration line 5, exactly as read
  std::string DayText;    // characters 4 and 5 of the date answer (shorter when the answer is)
  std::string MonthName;  // "Jan" .. "Dec"
  const LogLayout* Layout = &DosLogLayout();
  const LogLayout* ForcedLayout = nullptr;  // LOGLAYOUT= on configuration line 6; else detected
  std::vector<std::string> ActivityLines;   // the kept entries in log order; index 1 is [0]
  std::vector<std::string> Pending;         // entries that came when the list was full: the next list's first
  bool Found = false;                       // the first line of the beginning date has been read
  bool Cut = false;                         // the log had more to keep than kMaxEntries
  int PageLineCounter = 0;                  // entries shown on the current screen
  LogSource Source;
};
