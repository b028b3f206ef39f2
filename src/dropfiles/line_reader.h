#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
  // 64 KB: larger blocks no longer fit the cache the kernel copies them through, and read slower.
  static constexpr std::size_t kBufferSize = 64 * 1024;
  // The same with another read-buffer size, so tests can put a line end across the buffer edge.
  static std::unique_ptr<LineReader> Open(const std::string& path, std::size_t buffer_size);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line, without its line end; false (and line empty) at the end of the file.
  bool ReadLine(std::string& line) { return ReadWholeLine(line) || ReadLineSlowly(line); }
  // True when no further line can be read.
  bool AtEnd();
  // True when a read failed (as opposed to reaching the end).
  bool Failed() const { return failed_; }

 private:
  LineReader(std::FILE* file, std::size_t buffer_size);
  // Moves past NULs and the LF owed to the last line end; false at the end of the file.
  bool SkipToContent();
  bool Refill();
  // The common case, inline: the line lies in the buffer, holds no NUL and ends at a CR that
  // does not follow an LF. False (nothing consumed) otherwise.
  bool ReadWholeLine(std::string& line);
  // Every case, block by block.
  bool ReadLineSlowly(std::string& line);
  // Offset of the first NUL in the buffer at or after `from`; len_ when there is none.
  std::size_t NulFrom(std::size_t from) const;
  // Marks the CRs of the buffer, one bit a byte, for the inline path.
  void MarkCrs();
  // Appends the buffer from pos_ up to `stop` to line without its NULs; pos_ becomes stop.
  void AppendRun(std::string& line, std::size_t stop);

  std::FILE* file_;
  std::unique_ptr<char[]> buffer_;
  // Bit i of word w is set when buffer_[w * 64 + i] is a CR; words past the data are 0, and there
  // is always one more word than the data needs. A line of a log is found with one look here.
  std::unique_ptr<uint64_t[]> cr_marks_;
  std::size_t capacity_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::size_t next_nul_ = 0;  // first NUL at or after pos_ (len_ when none): most files have none
  bool skip_lf_ = false;  // the last line ended at a CR: an LF right after it is part of that end
  bool eof_ = false;
  bool failed_ = false;
};

inline bool LineReader::ReadWholeLine(std::string& line) {
  std::size_t start = pos_;
  if (skip_lf_ && start < len_ && buffer_[start] == '\n') ++start;
  if (start >= len_) return false;
  // The CR marks of the 64 bytes from start: one word, or the end of one and the start of the next.
  const std::size_t word = start / 64;
  const unsigned shift = start % 64;
  uint64_t ahead = cr_marks_[word] >> shift;
  if (shift != 0) ahead |= cr_marks_[word + 1] << (64 - shift);
  if (ahead == 0) return false;  // a long line, or the buffer's last: block by block
  const std::size_t cr = start + static_cast<std::size_t>(std::countr_zero(ahead));
  const char* base = buffer_.get();
  if (cr >= next_nul_ || (cr > start && base[cr - 1] == '\n')) return false;
  std::size_t length = cr - start;
#if defined(__GNUC__)
  // Hides the length's bound (under 64) from GCC, which would otherwise copy with a rep movsb
  // that costs more than the rest of the line's reading; unbounded, it calls memcpy.
  asm("" : "+r"(length));
#endif
  line.assign(base + start, length);
  pos_ = cr + 1;
  skip_lf_ = true;
  return true;
}

// Every line of a file, found the DOS way, for a write-back that carries lines it does not own.
// False with error saying why when the file cannot be opened or a read fails.
bool ReadAllLines(const std::string& path, std::vector<std::string>& lines, std::string& error);
