#pragma once
#include <cstddef>
#include <string>
#include <vector>

// What the viewer keeps for one run: the log's name, the date asked for, the kept log entries
// and where the paged display stands.
struct ViewerState {
  static constexpr std::size_t kMaxEntries = 1000;

  std::string LogPath;    // configuration line 5, exactly as read
  std::string DayText;    // characters 4 and 5 of the date answer (shorter when the answer is)
  std::string MonthName;  // "Jan" .. "Dec"
  std::vector<std::string> ActivityLines;  // the kept entries in log order; index 1 is [0]
  bool Found = false;       // the first line of the beginning date has been read
  bool Cut = false;         // the log had more to keep than kMaxEntries
  int PageLineCounter = 0;  // entries shown on the current screen
};
