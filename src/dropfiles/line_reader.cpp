#include "dropfiles/line_reader.h"

#include <unistd.h>
#include <zlib.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dropfiles/byte_search.h"
#include "host/dos_path.h"
#include "host/mapped_file.h"
#include "host/regular_file.h"

// A plain file through stdio without its buffering (the reader has its own), or any file through
// zlib, which reads a file without gzip's magic as it is. A plain file longer than a block is
// looked at where it is mapped, window by window, up to its size at the open; what it has grown
// by since is read, and so is all of it when it cannot be mapped.
class LineReader::Source {
 public:
  static std::unique_ptr<Source> Plain(int fd) {
    const unsigned long long bytes = RegularFileBytes(fd);
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) return nullptr;
    std::setvbuf(file, nullptr, _IONBF, 0);
    auto source = std::make_unique<Source>();
    source->file_ = file;
    source->fd_ = fd;
    source->bytes_ = bytes;
    return source;
  }
  static std::unique_ptr<Source> Zlib(int fd) {
    gzFile gz = gzdopen(fd, "rb");
    if (gz == nullptr) return nullptr;
    // zlib inflates a read of twice its buffer or more straight into the block; a smaller read
    // goes through its own buffer, and a damaged stretch then costs everything inflated with it.
    // A file smaller than that needs no more of one (the buffer holds what is read of the file).
    const unsigned long long bytes = RegularFileBytes(fd);
    gzbuffer(gz, static_cast<unsigned>(std::clamp<unsigned long long>(bytes, 1024, kBufferSize / 2)));
    auto source = std::make_unique<Source>();
    source->gz_ = gz;
    return source;
  }
  ~Source() {
    if (file_ != nullptr) std::fclose(file_);
    if (gz_ != nullptr) gzclose(gz_);
  }
  static std::unique_ptr<Source> Bytes(std::string_view bytes) {
    auto source = std::make_unique<Source>();
    source->memory_.assign(bytes);
    source->bytes_ = bytes.size();
    return source;
  }
  // Windows of this many blocks of `block` bytes are mapped, for a plain file of more than one
  // block (64 MB for a log's 64 KB blocks: a mapping costs more than its pages), and what was
  // looked at is dropped every kBlocksPerDrop blocks (512 KB), so little of it is in memory.
  static constexpr std::size_t kBlocksPerWindow = 1024;
  static constexpr std::size_t kBlocksPerDrop = 8;
  void MapInWindows(std::size_t block) {
    if (fd_ < 0 || bytes_ <= block) return;
    const auto pages = [](std::size_t bytes) {
      const std::size_t page = FileWindowAlignment();
      return (bytes + page - 1) / page * page;
    };
    window_bytes_ = pages(block * kBlocksPerWindow);
    drop_bytes_ = pages(block * kBlocksPerDrop);
  }
  // The next block, at most n bytes: a view of the mapped file where it is mapped and `may_view`
  // (the block will not be changed), else read into `to`. `at` is where the block is; it stays
  // valid until the next call. 0 at the end; -1 when reading failed.
  long Next(char* to, std::size_t n, bool may_view, const char*& at) {
    at = to;
    if (may_view && window_bytes_ != 0) {
      if (const std::size_t got = View(n, at); got != 0) return static_cast<long>(got);
    }
    return Read(to, n);
  }
  // Bytes read into to (at most n); 0 at the end; -1 when reading failed.
  long Read(char* to, std::size_t n) {
    if (file_ == nullptr && gz_ == nullptr) {
      const std::size_t got = std::min(n, memory_.size() - memory_at_);
      std::memcpy(to, memory_.data() + memory_at_, got);
      memory_at_ += got;
      return static_cast<long>(got);
    }
    if (file_ != nullptr) {
      if (failed_seek_) return -1;
      const std::size_t got = std::fread(to, 1, n, file_);
      offset_ += got;
      return got == 0 && std::ferror(file_) ? -1 : static_cast<long>(got);
    }
    const int got = gzread(gz_, to, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
    if (got < 0) return -1;
    // A compressed file cut short reads as its end with an error set.
    if (got == 0) {
      int code = Z_OK;
      gzerror(gz_, &code);
      if (code != Z_OK) return -1;
    }
    return got;
  }
  void Rewind() {
    offset_ = 0;
    window_.Release();
    window_start_ = dropped_to_ = 0;
    failed_seek_ = false;
    if (file_ != nullptr) std::rewind(file_);
    else if (gz_ != nullptr) gzrewind(gz_);
    else memory_at_ = 0;
  }
  // The block that holds the whole file and one byte more, so its first read shows the end;
  // `most` for a larger file or a compressed one, whose size is not known before it is read.
  std::size_t BlockFor(std::size_t most) const {
    if (gz_ != nullptr || bytes_ >= most) return most;
    const std::size_t whole = static_cast<std::size_t>(bytes_) + 1;
    return std::min(most, (whole + kPageSize - 1) / kPageSize * kPageSize);
  }

 private:
  // The mapped file from offset_ on, at most n bytes; 0 where it is not mapped (any more).
  std::size_t View(std::size_t n, const char*& at) {
    // Cut under the last view: the file is read from here, as it now is (at its end, mostly).
    if (window_.Cut()) {
      StopMapping();
      return 0;
    }
    if (offset_ >= window_start_ + window_.size() && !NextWindow()) return 0;
    if (offset_ >= dropped_to_ + drop_bytes_) DropBehind();
    const std::size_t in = static_cast<std::size_t>(offset_ - window_start_);
    const std::size_t got = std::min(n, window_.size() - in);
    at = window_.data() + in;
    offset_ += got;
    return got;
  }
  // The window that holds offset_, within the file's size at the open and now: a file cut
  // shorter is not mapped past its end.
  bool NextWindow() {
    window_.Release();
    const unsigned long long start = offset_ / window_bytes_ * window_bytes_;
    const unsigned long long end = std::min({start + window_bytes_, bytes_, RegularFileBytes(fd_)});
    if (end > offset_) window_ = FileWindow::Map(fd_, start, static_cast<std::size_t>(end - start));
    window_start_ = dropped_to_ = start;
    if (!window_.empty()) return true;
    StopMapping();
    return false;
  }
  // The pages before offset_ (the last view is done with) are given back, and the descriptor's
  // offset is put where the reading stands, as a read leaves it, for whoever looks at it.
  void DropBehind() {
    const unsigned long long to = offset_ / FileWindowAlignment() * FileWindowAlignment();
    window_.Drop(static_cast<std::size_t>(dropped_to_ - window_start_),
                 static_cast<std::size_t>(to - dropped_to_));
    dropped_to_ = to;
    if (std::fseek(file_, static_cast<long>(offset_), SEEK_SET) != 0) failed_seek_ = true;
  }
  // From here on the file is read, from where the windows left it.
  void StopMapping() {
    window_.Release();
    window_bytes_ = 0;
    if (std::fseek(file_, static_cast<long>(offset_), SEEK_SET) != 0) failed_seek_ = true;
  }

  std::FILE* file_ = nullptr;
  int fd_ = -1;
  gzFile gz_ = nullptr;
  unsigned long long bytes_ = 0;   // a plain file's size when it was opened
  unsigned long long offset_ = 0;  // how far a plain file was read or looked at
  std::size_t window_bytes_ = 0;   // 0: not mapped
  std::size_t drop_bytes_ = 0;
  FileWindow window_;
  unsigned long long window_start_ = 0;
  unsigned long long dropped_to_ = 0;  // the window's pages before this were given back
  bool failed_seek_ = false;
  std::string memory_;  // the bytes of a source over bytes, and how far they were read
  std::size_t memory_at_ = 0;
};

std::unique_ptr<LineReader> LineReader::Open(const std::string& path) { return Open(path, kBufferSize); }

namespace {

// The descriptor goes to the source on success and is closed here otherwise, errno kept.
template <typename Make>
auto FromDescriptor(int fd, Make make) {
  auto source = make(fd);
  if (source == nullptr) {
    const int why = errno != 0 ? errno : ENOMEM;
    CloseRegularFile(fd);
    errno = why;
  }
  return source;
}

}  // namespace

std::unique_ptr<LineReader> LineReader::Open(const std::string& path, std::size_t buffer_size) {
  const int fd = OpenRegularFile(ResolveDosPath(path));
  if (fd < 0) return nullptr;
  return Start(FromDescriptor(fd, Source::Plain), buffer_size);
}

std::unique_ptr<LineReader> LineReader::OpenMaybeCompressed(const std::string& path,
                                                            std::size_t buffer_size) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return nullptr;
  // zlib reads a plain file too, but through copies of its own: only gzip's magic sends it there.
  // Looked at where it is, so the descriptor stays at the start for either.
  unsigned char magic[2] = {0, 0};
  const bool gzip = ::pread(fd, magic, 2, 0) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
  return Start(FromDescriptor(fd, gzip ? Source::Zlib : Source::Plain), buffer_size);
}

std::unique_ptr<LineReader> LineReader::OverBytes(std::string_view bytes, std::size_t buffer_size) {
  return Start(Source::Bytes(bytes), buffer_size);
}

std::unique_ptr<LineReader> LineReader::Start(std::unique_ptr<Source> source, std::size_t buffer_size) {
  if (source == nullptr) return nullptr;
  // The CR list holds 32-bit offsets into a block. A small file (a drop file, the configuration)
  // gets a block and a CR list of its own size, not of a long log's.
  const std::size_t size = source->BlockFor(std::clamp(buffer_size, std::size_t{1}, std::size_t{1} << 30));
  source->MapInWindows(size);
  auto reader = std::unique_ptr<LineReader>(new LineReader(std::move(source), size));
  reader->DecideLineEnds();
  return reader;
}

LineReader::LineReader(std::unique_ptr<Source> source, std::size_t buffer_size)
    : source_(std::move(source)),
      buffer_(static_cast<char*>(::operator new[](buffer_size, std::align_val_t{kPageSize}))),
      block_(buffer_.get()),
      capacity_(buffer_size) {}

LineReader::~LineReader() = default;

bool LineReader::Refill() {
  // At the end the last block stays as it is, so a file of one block is rewound for nothing.
  if (eof_) return false;
  in_first_block_ = false;
  pos_ = 0;
  len_ = 0;
  next_nul_ = 0;
  crs_pos_ = kNoPosition;
  crs_listed_ = false;
  lines_searched_ = 0;
  if (check_) check_();
  // A file read with Unix line ends has its blocks changed (LF to CR): only those are copied.
  const long got = source_->Next(buffer_.get(), capacity_, !lf_ends_, block_);
  if (got <= 0) {
    if (got < 0) failed_ = true;
    eof_ = true;
    return false;
  }
  len_ = static_cast<std::size_t>(got);
  TakeLineEnds();
  next_nul_ = kNoPosition;
  return true;
}

// A file written with Unix line ends (an LF, and no CR, in its first block) is read with LF as
// its line end: each LF is a CR to the rules below. A file with a CR in its first block is read as
// written, LF-CR inside a line and all.
void LineReader::TakeLineEnds() {
  if (!lf_ends_) return;
  LfToCr(buffer_.get(), len_);
}

// Looks at the file's first kFirstBlock bytes, whatever the reading buffer's size. A buffer that
// holds them keeps them as the first block; a smaller one (a file that grew since it was opened,
// or a test's block) is read full, and when no CR has turned up the rest is looked at through it
// and the file is read again from the start.
void LineReader::DecideLineEnds() {
  char* const buffer = buffer_.get();
  block_ = buffer;
  const std::size_t first = std::min(capacity_, kFirstBlock);
  bool cr = false, lf = false;
  const auto look = [&cr, &lf](const char* from, std::size_t n) {
    cr = cr || std::memchr(from, '\r', n) != nullptr;
    lf = lf || std::memchr(from, '\n', n) != nullptr;
  };
  std::size_t got = 0;
  // A compressed file may hand its first block over in pieces.
  while (got < first) {
    const long part = source_->Read(buffer + got, first - got);
    if (part <= 0) {
      failed_ = part < 0;
      break;
    }
    got += static_cast<std::size_t>(part);
  }
  look(buffer, got);
  if (got == first && first < kFirstBlock && !cr) {
    for (std::size_t seen = got; seen < kFirstBlock && !cr;) {
      const long part = source_->Read(buffer, std::min(capacity_, kFirstBlock - seen));
      if (part <= 0) break;
      look(buffer, static_cast<std::size_t>(part));
      seen += static_cast<std::size_t>(part);
    }
    lf_ends_ = !cr && lf;
    failed_ = false;
    source_->Rewind();
    return;
  }
  lf_ends_ = !cr && lf;
  len_ = got;
  eof_ = got < first;
  in_first_block_ = true;
  TakeLineEnds();
  next_nul_ = kNoPosition;
}

void LineReader::Rewind() {
  crs_pos_ = kNoPosition;
  lines_searched_ = 0;
  assembled_.clear();
  skip_lf_ = false;
  // Still in the first block, which the open read: the lines start again where it does.
  if (in_first_block_) {
    pos_ = 0;
    next_nul_ = kNoPosition;
    return;
  }
  source_->Rewind();
  pos_ = len_ = 0;
  next_nul_ = 0;
  crs_listed_ = false;
  cr_count_ = 0;
  eof_ = lf_ends_ = failed_ = false;
  DecideLineEnds();
}

void LineReader::ListCrs() {
  // Made at the first listing: a reader that only skips to a date never needs it. Each 64 bytes
  // may write four entries ahead of those it holds, and there is the stop. Sized by the block,
  // not the buffer: a small compressed file's 64 KB buffer needs no 256 KB list.
  if (crs_room_ < len_ + 8) {
    crs_room_ = len_ + 8;
    crs_.reset(new uint32_t[crs_room_]);
  }
  cr_count_ = ::ListCrs(block_, len_, crs_.get());
  crs_[cr_count_] = static_cast<uint32_t>(len_);
  crs_listed_ = true;
}

std::size_t LineReader::FirstCrFrom(std::size_t from) const {
  const uint32_t* crs = crs_.get();
  return static_cast<std::size_t>(std::lower_bound(crs, crs + cr_count_, from) - crs);
}

std::size_t LineReader::NulFrom(std::size_t from) const {
  const void* nul = std::memchr(block_ + from, '\0', len_ - from);
  return nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - block_) : len_;
}

// A sparse file's hole is gigabytes of NULs: they are passed eight at a time.
std::size_t LineReader::NulsEnd(std::size_t from) const {
  const char* base = block_;
  while (from + 8 <= len_) {
    std::uint64_t word;
    std::memcpy(&word, base + from, sizeof word);
    if (word != 0) break;
    from += 8;
  }
  while (from < len_ && base[from] == '\0') ++from;
  return from;
}

bool LineReader::SkipToContent() {
  for (;;) {
    if (pos_ == len_ && !Refill()) return false;
    const char c = block_[pos_];
    if (c == '\0') {
      pos_ = NulsEnd(pos_);
      next_nul_ = kNoPosition;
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
  const char* base = block_;
  // A NUL not looked for yet is looked for up to stop only: the end of a line that goes on into
  // a new block costs no look through the whole block.
  if (next_nul_ == kNoPosition && std::memchr(base + pos_, '\0', stop - pos_) == nullptr) {
    line.append(base + pos_, stop - pos_);
    pos_ = stop;
    return;
  }
  while (NextNul() < stop) {
    line.append(base + pos_, next_nul_ - pos_);
    pos_ = next_nul_ + 1;
    next_nul_ = NulFrom(pos_);
  }
  line.append(base + pos_, stop - pos_);
  pos_ = stop;
}

bool LineReader::AtEnd() { return !SkipToContent(); }

std::size_t LineReader::LastLineEnd(std::size_t low, std::size_t at) const {
  const char* base = block_;
  while (at > low) {
    const void* found = memrchr(base + low, '\r', at - low);
    if (found == nullptr) break;
    const std::size_t cr = static_cast<std::size_t>(static_cast<const char*>(found) - base);
    // A CR after an LF ends a line unless that LF is in the line. Back over the CR LF pairs
    // before it to where they start: after a CR that ends a line each of them ends one too (every
    // LF is the one skipped), after an LF of the line none does (each CR follows an LF).
    std::size_t first = cr;
    while (first >= low + 2 && base[first - 1] == '\n' && base[first - 2] == '\r') first -= 2;
    if (first == low || base[first - 1] != '\n') return cr;
    at = first - 1;
  }
  return kNoPosition;
}

void LineReader::SkipLinesWithout(std::string_view text, std::size_t column) {
  if (text.empty() || text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return;
  lines_searched_ = 0;  // the lines read between skips are few: not worth listing the block for
  while (SkipToContent()) {
    // Up to the next NUL a find is at its column or not by the bytes back to its line's start:
    // only a find is looked at, not each line on the way.
    const char* base = block_;
    std::size_t end = next_nul_ == kNoPosition ? len_ : next_nul_;
    // The CR that ends the line before the last find's (kNoPosition: that line starts at pos_).
    // The next is looked for back to the last find only, so a long line with many finds is not
    // searched again and again; the find's first byte is no line end, as pos_ is a line's start.
    std::size_t line_end = kNoPosition;
    std::size_t from = pos_;
    for (;;) {
      const std::size_t at = FindTextOrNul(base, from, end, text);
      if (at < end && base[at] == '\0') end = next_nul_ = at;
      if (const std::size_t cr = LastLineEnd(from, at); cr != kNoPosition) line_end = cr;
      if (at == end) {
        next_nul_ = end;
        break;
      }
      std::size_t line_start = line_end == kNoPosition ? pos_ : line_end + 1;
      if (line_start != pos_ && base[line_start] == '\n') ++line_start;
      if (at - line_start == column) {
        StandAfter(line_end);
        return;
      }
      from = at + 1;
    }
    // No line that ends before `end` holds the text; a line that goes on past it is read in full.
    if (line_end == kNoPosition) return;
    StandAfter(line_end);
    if (pos_ < len_) return;
  }
}

void LineReader::KeepRun(std::string& line, std::size_t stop) {
  if (line.size() < keep_) {
    AppendRun(line, stop);
    if (line.size() > keep_) line.resize(keep_);
    return;
  }
  pos_ = stop;
  if (next_nul_ < stop) next_nul_ = kNoPosition;
}

bool LineReader::LastIsLf(std::size_t from, std::size_t stop, bool before) const {
  const char* base = block_;
  for (std::size_t at = stop; at > from; --at) {
    if (base[at - 1] != '\0') return base[at - 1] == '\n';
  }
  return before;
}

bool LineReader::ReadLineSlowly(std::string& line) {
  line.clear();
  if (!SkipToContent()) return false;
  // Whether the line so far ends in an LF, kept or not: the CR after it stays in the line.
  bool after_lf = false;
  for (;;) {
    const char* start = block_ + pos_;
    const char* cr = static_cast<const char*>(std::memchr(start, '\r', len_ - pos_));
    const std::size_t stop = cr != nullptr ? static_cast<std::size_t>(cr - block_) : len_;
    after_lf = LastIsLf(pos_, stop, after_lf);
    KeepRun(line, stop);

    if (cr != nullptr) {
      ++pos_;
      // An LF directly before the CR keeps the CR in the line; the line goes on.
      if (after_lf) {
        if (line.size() < keep_) line.push_back('\r');
        after_lf = false;
        continue;
      }
      skip_lf_ = true;
      return true;
    }
    // The run reached the buffer's end: the line goes on in the next block, or ends with the file.
    if (!Refill()) return true;
  }
}

bool ReadAllLines(const std::string& path, std::vector<std::string>& lines, std::string& error,
                  bool* unix_line_ends) {
  lines.clear();
  auto reader = LineReader::Open(path);
  if (reader == nullptr) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  reader->ReadLines([&lines](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  if (reader->Failed()) {
    error = "cannot read " + path;
    return false;
  }
  if (unix_line_ends != nullptr) *unix_line_ends = reader->UnixLineEnds();
  return true;
}
