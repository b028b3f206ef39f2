#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// Reads a text file line by line, streaming, as the door's configuration file, the mail log and
// the text drop files are read: a line ends at CR, an LF right after it is skipped, an LF directly
// followed by CR stays inside the line (both characters), any other LF is an ordinary character,
// NULs are dropped, and the last line needs no CR. NULs count as absent everywhere, so "LF NUL CR"
// is an LF directly followed by CR, and a file holding only NULs has no lines. A file whose first
// 64 KB hold an LF and no CR was saved with Unix line ends: it is read with LF as its line end.
// The file is read through a fixed buffer, no larger than the file: memory does not grow with the
// file, only with a line. A file longer than a block is not copied into it but looked at where
// the kernel maps it, 64 blocks at a time (see host/mapped_file.h for a file cut under it).
class LineReader {
 public:
  // nullptr when the file cannot be opened (errno tells why). The path is found the DOS way
  // (ResolveDosPath: backslashes, drive prefix, any case). Only a regular file opens: a
  // directory, a FIFO or a device is refused without blocking (EISDIR, EINVAL).
  static std::unique_ptr<LineReader> Open(const std::string& path);
  // 64 KB: larger blocks no longer fit the cache the kernel copies them through, and read slower.
  static constexpr std::size_t kBufferSize = std::size_t{64} * 1024;
  // The same with another read-buffer size, so tests can put a line end across the buffer edge.
  static std::unique_ptr<LineReader> Open(const std::string& path, std::size_t buffer_size);
  // The same for a file that may be gzip-compressed (a rotated mail log): a file that starts
  // with gzip's magic is read decompressed, any other as it is. The path is taken as written.
  static std::unique_ptr<LineReader> OpenMaybeCompressed(const std::string& path,
                                                         std::size_t buffer_size = kBufferSize);
  // The same rules over bytes already read from a file, for a write-back that has the whole
  // file in hand and need not open it again for its lines and line end.
  static std::unique_ptr<LineReader> OverBytes(std::string_view bytes, std::size_t buffer_size = kBufferSize);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line, without its line end; false (and line empty) at the end of the file.
  bool ReadLine(std::string& line);
  // The same as a view, valid until the next call that reads or skips. A line that lies in one
  // block and holds no NUL is a view into the block; only the others are assembled in a copy.
  bool ReadLineView(std::string_view& line);
  // Every line from here on, each handed to take(std::string_view) as a view valid during that
  // call, until take returns false or the file ends. For reading many lines: the place in the
  // block stays in registers from one line to the next.
  template <typename Take>
  void ReadLines(Take&& take);
  // Skips whole lines that cannot hold `text` at the 0-based `column`, stopping at the first one
  // that may. At a NUL it stops at that line too, which the line-by-line reading then settles,
  // so it never skips a line that holds the text. A text with a CR, LF or NUL in it skips nothing.
  void SkipLinesWithout(std::string_view text, std::size_t column);
  // Every line read from now on is cut to its first `bytes` bytes (NULs not counted); the rest
  // of a longer line is read past without being kept, so memory does not grow with a line either.
  // For a reader that looks only at the start of each line.
  void KeepAtMost(std::size_t bytes) { keep_ = bytes; }
  // True when no further line can be read.
  bool AtEnd();
  // True when a read failed (as opposed to reaching the end), a compressed file's data included.
  bool Failed() const { return failed_; }
  // True when the file was saved with Unix line ends and LF ends its lines.
  bool UnixLineEnds() const { return lf_ends_; }
  // Runs check before each block is read, so a reader that goes through a long file keeps
  // answering to whatever check looks at (it may throw; the reader is then only destroyed or
  // rewound).
  void CheckBeforeEachBlock(std::function<void()> check) { check_ = std::move(check); }
  // Back to the file's first line, as if just opened (after a check threw, too): a file looked
  // at for its first lines is read again without a second open. What KeepAtMost and
  // CheckBeforeEachBlock set stays.
  void Rewind();

  class Source;  // where the bytes come from: a plain file, or one zlib reads

 private:
  LineReader(std::unique_ptr<Source> source, std::size_t buffer_size);
  static std::unique_ptr<LineReader> Start(std::unique_ptr<Source> source, std::size_t buffer_size);
  // Moves past NULs and the LF owed to the last line end; false at the end of the file.
  bool SkipToContent();
  bool Refill();
  void TakeLineEnds();
  void DecideLineEnds();
  static constexpr std::size_t kFirstBlock = 65536;  // what decides a file's line ends
  // Where the reading stands in the current block, copied into locals while lines are read off
  // the CR list, and put back after.
  struct Run {
    const char* base;
    const uint32_t* crs;
    std::size_t len;
    std::size_t nul;  // the first NUL at or after pos, len when there is none
    std::size_t pos;
    std::size_t next;  // index in crs of the first CR at or after pos (when pos < len and listed)
    bool skip_lf;
    bool listed;  // crs holds this block's CRs; else each line's end is searched for
    // The common case: the next line lies whole in the block and holds no NUL. False (nothing
    // consumed) otherwise.
    bool Next(std::string_view& line);
  };
  // `many`: lines will be read one after another, so the block's CRs are listed at once.
  Run StartRun(bool many);
  void EndRun(const Run& run);
  bool ViewWholeLine(std::string_view& line);
  // Every case, block by block.
  bool ReadLineSlowly(std::string& line);
  // The last CR in [low, at) that ends a line, in a stretch that holds no NUL, where low is a
  // line's start or follows a byte that is neither CR nor LF; kNoPosition when there is none.
  std::size_t LastLineEnd(std::size_t low, std::size_t at) const;
  // Moves past the line that ends at the CR at `cr` (none: stays), so the reader stands where a
  // ReadLine would have left it.
  void StandAfter(std::size_t cr) {
    if (cr == kNoPosition) return;
    pos_ = cr + 1;
    skip_lf_ = true;
  }
  // Offset of the first byte at or after `from` that is not a NUL; len_ when there is none.
  std::size_t NulsEnd(std::size_t from) const;
  // Offset of the first NUL in the buffer at or after `from`; len_ when there is none.
  std::size_t NulFrom(std::size_t from) const;
  // Lists the CRs of the buffer, for the inline path.
  void ListCrs();
  // Index in crs_ of the first CR at or after `from` (the stop when there is none).
  std::size_t FirstCrFrom(std::size_t from) const;
  // Appends the buffer from pos_ up to `stop` to line without its NULs; pos_ becomes stop.
  void AppendRun(std::string& line, std::size_t stop);
  // The same, keeping line within keep_ bytes.
  void KeepRun(std::string& line, std::size_t stop);
  // Whether the last byte before `stop` from `from` on that is not a NUL is an LF; `before` when
  // there are only NULs.
  bool LastIsLf(std::size_t from, std::size_t stop, bool before) const;
  std::string_view Kept(std::string_view line) const {
    return line.size() > keep_ ? line.substr(0, keep_) : line;
  }

  std::unique_ptr<Source> source_;
  std::function<void()> check_;
  // Page-aligned: the kernel copies a read into an aligned block much faster.
  struct AlignedFree {
    void operator()(char* p) const { ::operator delete[](p, std::align_val_t{kPageSize}); }
  };
  static constexpr std::size_t kPageSize = 4096;
  std::unique_ptr<char[], AlignedFree> buffer_;
  // The block lines are read from: the buffer, or a stretch of the file where it is mapped.
  const char* block_ = nullptr;
  // The offsets of the buffer's CRs in order, then len_ as a stop, and room for the few entries
  // the listing writes ahead. Lines are read off this list, without a branch that guesses wrong.
  std::unique_ptr<uint32_t[]> crs_;
  std::size_t crs_room_ = 0;  // entries crs_ has room for: as many as the largest block needed
  static constexpr std::size_t kNoPosition = ~std::size_t{0};
  std::size_t crs_pos_ = kNoPosition;  // the position next_cr_ belongs to; any other is looked up
  std::size_t next_cr_ = 0;            // index in crs_ of the first CR at or after crs_pos_
  std::size_t cr_count_ = 0;           // CRs in crs_, the stop not counted
  bool crs_listed_ = false;            // crs_ holds the current block's CRs
  // Lines read by search in this block since the last skip: a skip leaves a line here and there
  // to be read, and listing the whole block for it would cost more than the skip saves.
  static constexpr unsigned kLinesBeforeListing = 8;
  unsigned lines_searched_ = 0;
  std::string assembled_;  // the line a view shows when it is not in the buffer as it stands
  std::size_t capacity_;
  std::size_t keep_ = ~std::size_t{0};  // bytes of a line that are kept
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  // The first NUL at or after pos_ (len_ when none; most files have none), kNoPosition until it
  // is asked for: a skip finds it with its text, not in a pass of its own over the block.
  std::size_t next_nul_ = 0;
  std::size_t NextNul() {
    if (next_nul_ == kNoPosition) next_nul_ = NulFrom(pos_);
    return next_nul_;
  }
  bool skip_lf_ = false;  // the last line ended at a CR: an LF right after it is part of that end
  bool eof_ = false;
  bool lf_ends_ = false;  // LF is the line end (an LF and no CR in the first block)
  bool failed_ = false;
  bool in_first_block_ = false;  // the block is still the one the open read: a rewind keeps it
};

inline bool LineReader::Run::Next(std::string_view& line) {
  std::size_t start = pos;
  if (skip_lf && start < len && base[start] == '\n') ++start;
  if (start >= len) return false;
  std::size_t i = next;
  for (std::size_t from = start;;) {
    std::size_t cr;
    if (listed) {
      cr = crs[i++];
      // The stop at len, or a NUL on the way: block by block.
      if (cr >= nul) return false;
    } else {
      const void* found = std::memchr(base + from, '\r', nul - from);
      if (found == nullptr) return false;
      cr = static_cast<std::size_t>(static_cast<const char*>(found) - base);
      from = cr + 1;
    }
    // A CR right after an LF of the line stays in it; the line goes on to the next CR.
    if (cr > start && base[cr - 1] == '\n') continue;
    line = std::string_view(base + start, cr - start);
    pos = cr + 1;
    next = i;
    skip_lf = true;
    return true;
  }
}

inline LineReader::Run LineReader::StartRun(bool many) {
  // A few lines of a block are found by search; from then on, or for many, off the list.
  if (!crs_listed_ && (many || ++lines_searched_ > kLinesBeforeListing) && pos_ < len_) ListCrs();
  Run run{block_, crs_.get(), len_, NextNul(), pos_, next_cr_, skip_lf_, crs_listed_};
  if (crs_listed_ && pos_ != crs_pos_ && pos_ < len_) run.next = FirstCrFrom(pos_);
  return run;
}

inline void LineReader::EndRun(const Run& run) {
  pos_ = run.pos;
  crs_pos_ = run.listed && run.pos < len_ ? run.pos : kNoPosition;
  next_cr_ = run.next;
  skip_lf_ = run.skip_lf;
}

inline bool LineReader::ViewWholeLine(std::string_view& line) {
  Run run = StartRun(false);
  if (!run.Next(line)) return false;
  EndRun(run);
  line = Kept(line);
  return true;
}

template <typename Take>
void LineReader::ReadLines(Take&& take) {
  for (;;) {
    Run run = StartRun(true);
    std::string_view line;
    while (run.Next(line)) {
      if (!take(Kept(line))) {
        EndRun(run);
        return;
      }
    }
    EndRun(run);
    // A line across the block's edge, one with a NUL, or the file's last.
    if (!ReadLineSlowly(assembled_) || !take(std::string_view(assembled_))) return;
  }
}

inline bool LineReader::ReadLineView(std::string_view& line) {
  if (ViewWholeLine(line)) return true;
  const bool read = ReadLineSlowly(assembled_);
  line = assembled_;
  return read;
}

inline bool LineReader::ReadLine(std::string& line) {
  std::string_view view;
  if (!ViewWholeLine(view)) return ReadLineSlowly(line);
  line.assign(view);
  return true;
}

// Every line of a file, found the DOS way, for a write-back that carries lines it does not own.
// False with error saying why when the file cannot be opened or a read fails. unix_line_ends,
// when given, tells whether the file was read with LF line ends.
bool ReadAllLines(const std::string& path, std::vector<std::string>& lines, std::string& error,
                  bool* unix_line_ends = nullptr);
