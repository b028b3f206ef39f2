#pragma once
#include <cstdio>
#include <memory>
#include <string>

// Reads a text file line by line, streaming, as the door's configuration file, the mail log and
// the text drop files are read: a line ends at CR, an LF right after it is skipped, an LF directly
// followed by CR stays inside the line (both characters), any other LF is an ordinary character,
// NULs are dropped, and the last line needs no CR.
class LineReader {
 public:
  // nullptr when the file cannot be opened (errno tells why).
  static std::unique_ptr<LineReader> Open(const std::string& path);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line, without its line end; false (and line empty) at the end of the file.
  bool ReadLine(std::string& line);
  // True when no further line can be read.
  bool AtEnd();
  // True when a read failed (as opposed to reaching the end).
  bool Failed() const { return failed_; }

 private:
  explicit LineReader(std::FILE* file);
  std::FILE* file_;
  bool failed_ = false;
};
