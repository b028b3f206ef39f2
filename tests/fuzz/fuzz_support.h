#pragma once
// What the fuzz targets share: a check that stops the run where libFuzzer sees it (a plain
// assert vanishes under NDEBUG), the input cut into pieces, and a scratch file for the readers
// that only take a path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Prints what failed, and the two sides when given, then aborts: libFuzzer saves the input.
#define FUZZ_CHECK(condition)                                                       \
  do {                                                                              \
    if (!(condition)) fuzz::Fail(#condition, __FILE__, __LINE__, nullptr, nullptr); \
  } while (0)
#define FUZZ_CHECK_EQ(got, expected)                                                  \
  do {                                                                                \
    if (!((got) == (expected)))                                                       \
      fuzz::Fail(#got " == " #expected, __FILE__, __LINE__, fuzz::Shown(got).c_str(), \
                 fuzz::Shown(expected).c_str());                                      \
  } while (0)

namespace fuzz {

// Bytes as C escapes, so a mismatch in CRs, LFs and NULs can be read off the report.
inline std::string Escaped(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

inline std::string Shown(std::string_view text) { return Escaped(text); }
inline std::string Shown(const std::string& text) { return Escaped(text); }
inline std::string Shown(const char* text) { return Escaped(text); }
inline std::string Shown(bool value) { return value ? "true" : "false"; }
inline std::string Shown(char value) { return Escaped(std::string_view(&value, 1)); }
inline std::string Shown(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}
inline std::string Shown(float value) { return Shown(static_cast<double>(value)); }
template <typename Int>
std::string Shown(Int value) {
  return std::to_string(value);
}
template <typename Item>
std::string Shown(const std::vector<Item>& items) {
  std::string out = "{";
  for (const Item& item : items) out += (out.size() > 1 ? ", " : "") + Shown(item);
  return out + "}";
}

[[noreturn]] inline void Fail(const char* what, const char* file, int line, const char* got,
                              const char* expected) {
  std::fprintf(stderr, "\n%s:%d: check failed: %s\n", file, line, what);
  if (got) std::fprintf(stderr, "  got:      %s\n  expected: %s\n", got, expected);
  std::abort();
}

// The input read from the front: numbers for the target's choices, then text. Past the end every
// read gives zeros or nothing, so any input is a complete one.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t Word() {
    const uint16_t low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
  // A piece of at most `most` bytes, its length given by the byte in front of it.
  std::string Piece(size_t most = 255) {
    const size_t want = Byte() % (most + 1);
    return Bytes(want);
  }
  std::string Bytes(size_t count) {
    const size_t take = count < size_ - at_ ? count : size_ - at_;
    std::string bytes(reinterpret_cast<const char*>(data_ + at_), take);
    at_ += take;
    return bytes;
  }
  std::string Rest() { return Bytes(size_ - at_); }
  bool Empty() const { return at_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A file's bytes for a reader with blocks of `block` bytes, cut at 64 blocks: further blocks of a
// small block only repeat the edges the first ones already put everywhere (a line across blocks,
// a CR LF split, a NUL at an edge), and each costs a read from the file. Larger blocks take all.
inline std::string ForBlocks(std::string bytes, size_t block) {
  constexpr size_t kBlocks = 64;
  if (block < 64 && bytes.size() > kBlocks * block) bytes.resize(kBlocks * block);
  return bytes;
}

// A directory of this process's own under the temp dir, gone when the run ends normally.
class ScratchDir {
 public:
  ScratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tidmrk-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }
  // The file `name` in the directory, holding exactly `bytes`: written straight with the system
  // calls, since every input of a file target pays for it.
  std::string Put(const std::string& name, std::string_view bytes) const {
    std::string file = path_ + "/" + name;
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    for (size_t done = 0; written && done < bytes.size();) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      written = n > 0;
      if (written) done += static_cast<size_t>(n);
    }
    if (fd < 0 || close(fd) != 0 || !written) {
      std::perror(file.c_str());
      std::abort();
    }
    return file;
  }

  // A symbolic link `name` in the directory, to `target`.
  void Link(const std::string& name, const std::string& target) const {
    const std::string link = path_ + "/" + name;
    if (symlink(target.c_str(), link.c_str()) != 0) {
      std::perror(link.c_str());
      std::abort();
    }
  }
  // Whether `name` in the directory is a symbolic link (not followed).
  bool IsLink(const std::string& name) const {
    struct stat info {};
    return lstat((path_ + "/" + name).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  }

 private:
  std::string path_;
};

// One per process: the targets run one input after another in the same directory.
inline const ScratchDir& Scratch() {
  static const ScratchDir dir;
  return dir;
}

}  // namespace fuzz
