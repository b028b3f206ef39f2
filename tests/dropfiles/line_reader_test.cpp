#include "dropfiles/line_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dropfiles/gzip_bytes.h"
#include "fakes/line_rules.h"
#include "host/mapped_file.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

class LineReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "tm_lines_XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Put(const std::string& name, const std::string& bytes) {
    fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static constexpr std::size_t kWhole = ~std::size_t{0};
  Lines ReadAll(const std::string& bytes, std::size_t buffer_size, std::size_t keep = kWhole) {
    auto reader = LineReader::Open(Put("file.txt", bytes).string(), buffer_size);
    EXPECT_NE(reader, nullptr);
    Lines lines;
    if (reader == nullptr) return lines;
    reader->KeepAtMost(keep);
    std::string line;
    while (reader->ReadLine(line)) lines.push_back(line);
    EXPECT_TRUE(line.empty());
    EXPECT_TRUE(reader->AtEnd());
    EXPECT_FALSE(reader->Failed());
    return lines;
  }

  // The same through the calls that hand out views: each on its own, and all of them taking
  // turns on one reader, so each must leave the reader where the next expects it.
  enum class Calls { kViews, kReadLines, kTakingTurns };
  Lines ReadAllBy(Calls calls, const std::string& bytes, std::size_t buffer_size, std::size_t keep = kWhole) {
    auto reader = LineReader::Open(Put("file.txt", bytes).string(), buffer_size);
    EXPECT_NE(reader, nullptr);
    Lines lines;
    if (reader == nullptr) return lines;
    reader->KeepAtMost(keep);
    std::string_view view;
    std::string line;
    const auto take = [&lines](std::string_view taken) {
      lines.emplace_back(taken);
      return true;
    };
    if (calls == Calls::kViews) {
      while (reader->ReadLineView(view)) lines.emplace_back(view);
    } else if (calls == Calls::kReadLines) {
      reader->ReadLines(take);
    } else {
      // ReadLines stopped after a few lines each time, so it starts again from every kind of place.
      for (unsigned turn = 0;; ++turn) {
        if (turn % 3 == 0) {
          if (!reader->ReadLineView(view)) break;
          lines.emplace_back(view);
        } else if (turn % 3 == 1) {
          if (!reader->ReadLine(line)) break;
          lines.push_back(line);
        } else {
          unsigned left = turn % 7;
          const std::size_t before = lines.size();
          reader->ReadLines([&](std::string_view taken) {
            lines.emplace_back(taken);
            return --left != 0;
          });
          if (lines.size() == before) break;
        }
      }
    }
    EXPECT_TRUE(reader->AtEnd());
    EXPECT_FALSE(reader->Failed());
    return lines;
  }

  fs::path dir_;
};

std::string Bytes(const char* text, std::size_t size) { return std::string(text, size); }

TEST_F(LineReaderTest, SplitsLinesByTheDoorsRulesWhateverTheBufferSize) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines expected;
  };
  const Case cases[] = {
      {"CR LF ends lines", "A\r\nB\r\n", {"A", "B"}},
      {"CR alone ends a line", "A\rB\r", {"A", "B"}},
      {"empty lines", "A\r\n\r\nB", {"A", "", "B"}},
      {"last line without CR", "first\r\nlast", {"first", "last"}},
      {"no line after the final CR LF", "A\r\n", {"A"}},
      {"LF CR stays inside the line", "A\n\rB\r\n", {"A\n\rB"}},
      {"LF alone is an ordinary character", "A\nB\r\n", {"A\nB"}},
      {"a second LF after CR LF starts the next line", "A\r\n\nB\r", {"A", "\nB"}},
      {"the LF after an inner CR is ordinary", "A\n\r\nB", {"A\n\r\nB"}},
      {"a CR after an inner CR ends the line", "A\n\r\rB", {"A\n\r", "B"}},
      {"CR CR LF is a line and an empty line", "A\r\r\n", {"A", ""}},
      {"a lone CR is one empty line", "\r", {""}},
      {"a lone LF in a file with no CR ends a line", "\n", {""}},
      {"Unix line ends: no CR, so LF ends lines", "A\nB\n\nC", {"A", "B", "", "C"}},
      {"Unix line ends with NULs", Bytes("A\0\nB\n", 5), {"A", "B"}},
      {"one CR anywhere keeps LF ordinary", "A\nB\nC\r", {"A\nB\nC"}},
      {"NULs are dropped", Bytes("A\0B\r\n\0\0C", 9), {"AB", "C"}},
      {"NUL between CR and LF", Bytes("A\r\0\nB", 5), {"A", "B"}},
      {"NUL between LF and CR", Bytes("A\n\0\rB\r", 6), {"A\n\rB"}},
      {"only NULs: no lines", Bytes("\0\0\0", 3), {}},
      {"empty file", "", {}},
  };
  for (std::size_t buffer : {std::size_t{1}, std::size_t{2}, std::size_t{3}, LineReader::kBufferSize}) {
    for (const Case& c : cases) {
      EXPECT_EQ(ReadAll(c.bytes, buffer), c.expected) << c.name << ", buffer " << buffer;
    }
  }
}

TEST_F(LineReaderTest, MatchesTheRulesOnMixedBytesOfEveryLineLength) {
  std::mt19937 random(1994);
  std::string bytes;
  // Lines of every length up to 200 with CR LF ends (the common case, around each 64-byte step),
  // then a stretch where CR, LF and NUL come often and in every order.
  for (int length = 0; length <= 200; ++length) bytes += std::string(length, 'x') + "\r\n";
  const char alphabet[] = {'a', 'b', '\r', '\n', '\0'};
  std::uniform_int_distribution<int> pick(0, 9);
  for (int i = 0; i < 20000; ++i) {
    const int p = pick(random);
    bytes.push_back(p < 5 ? 'a' : alphabet[p - 5]);
  }
  const Lines expected = LinesByTheRules(bytes);
  for (std::size_t buffer : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{100},
                             std::size_t{4096}, LineReader::kBufferSize}) {
    EXPECT_EQ(ReadAll(bytes, buffer), expected) << "buffer " << buffer;
    for (Calls calls : {Calls::kViews, Calls::kReadLines, Calls::kTakingTurns})
      EXPECT_EQ(ReadAllBy(calls, bytes, buffer), expected) << "buffer " << buffer << ", calls " << int(calls);
  }
}

// A reader told to keep the start of each line gives the same lines, each cut there: the lines
// end where they would (an LF CR past the cut, a NUL between them, a line across blocks), and
// nothing past the cut is kept.
TEST_F(LineReaderTest, KeepingTheStartOfLinesCutsEachLineAndNoLineEnd) {
  std::mt19937 random(2024);
  std::string bytes = std::string(300, 'y') + "\n\r" + std::string(300, 'z') + "\r\n" + std::string(50, 'w') +
                      Bytes("\n\0\0\rtail\r\n", 10);
  const char alphabet[] = {'a', 'b', '\r', '\n', '\0'};
  std::uniform_int_distribution<int> pick(0, 19);
  for (int i = 0; i < 20000; ++i) {
    const int p = pick(random);
    bytes.push_back(p < 15 ? 'a' : alphabet[p - 15]);
  }
  for (std::size_t keep : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{40}}) {
    Lines expected = LinesByTheRules(bytes);
    for (std::string& line : expected) line.resize(std::min(line.size(), keep));
    for (std::size_t buffer : {std::size_t{1}, std::size_t{7}, std::size_t{64}, LineReader::kBufferSize}) {
      EXPECT_EQ(ReadAll(bytes, buffer, keep), expected) << "keep " << keep << ", buffer " << buffer;
      for (Calls calls : {Calls::kViews, Calls::kReadLines, Calls::kTakingTurns})
        EXPECT_EQ(ReadAllBy(calls, bytes, buffer, keep), expected)
            << "keep " << keep << ", buffer " << buffer << ", calls " << int(calls);
    }
  }
}

// Log-like lines where a text stands at its column, elsewhere, or in part, with NULs, LF CR pairs,
// lone LFs and CR-only ends mixed in.
std::string SkipFixture(std::mt19937& random) {
  std::string bytes;
  const char* texts[] = {"Dec", "Dex", "ec", "D"};
  const char fill[] = {'a', ' ', 'D', 'e', 'c', '1', '\n', '\0'};
  std::uniform_int_distribution<int> pick(0, 99);
  for (int n = 0; n < 3000; ++n) {
    std::string line;
    const int length = pick(random) < 80 ? 20 + pick(random) % 60 : pick(random) * 2;
    for (int i = 0; i < length; ++i)
      line.push_back(fill[pick(random) < 90 ? pick(random) % 6 : 6 + pick(random) % 2]);
    const char* text = texts[pick(random) % 4];
    const std::size_t column = pick(random) < 50 ? 19 : pick(random) % 30;
    line.insert(std::min(column, line.size()), text);
    const int end = pick(random);
    if (end < 5) line.insert(line.size() / 2, "\n\r");
    bytes += line + (end < 90 ? "\r\n" : end < 97 ? "\r" : "\r\r\n");
  }
  return bytes;
}

TEST_F(LineReaderTest, SkippingNeverPassesALineThatHoldsTheText) {
  std::mt19937 random(1996);
  const std::string bytes = SkipFixture(random);
  const Lines all = LinesByTheRules(bytes);
  const struct {
    std::string text;
    std::size_t column;
  } searches[] = {{"Dec", 19}, {"D", 19}, {"ec", 0}, {"Dec", 0}};
  for (const auto& search : searches) {
    const auto holds = [&search](std::string_view line) {
      return line.size() >= search.column + search.text.size() &&
             line.substr(search.column, search.text.size()) == search.text;
    };
    Lines expected;
    for (const std::string& line : all)
      if (holds(line)) expected.push_back(line);
    ASSERT_GT(expected.size(), 10u) << search.text;
    for (std::size_t buffer :
         {std::size_t{1}, std::size_t{7}, std::size_t{100}, std::size_t{4096}, LineReader::kBufferSize}) {
      auto reader = LineReader::Open(Put("skip.txt", bytes).string(), buffer);
      ASSERT_NE(reader, nullptr);
      Lines found;
      std::string_view line;
      for (;;) {
        reader->SkipLinesWithout(search.text, search.column);
        if (!reader->ReadLineView(line)) break;
        if (holds(line)) found.emplace_back(line);
      }
      EXPECT_EQ(found, expected) << search.text << " at " << search.column << ", buffer " << buffer;
    }
  }
}

// A skip counts a find's column from its line's start by the line rules, where CRs after LFs
// may or may not end lines: the line it stops at is the first that holds the text there.
TEST_F(LineReaderTest, SkippingCountsColumnsByTheLineRules) {
  const struct {
    std::string bytes;
    std::size_t column;
    const char* stops_at;  // nullptr: every line is skipped
  } cases[] = {
      {"one\n\rtwo\r\nDec three\r\n", 0, "Dec three"},
      {"one\n\rDec\r\nDec\r\n", 0, "Dec"},
      {"one\n\rDec\r\nDec\r\n", 5, "one\n\rDec"},
      {"ab\n\r\n\rDec\r\n", 6, "ab\n\r\n\rDec"},
      {"ab\n\r\n\rDec\r\n", 0, nullptr},
      {"ab\r\n\r\n\rDec\r\n", 0, "Dec"},
      {"ab\r\r\n\r\rxDec\r\n", 1, "xDec"},
      {"\n\rDec\r\n", 2, "\n\rDec"},
      {"\n\rDec\r\n", 0, nullptr},
      {"x\n\r\n\r\n\rDec\r", 7, "x\n\r\n\r\n\rDec"},
      {"Dec\n\rDec\r\nxx\r\n", 5, "Dec\n\rDec"},
      {"a\r\nb Dec Dec\r\nc Dec\r\n", 6, "b Dec Dec"},
      {"a\r\nb Dec Dec\r\nc Dec\r\n", 2, "b Dec Dec"},
      {"a\r\nb Dec Dec\r\nc Dec\r\n", 3, nullptr},
      // A NUL stops the skip at its line, which the reading settles.
      {std::string("a\r\nDe\0c here\r\nDec\r\n", 19), 0, "Dec here"},
  };
  for (const auto& c : cases) {
    for (std::size_t buffer : {std::size_t{3}, std::size_t{5}, LineReader::kBufferSize}) {
      auto reader = LineReader::Open(Put("skip.txt", c.bytes).string(), buffer);
      ASSERT_NE(reader, nullptr);
      std::string_view line;
      // Lines read after a skip that cannot hold the text there are read past, as the scan does.
      bool read = false;
      for (;;) {
        reader->SkipLinesWithout("Dec", c.column);
        read = reader->ReadLineView(line);
        if (!read || (line.size() >= c.column + 3 && line.substr(c.column, 3) == "Dec")) break;
        if (buffer == LineReader::kBufferSize && c.bytes.find('\0') == std::string::npos)
          ADD_FAILURE() << "stopped at " << testing::PrintToString(std::string(line));
      }
      const std::string where = testing::PrintToString(c.bytes) + " at " + std::to_string(c.column) +
                                ", buffer " + std::to_string(buffer);
      if (c.stops_at == nullptr) {
        EXPECT_FALSE(read) << where;
      } else {
        ASSERT_TRUE(read) << where;
        EXPECT_EQ(line, c.stops_at) << where;
      }
    }
  }
}

TEST_F(LineReaderTest, SkippingForATextWithALineEndInItSkipsNothing) {
  for (const std::string& text :
       {std::string("a\rb"), std::string("\n"), std::string("x\0", 2), std::string()}) {
    auto reader = LineReader::Open(Put("skip.txt", "first\r\nsecond x\r\n").string());
    ASSERT_NE(reader, nullptr);
    reader->SkipLinesWithout(text, 0);
    std::string_view line;
    ASSERT_TRUE(reader->ReadLineView(line));
    EXPECT_EQ(line, "first");
  }
}

TEST_F(LineReaderTest, LineEndsSplitAcrossTheBufferEdge) {
  // Buffer of 2: "A\n" | "\rB" puts the LF and CR of an inner pair in different blocks,
  // "AB" | "\r\n" | "C" the CR and its LF.
  EXPECT_EQ(ReadAll("A\n\rB\r", 2), (Lines{"A\n\rB"}));
  EXPECT_EQ(ReadAll("AB\r\nC", 3), (Lines{"AB", "C"}));
}

TEST_F(LineReaderTest, AVeryLongLineComesWhole) {
  const std::string long_line(100000, 'x');
  EXPECT_EQ(ReadAll(long_line + "\r\nend", 4096), (Lines{long_line, "end"}));
  EXPECT_EQ(ReadAll("a\r\n" + long_line, 4096), (Lines{"a", long_line}));
}

// Unix line ends are decided by the file's first 64 KB whatever the block (a small block looks
// through them and starts again), and a CR just inside or just past them decides it.
TEST_F(LineReaderTest, TheFirst64KbDecideTheLineEndsWhateverTheBlock) {
  std::string lf_lines;
  for (int n = 0; lf_lines.size() < 100000; ++n) lf_lines += "line " + std::to_string(n) + "\n";
  const struct {
    std::size_t cr_at;  // the one CR, in place of a line's character
    bool unix_ends;
  } cases[] = {{10, false}, {65535, false}, {65536, true}, {99000, true}};
  for (const auto& c : cases) {
    std::string bytes = lf_lines;
    std::size_t at = c.cr_at;
    while (bytes[at] == '\n' || bytes[at + 1] == '\n' || bytes[at - 1] == '\n') ++at;
    ASSERT_LT(at - c.cr_at, 16u);
    bytes[at] = '\r';
    Lines expected;
    if (c.unix_ends) {
      std::string line;
      for (char b : bytes) {
        if (b == '\n' || b == '\r') expected.push_back(std::exchange(line, ""));
        else line.push_back(b);
      }
    } else {
      expected = {bytes.substr(0, at), bytes.substr(at + 1)};
    }
    for (std::size_t buffer : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, LineReader::kBufferSize}) {
      auto reader = LineReader::Open(Put("ends.txt", bytes).string(), buffer);
      ASSERT_NE(reader, nullptr);
      EXPECT_EQ(reader->UnixLineEnds(), c.unix_ends) << "CR at " << at << ", buffer " << buffer;
      EXPECT_EQ(ReadAll(bytes, buffer), expected) << "CR at " << at << ", buffer " << buffer;
    }
  }
}

TEST_F(LineReaderTest, MissingFilesAndDirectoriesDoNotOpen) {
  EXPECT_EQ(LineReader::Open((dir_ / "absent.txt").string()), nullptr);
  EXPECT_EQ(LineReader::Open((dir_ / "no_dir" / "file.txt").string()), nullptr);
  fs::create_directory(dir_ / "sub");
  EXPECT_EQ(LineReader::Open((dir_ / "sub").string()), nullptr);
}

// A FIFO would block the open and every read; a device never ends or has effects of its own.
TEST_F(LineReaderTest, OnlyRegularFilesOpen) {
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir_ / "zero_link");
  for (const std::string& path :
       {fifo, std::string("/dev/zero"), std::string("/dev/null"), (dir_ / "zero_link").string()}) {
    errno = 0;
    EXPECT_EQ(LineReader::Open(path), nullptr) << path;
    EXPECT_EQ(errno, EINVAL) << path;
    EXPECT_EQ(LineReader::OpenMaybeCompressed(path), nullptr) << path;
  }
  errno = 0;
  EXPECT_EQ(LineReader::OpenMaybeCompressed(dir_.string()), nullptr);
  EXPECT_EQ(errno, EISDIR);
}

// What the compressed reader hands over is what the plain one reads from the uncompressed
// bytes, across block edges; a file without gzip's magic is read as it is.
TEST_F(LineReaderTest, CompressedFilesReadAsTheirContent) {
  std::string bytes;
  for (int n = 0; n < 5000; ++n)
    bytes += "+ 25 Dec 05:42:52 [6831] line " + std::to_string(n) + (n % 7 ? "\n" : "\n\n");
  const std::string packed = Put("log.gz", GzipBytes(bytes)).string();
  const std::string plain = Put("log", bytes).string();
  for (std::size_t buffer : {std::size_t{7}, std::size_t{4096}, LineReader::kBufferSize}) {
    for (const std::string& path : {packed, plain}) {
      auto reader = LineReader::OpenMaybeCompressed(path, buffer);
      ASSERT_NE(reader, nullptr);
      Lines lines;
      std::string line;
      while (reader->ReadLine(line)) lines.push_back(line);
      EXPECT_EQ(lines, LinesByTheRules(bytes)) << path << ", buffer " << buffer;
      EXPECT_FALSE(reader->Failed());
    }
  }
}

// A compressed file cut short (a copy under way) or damaged reads what it can and says so.
TEST_F(LineReaderTest, DamagedCompressedFilesFail) {
  std::string bytes;
  for (int n = 0; n < 20000; ++n) bytes += "line " + std::to_string(n * 7919) + "\n";
  const std::string packed = GzipBytes(bytes);
  std::string damaged = packed;
  damaged[damaged.size() / 2] ^= 0x55;
  for (const auto& [name, content] :
       {std::pair{"cut.gz", packed.substr(0, packed.size() / 2)}, std::pair{"bad.gz", damaged}}) {
    auto reader = LineReader::OpenMaybeCompressed(Put(name, content).string());
    ASSERT_NE(reader, nullptr) << name;
    std::string line;
    std::size_t read = 0;
    while (reader->ReadLine(line)) ++read;
    EXPECT_TRUE(reader->Failed()) << name;
    EXPECT_LT(read, 20000u) << name;
  }
}

TEST_F(LineReaderTest, TheCheckRunsBeforeEveryBlock) {
  const std::string path = Put("blocks.txt", std::string(10000, 'x') + "\r\n").string();
  auto reader = LineReader::Open(path, 1000);
  int checks = 0;
  reader->CheckBeforeEachBlock([&checks] { ++checks; });
  std::string line;
  ASSERT_TRUE(reader->ReadLine(line));
  EXPECT_EQ(line.size(), 10000u);
  EXPECT_GE(checks, 10);
}

// A reader taken back to the start gives every line again, the line ends decided afresh, from
// wherever it stood: a few lines into the block the open read, past a mapped window, at the end,
// or where a check threw.
TEST_F(LineReaderTest, RewoundReadersReadTheWholeFileAgain) {
  std::mt19937 random(1225);
  const std::string mixed = SkipFixture(random);
  std::string unix_ends;
  for (int n = 0; n < 3000; ++n) unix_ends += "+ 25 Dec 05:42:52 [" + std::to_string(n) + "] x\n";
  struct File {
    const char* name;
    std::string bytes;
    bool gz;
  };
  const File files[] = {{"short", mixed.substr(0, 3000), false},
                        {"mixed", mixed, false},
                        {"unix", unix_ends, false},
                        {"mixed.gz", mixed, true},
                        {"unix.gz", unix_ends, true}};
  for (const File& file : files) {
    const std::string path = Put(file.name, file.gz ? GzipBytes(file.bytes) : file.bytes).string();
    const Lines expected = LinesByTheRules(file.bytes);
    ASSERT_GT(expected.size(), 20u);
    for (std::size_t buffer : {std::size_t{16}, std::size_t{333}, LineReader::kBufferSize}) {
      for (std::size_t before : {std::size_t{0}, std::size_t{3}, expected.size() / 2, expected.size() + 1}) {
        auto reader = LineReader::OpenMaybeCompressed(path, buffer);
        ASSERT_NE(reader, nullptr);
        std::string line;
        for (std::size_t n = 0; n < before && reader->ReadLine(line); ++n) {
        }
        reader->Rewind();
        Lines lines;
        while (reader->ReadLine(line)) lines.push_back(line);
        EXPECT_EQ(lines, expected) << file.name << ", buffer " << buffer << ", " << before << " lines before";
        EXPECT_EQ(reader->UnixLineEnds(), file.bytes == unix_ends) << file.name;
        EXPECT_FALSE(reader->Failed());
      }
      if (buffer == LineReader::kBufferSize) continue;  // one block: no check before another
      auto reader = LineReader::OpenMaybeCompressed(path, buffer);
      struct Thrown {};
      reader->CheckBeforeEachBlock([] { throw Thrown{}; });
      std::string line;
      EXPECT_THROW(reader->ReadLines([](std::string_view) { return true; }), Thrown);
      reader->CheckBeforeEachBlock(nullptr);
      reader->Rewind();
      Lines lines;
      while (reader->ReadLine(line)) lines.push_back(line);
      EXPECT_EQ(lines, expected) << file.name << ", buffer " << buffer << ", after a check threw";
    }
  }
}

// A file longer than a block is looked at where the kernel maps it, in windows of 1024 blocks on
// whole pages: its lines come the same at a window's edge, a byte either side, and across it.
TEST_F(LineReaderTest, AMappedFileReadsTheSameAtEveryWindowEdge) {
  std::mt19937 random(2412);
  const std::string mixed = SkipFixture(random) + SkipFixture(random);
  const std::size_t page = FileWindowAlignment();
  for (std::size_t buffer : {16, 25, 100}) {
    const std::size_t window = (1024 * buffer + page - 1) / page * page;
    ASSERT_GT(mixed.size(), 3 * window + 17);
    for (std::size_t size : {window - 1, window, window + 1, 2 * window, 3 * window + 17}) {
      const std::string bytes = mixed.substr(0, size);
      const Lines expected = LinesByTheRules(bytes);
      EXPECT_EQ(ReadAll(bytes, buffer), expected) << "buffer " << buffer << ", size " << size;
      for (Calls calls : {Calls::kViews, Calls::kReadLines, Calls::kTakingTurns})
        EXPECT_EQ(ReadAllBy(calls, bytes, buffer), expected)
            << "buffer " << buffer << ", size " << size << ", calls " << int(calls);
    }
  }
}

// A file cut shorter while it is read (a rotation by copytruncate, or by hand) gives the lines of
// what it still holds, or of what had been read already, and ends there as a read would: also
// where the cut takes pages from under the window being read.
TEST_F(LineReaderTest, AFileCutWhileReadEndsWhereItWasCut) {
  std::mt19937 random(2512);
  // A CR in the first block: the reader reads on from it (no look further for the line end).
  const std::string bytes = "log\r\n" + SkipFixture(random).substr(0, 20000);
  constexpr std::size_t kBlock = 16;  // windows of 16 KB, blocks on their edges
  const struct {
    std::size_t check;  // the cut comes before this block is read, kBlock times it read so far
    std::size_t cut_to;
  } cases[] = {
      {3, 4096},     // the window's second page gone whole: touching it faults
      {3, 5000},     // within the window's second page
      {3, 18000},    // the next window shortened
      {3, 0},        // emptied
      {1100, 4096},  // below what was read already, the window being read gone whole
  };
  for (const auto& c : cases) {
    const std::string path = Put("cut.log", bytes).string();
    auto reader = LineReader::Open(path, kBlock);
    ASSERT_NE(reader, nullptr);
    std::size_t checks = 0;
    reader->CheckBeforeEachBlock([&] {
      if (++checks == c.check) fs::resize_file(path, c.cut_to);
    });
    Lines lines;
    reader->ReadLines([&lines](std::string_view line) {
      lines.emplace_back(line);
      return true;
    });
    const std::size_t read = kBlock * c.check;
    EXPECT_EQ(lines, LinesByTheRules(bytes.substr(0, std::max(c.cut_to, read))))
        << "cut to " << c.cut_to << " before block " << c.check;
    EXPECT_FALSE(reader->Failed());
  }
}

// A log the mailer writes on while it is read: what it had at the open is mapped, the rest read.
TEST_F(LineReaderTest, AFileGrownWhileReadGivesItsNewLinesToo) {
  std::mt19937 random(2612);
  const std::string bytes = SkipFixture(random).substr(0, 20000);
  const std::string more = "+ 31 Dec 12:00:00 grown\r\n+ 31 Dec 12:00:01 and grown\r\n";
  for (std::size_t check : {3, 1100, 1240}) {
    const std::string path = Put("grown.log", bytes).string();
    auto reader = LineReader::Open(path, 16);
    ASSERT_NE(reader, nullptr);
    std::size_t checks = 0;
    reader->CheckBeforeEachBlock([&] {
      if (++checks == check) std::ofstream(path, std::ios::binary | std::ios::app) << more;
    });
    Lines lines;
    std::string line;
    while (reader->ReadLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, LinesByTheRules(bytes + more)) << "grown before block " << check;
  }
}

TEST_F(LineReaderTest, FindsTheFileTheDosWay) {
  fs::create_directory(dir_ / "Bbs");
  std::ofstream(dir_ / "Bbs" / "Door.Sys", std::ios::binary) << "one\r\n";
  auto reader = LineReader::Open(dir_.string() + "\\BBS\\DOOR.SYS");
  ASSERT_NE(reader, nullptr);
  std::string line;
  ASSERT_TRUE(reader->ReadLine(line));
  EXPECT_EQ(line, "one");
}

TEST_F(LineReaderTest, ReadAllLinesTakesEveryLineOrSaysWhyNot) {
  std::vector<std::string> lines{"stale"};
  std::string error;
  ASSERT_TRUE(ReadAllLines(Put("all.txt", "a\r\n\r\nc").string(), lines, error)) << error;
  EXPECT_EQ(lines, (Lines{"a", "", "c"}));
  EXPECT_FALSE(ReadAllLines((dir_ / "absent.txt").string(), lines, error));
  EXPECT_TRUE(lines.empty());
  EXPECT_NE(error.find("absent.txt"), std::string::npos) << error;
}

}  // namespace
