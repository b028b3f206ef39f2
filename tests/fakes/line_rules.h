#pragma once
// The line reader's rules applied one byte at a time, with nothing clever: the model that the
// reader and everything that reads through it (the log scan) must match. A line ends at a CR
// unless an LF comes right before it, one LF after that CR belongs to the line end, NULs count
// for nothing, and a last line without its CR still counts.
#include <string>
#include <vector>

inline std::vector<std::string> LinesByTheRules(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool skip_lf = false;
  for (char c : bytes) {
    if (c == '\0') continue;
    const bool owed_lf = skip_lf;
    skip_lf = false;
    if (owed_lf && c == '\n') continue;
    if (c == '\r' && (line.empty() || line.back() != '\n')) {
      lines.push_back(line);
      line.clear();
      skip_lf = true;
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}
