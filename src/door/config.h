#pragma once
#include <string>

#include "dropfiles/line_reader.h"

// The door configuration file: five text lines, each taken exactly as read. Lines 1 to 4 are the
// framework's; line 5 (the mail log) is the program's own.

// The next line of the file, or "" when the file has no more (a file of fewer than five lines
// then reads as if the missing lines were empty, and short is set).
std::string ReadConfigLine(LineReader& file, bool& short_file);

struct ConfigHead {
  std::string DropFilePath;
  std::string BoardName;
  std::string SysopFirstName;
  std::string SysopLastName;
  bool Short = false;  // the file ended before line 4
};

// Lines 1 to 4; the file is left positioned after line 4.
ConfigHead ReadConfigHead(LineReader& file);
