#include "dropfiles/line_reader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/dos_path.h"

std::unique_ptr<LineReader> LineReader::Open(const std::string& path) {
  return Open(path, kBufferSize);
}

std::unique_ptr<LineReader> LineReader::Open(const std::string& path, std::size_t buffer_size) {
  const std::string resolved = ResolveDosPath(path);
  std::error_code ec;
  // A directory opens for reading on Linux and then fails every read; on DOS it does not open.
  if (std::filesystem::is_directory(resolved, ec)) {
    errno = EISDIR;
    return nullptr;
  }
  std::FILE* file = std::fopen(resolved.c_str(), "rb");
  if (file == nullptr) return nullptr;
  // The reader does its own buffering; stdio's would only add a copy.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return std::unique_ptr<LineReader>(new LineReader(file, buffer_size == 0 ? 1 : buffer_size));
}

LineReader::LineReader(std::FILE* file, std::size_t buffer_size)
    : file_(file),
      buffer_(new char[buffer_size]),
      cr_marks_(new uint64_t[buffer_size / 64 + 2]()),
      capacity_(buffer_size) {}

LineReader::~LineReader() { std::fclose(file_); }

bool LineReader::Refill() {
  pos_ = 0;
  len_ = 0;
  next_nul_ = 0;
  if (eof_) return false;
  len_ = std::fread(buffer_.get(), 1, capacity_, file_);
  if (len_ == 0) {
    if (std::ferror(file_)) failed_ = true;
    eof_ = true;
    return false;
  }
  next_nul_ = NulFrom(0);
  MarkCrs();
  return true;
}

namespace {

// The CR bits of up to 64 bytes.
uint64_t CrBits(const char* bytes, std::size_t count) {
#if defined(__SSE2__)
  if (count == 64) {
    // Sixteen bytes a compare; the sign bits of the result are the marks.
    typedef char Block __attribute__((vector_size(16)));
    uint64_t bits = 0;
    for (unsigned part = 0; part < 4; ++part) {
      Block block;
      std::memcpy(&block, bytes + 16 * part, sizeof block);
      const Block crs = block == '\r';
      bits |= static_cast<uint64_t>(static_cast<unsigned>(__builtin_ia32_pmovmskb128(crs)))
              << (16 * part);
    }
    return bits;
  }
#endif
  uint64_t bits = 0;
  for (std::size_t i = 0; i < count; ++i) bits |= static_cast<uint64_t>(bytes[i] == '\r') << i;
  return bits;
}

}  // namespace

void LineReader::MarkCrs() {
  const std::size_t words = (len_ + 63) / 64;
  for (std::size_t word = 0; word < words; ++word) {
    const std::size_t from = word * 64;
    cr_marks_[word] = CrBits(buffer_.get() + from, len_ - from < 64 ? len_ - from : 64);
  }
  cr_marks_[words] = 0;
}

std::size_t LineReader::NulFrom(std::size_t from) const {
  const void* nul = std::memchr(buffer_.get() + from, '\0', len_ - from);
  return nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - buffer_.get())
                        : len_;
}

bool LineReader::SkipToContent() {
  for (;;) {
    if (pos_ == len_ && !Refill()) return false;
    const char c = buffer_[pos_];
    if (c == '\0') {
      ++pos_;
      next_nul_ = NulFrom(pos_);
    } else if (skip_lf_ && c == '\n') {
      ++pos_;
      skip_lf_ = false;
    } else {
      skip_lf_ = false;
      return true;
    }
  }
}

void LineReader::AppendRun(std::string& line, std::size_t stop) {
  const char* base = buffer_.get();
  while (next_nul_ < stop) {
    line.append(base + pos_, next_nul_ - pos_);
    pos_ = next_nul_ + 1;
    next_nul_ = NulFrom(pos_);
  }
  line.append(base + pos_, stop - pos_);
  pos_ = stop;
}

bool LineReader::AtEnd() { return !SkipToContent(); }

bool LineReader::ReadLineSlowly(std::string& line) {
  line.clear();
  if (!SkipToContent()) return false;
  for (;;) {
    const char* start = buffer_.get() + pos_;
    const char* cr = static_cast<const char*>(std::memchr(start, '\r', len_ - pos_));
    AppendRun(line, cr != nullptr ? static_cast<std::size_t>(cr - buffer_.get()) : len_);

    if (cr != nullptr) {
      ++pos_;
      // An LF directly before the CR keeps the CR in the line; the line goes on.
      if (!line.empty() && line.back() == '\n') {
        line.push_back('\r');
        continue;
      }
      skip_lf_ = true;
      return true;
    }
    // The run reached the buffer's end: the line goes on in the next block, or ends with the file.
    if (!Refill()) return true;
  }
}

bool ReadAllLines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
  lines.clear();
  auto reader = LineReader::Open(path);
  if (reader == nullptr) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string line;
  while (reader->ReadLine(line)) lines.push_back(line);
  if (reader->Failed()) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}
