// The line reader against the byte-by-byte model of the line rules: every way of reading (lines,
// views, ReadLines, all of them taking turns, the lines whole or cut, again after going back to
// the start from anywhere) through read buffers of many sizes, the skip search (never passing a
// line that holds the text, never handing out anything but a whole line), and the vectorised
// searches under them at every width the processor runs.
//
// Input: buffer size choice, call pattern seed (2 bytes), search text (piece), search column,
// then the file's bytes (64 buffers at most, for a buffer under 64 bytes).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/byte_search.h"
#include "dropfiles/line_reader.h"
#include "fakes/line_rules.h"
#include "fuzz_support.h"

namespace {

using Lines = std::vector<std::string>;

// Sizes around the vector widths (16, 32, 64) and the block edges, and the real one.
constexpr std::size_t kBufferSizes[] = {1,   2,   3,    4,    5,
                                        7,   8,   15,   16,   17,
                                        31,  32,  33,   63,   64,
                                        65,  100, 127,  128,  129,
                                        255, 256, 1000, 4096, LineReader::kBufferSize};

// The call pattern: a small generator, so one seed gives a long mix of calls.
class Pattern {
 public:
  explicit Pattern(uint16_t seed) : state_(seed * 2654435761u + 1) {}
  unsigned Next(unsigned range) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ % range;
  }

 private:
  uint32_t state_;
};

// One line by the call the pattern picks: ReadLine, ReadLineView, or ReadLines taking one line
// and stopping. False at the end.
bool ReadOne(LineReader& reader, Pattern& pattern, std::string& line) {
  switch (pattern.Next(3)) {
    case 0: return reader.ReadLine(line);
    case 1: {
      std::string_view view;
      const bool read = reader.ReadLineView(view);
      line.assign(view);
      FUZZ_CHECK(read || view.empty());
      return read;
    }
    default: {
      bool read = false;
      reader.ReadLines([&](std::string_view view) {
        line.assign(view);
        read = true;
        return false;
      });
      return read;
    }
  }
}

// The model's lines, each line read held to the next as it comes (cut to what the reader
// keeps): no copy of the lines read is collected.
class Expected {
 public:
  explicit Expected(const Lines& lines) : lines_(lines) {}
  void Keep(std::size_t bytes) { keep_ = bytes; }
  void Take(std::string_view line) {
    FUZZ_CHECK(next_ < lines_.size());  // a line past the model's last
    FUZZ_CHECK_EQ(line, std::string_view(lines_[next_]).substr(0, keep_));
    ++next_;
  }
  bool AllTaken() const { return next_ == lines_.size(); }
  void FromTheStart() { next_ = 0; }

 private:
  const Lines& lines_;
  std::size_t next_ = 0;
  std::size_t keep_ = std::string::npos;
};

// `reader` is freshly opened on path; it is left at its end.
void CheckReadingEveryWay(LineReader& reader, const std::string& path, const Lines& lines, std::size_t buffer,
                          uint16_t seed) {
  {
    Expected expected(lines);
    std::string line;
    while (reader.ReadLine(line)) expected.Take(line);
    FUZZ_CHECK(line.empty());
    FUZZ_CHECK(expected.AllTaken());
    FUZZ_CHECK(reader.AtEnd());
    FUZZ_CHECK(!reader.Failed());
    // Back to the start from the end, and ReadLines to the end in one call: the inline path
    // over whole blocks.
    reader.Rewind();
    expected.FromTheStart();
    reader.ReadLines([&expected](std::string_view view) {
      expected.Take(view);
      return true;
    });
    FUZZ_CHECK(expected.AllTaken());
    FUZZ_CHECK(reader.AtEnd());
  }
  {
    // Every call taking turns, with a look at AtEnd now and then: each must leave the reader
    // where the next one expects it. Now and then only the start of each line is kept, and
    // now and then the reader goes back to the start from wherever it stands.
    auto turns = LineReader::Open(path, buffer);
    FUZZ_CHECK(turns != nullptr);
    Pattern pattern(seed);
    Expected expected(lines);
    if (pattern.Next(3) == 0) {
      const std::size_t keep = pattern.Next(40);
      turns->KeepAtMost(keep);
      expected.Keep(keep);
    }
    std::string line;
    for (unsigned rewinds = 0;;) {
      if (pattern.Next(4) == 0) FUZZ_CHECK_EQ(turns->AtEnd(), expected.AllTaken());
      if (rewinds < 2 && pattern.Next(24) == 0) {
        ++rewinds;
        turns->Rewind();
        expected.FromTheStart();
        continue;
      }
      if (pattern.Next(5) == 0) {
        // A run of several lines from ReadLines, stopped by the taker.
        const unsigned want = 1 + pattern.Next(8);
        unsigned taken = 0;
        turns->ReadLines([&](std::string_view view) {
          expected.Take(view);
          return ++taken < want;
        });
        if (taken < want) break;
        continue;
      }
      if (!ReadOne(*turns, pattern, line)) break;
      expected.Take(line);
    }
    FUZZ_CHECK(expected.AllTaken());
    FUZZ_CHECK(turns->AtEnd());
  }
}

bool Holds(std::string_view line, std::string_view text, std::size_t column) {
  return line.size() >= column + text.size() && line.substr(column, text.size()) == text;
}

// Skipping then reading: each line read must be the next line of the model that has not been
// skipped, and every line skipped on the way must lack the text at the column.
// `reader` stands at the file's first line (rewound from its end).
void CheckSkipping(LineReader& reader, const Lines& expected, uint16_t seed, const std::string& text,
                   std::size_t column) {
  const bool skips_nothing =
      text.empty() || text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
  Pattern pattern(seed);
  std::size_t next = 0;  // the model's next line not yet read or skipped
  std::string line;
  for (;;) {
    // Not always a skip before a read: the log scan stops skipping once the date is found.
    if (pattern.Next(4) != 0) reader.SkipLinesWithout(text, column);
    if (!ReadOne(reader, pattern, line)) break;
    std::size_t match = next;
    while (match < expected.size() && expected[match] != line) {
      FUZZ_CHECK(!Holds(expected[match], text, column));  // a line holding the text was skipped
      FUZZ_CHECK(!skips_nothing);
      ++match;
    }
    FUZZ_CHECK(match < expected.size());  // a line the model does not have
    next = match + 1;
  }
  // Lines skipped at the end must lack the text too.
  for (; next < expected.size(); ++next) FUZZ_CHECK(!Holds(expected[next], text, column));
}

// The searches under the reader, at each width, against plain loops over the bytes.
void CheckSearches(const std::string& bytes, const std::string& text, std::size_t from) {
  std::vector<uint32_t> crs_model;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\r') crs_model.push_back(static_cast<uint32_t>(i));
  std::size_t find_model = bytes.size();
  if (!text.empty()) {
    for (std::size_t i = from; i < bytes.size(); ++i) {
      if (bytes[i] == '\0' || std::string_view(bytes).substr(i).starts_with(text)) {
        find_model = i;
        break;
      }
    }
  }
  const VectorWidth best = BestVectorWidth();
  for (VectorWidth width : {VectorWidth::kNone, VectorWidth::kSse2, VectorWidth::kAvx2}) {
    if (static_cast<int>(width) > static_cast<int>(best)) break;
    // Exactly sized, so the sanitizer sees any read or write past the ends.
    std::vector<uint32_t> crs(bytes.size() + 5);
    const std::size_t count = ListCrs(bytes.data(), bytes.size(), crs.data(), width);
    crs.resize(count);
    FUZZ_CHECK_EQ(crs, crs_model);
    if (!text.empty() && from <= bytes.size()) {
      const std::vector<char> exact(bytes.begin(), bytes.end());
      FUZZ_CHECK_EQ(FindTextOrNul(exact.data(), from, exact.size(), text, width), find_model);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const std::size_t buffer = kBufferSizes[in.Byte() % std::size(kBufferSizes)];
  const uint16_t seed = in.Word();
  const std::string text = in.Piece(6);
  const std::size_t column = in.Byte() % 40;
  const std::string bytes = fuzz::ForBlocks(in.Rest(), buffer);

  const Lines expected = LinesByTheRules(bytes);
  const std::string path = fuzz::Scratch().Put("lines.txt", bytes);
  const auto reader = LineReader::Open(path, buffer);
  FUZZ_CHECK(reader != nullptr);
  CheckReadingEveryWay(*reader, path, expected, buffer, seed);
  reader->Rewind();
  CheckSkipping(*reader, expected, seed, text, column);
  CheckSearches(bytes, text, column < bytes.size() ? column : bytes.size());

  Lines all;
  std::string error;
  FUZZ_CHECK(ReadAllLines(path, all, error));
  FUZZ_CHECK_EQ(all, expected);
  return 0;
}
