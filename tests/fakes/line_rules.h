#pragma once
// The line reader's rules applied one byte at a time, with nothing clever: the model that the
// reader and everything that reads through it (the log scan) must match. A line ends at a CR
// unless an LF comes right before it, one LF after that CR belongs to the line end, NULs count
// for nothing, and a last line without its CR still counts. A file whose first 64 KB hold an LF
// and no CR was written with Unix line ends: each of its LFs counts as a CR.
#include <algorithm>
#include <string>
#include <vector>

inline std::vector<std::string> LinesByTheRules(std::string bytes) {
  const std::string first = bytes.substr(0, 65536);
  if (first.find('\r') == std::string::npos && first.find('\n') != std::string::npos)
    std::replace(bytes.begin(), bytes.end(), '\n', '\r');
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
