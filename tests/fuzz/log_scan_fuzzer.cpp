// The log scan against the log's rules applied to the model's lines one by one: the date found at
// the same line, the same entries kept (connect lines split in two), the same cut at 1000,
// whatever the skipping over lines before the date does and wherever the read blocks end.
//
// Input: the day text (piece of up to 2), the month (1-12), block size choice, then the log (64 blocks
// at most, for a block under 64 bytes).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/line_reader.h"
#include "fakes/line_rules.h"
#include "fuzz_support.h"
#include "viewer/date_answer.h"
#include "viewer/log_scan.h"
#include "viewer/viewer_state.h"

namespace {

constexpr std::size_t kBlocks[] = {1, 2, 3, 5, 16, 31, 64, 333, 4096, LineReader::kBufferSize};

// 1-based columns of a line, empty past its end.
std::string_view Columns(std::string_view line, std::size_t first, std::size_t count) {
  return first > line.size() ? std::string_view() : line.substr(first - 1, count);
}

// The log's layout: the day at columns 17-18 and the month at 20-22 mark the date's first line;
// a modem's CONNECT at 13-19 with the reader's LF CR pair at 20-21 becomes the time part (1-19)
// and the result (from 23).
struct Model {
  std::vector<std::string> entries;
  bool found = false, cut = false;

  void Keep(std::string_view entry) {
    if (entries.size() == ViewerState::kMaxEntries) {
      cut = true;
      return;
    }
    entries.emplace_back(entry);
  }
  void Scan(const std::vector<std::string>& lines, const std::string& day, const std::string& month) {
    for (const std::string& line : lines) {
      if (!found) found = Columns(line, 20, 3) == month && Columns(line, 17, 2) == day;
      if (!found) continue;
      if (Columns(line, 13, 7) == "CONNECT" && line.size() >= 21 && line[19] == '\n' && line[20] == '\r') {
        Keep(line.substr(0, 19));
        if (!cut) Keep(Columns(line, 23, 70));
      } else {
        Keep(line);
      }
      if (cut) return;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const std::string day = in.Piece(2);
  const std::string month = MonthName(1 + in.Byte() % 12);
  const std::size_t block = kBlocks[in.Byte() % std::size(kBlocks)];
  const std::string bytes = fuzz::ForBlocks(in.Rest(), block);

  Model model;
  model.Scan(LinesByTheRules(bytes), day, month);

  const std::string path = fuzz::Scratch().Put("FD.LOG", bytes);
  auto log = LineReader::Open(path, block);
  FUZZ_CHECK(log != nullptr);
  ViewerState state;
  state.DayText = day;
  state.MonthName = month;
  ScanLog(*log, state);
  FUZZ_CHECK_EQ(state.Found, model.found);
  FUZZ_CHECK_EQ(state.ActivityLines, model.entries);
  FUZZ_CHECK_EQ(state.Cut, model.cut);

  // Through OpenLog as the viewer opens it, with the real block size and the lines kept to
  // their shown part: the same entries, each cut there.
  ViewerState again;
  again.DayText = day;
  again.MonthName = month;
  ScanLog(*OpenLog(path), again);
  std::vector<std::string> kept = model.entries;
  for (std::string& entry : kept) entry.resize(std::min(entry.size(), kLogLineKept));
  FUZZ_CHECK_EQ(again.ActivityLines, kept);
  return 0;
}
