#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Reads a text file line by line, streaming, as the door's configuration file, the mail log and
// the text drop files are read: a line ends at CR, an LF right after it is skipped, an LF directly
// followed by CR stays inside the line (both characters), any other LF is an ordinary character,
// NULs are dropped, and the last line needs no CR. NULs count as absent everywhere, so "LF NUL CR"
// is an LF directly followed by CR, and a file holding only NULs has no lines.
// The file is read through a fixed buffer: memory does not grow with the file, only with a line.
class LineReader {
 public:
  // nullptr when the file cannot be opened (errno tells why). The path is found the DOS way
  // (ResolveDosPath: backslashes, drive prefix, any case). A directory does not open.
  static std::unique_ptr<LineReader> Open(const std::string& path);
  // The same with another read-buffer size, so tests can put a line end across the buffer edge.
  static constexpr std::size_t kBufferSize = 256 * 1024;
  static std::unique_ptr<LineReader> Open(const std::string& path, std::size_t buffer_size);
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
  LineReader(std::FILE* file, std::size_t buffer_size);
  // Moves past NULs and the LF owed to the last line end; false at the end of the file.
  bool SkipToContent();
  bool Refill();

  std::FILE* file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool skip_lf_ = false;  // the last line ended at a CR: an LF right after it is part of that end
  bool eof_ = false;
  bool failed_ = false;
};

// Every line of a file, found the DOS way, for a write-back that carries lines it does not own.
// False with error saying why when the file cannot be opened or a read fails.
bool ReadAllLines(const std::string& path, std::vector<std::string>& lines, std::string& error);
