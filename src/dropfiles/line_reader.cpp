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
    : file_(file), buffer_(new char[buffer_size]), capacity_(buffer_size) {}

LineReader::~LineReader() { std::fclose(file_); }

bool LineReader::Refill() {
  pos_ = 0;
  len_ = 0;
  if (eof_) return false;
  len_ = std::fread(buffer_.get(), 1, capacity_, file_);
  if (len_ == 0) {
    if (std::ferror(file_)) failed_ = true;
    eof_ = true;
    return false;
  }
  return true;
}

bool LineReader::SkipToContent() {
  for (;;) {
    if (pos_ == len_ && !Refill()) return false;
    const char c = buffer_[pos_];
    if (c == '\0') {
      ++pos_;
    } else if (skip_lf_ && c == '\n') {
      ++pos_;
      skip_lf_ = false;
    } else {
      skip_lf_ = false;
      return true;
    }
  }
}

bool LineReader::AtEnd() { return !SkipToContent(); }

bool LineReader::ReadLine(std::string& line) {
  line.clear();
  if (!SkipToContent()) return false;
  for (;;) {
    const char* start = buffer_.get() + pos_;
    const std::size_t available = len_ - pos_;
    const char* cr = static_cast<const char*>(std::memchr(start, '\r', available));
    const std::size_t length = cr != nullptr ? static_cast<std::size_t>(cr - start) : available;

    // Append the run before the CR (or the buffer's end) without its NULs.
    const char* p = start;
    const char* end = start + length;
    while (p < end) {
      const char* nul = static_cast<const char*>(std::memchr(p, '\0', end - p));
      const char* stop = nul != nullptr ? nul : end;
      line.append(p, stop);
      p = nul != nullptr ? nul + 1 : end;
    }
    pos_ += length;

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
