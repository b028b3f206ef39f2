// The scan of a whole mail log against its rules applied file by file: a log with up to three
// rotated files beside it (NAME.3, NAME.2.gz ... any of them gzip-compressed, or a directory in a
// file's place), its layout found from the first lines, and the entries kept from the first line
// of the date on, oldest file first. Also binkd's line shape against a model of it.
//
// Input: the day (1-31), the month (1-12), the number of rotated files (bits 0-1; bit 2: the log
// named through a symbolic link to its directory, of the door's own user in its private scratch
// directory, which the safe-path walk follows name by name), the read block, then for
// each file a flag byte (1: gzip, 2: a directory) and its bytes (a 16-bit length first); the rest
// is the log itself. A plain file read in blocks under 64 bytes is cut at 64 blocks (ForBlocks).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/gzip_bytes.h"
#include "dropfiles/log_layouts.h"
#include "fakes/line_rules.h"
#include "fuzz_support.h"
#include "viewer/date_answer.h"
#include "viewer/log_scan.h"

namespace {

// Read blocks that put line ends, gzip's pieces and the date across block edges, and the real one.
constexpr std::size_t kBlocks[] = {5, 16, 64, 333, 4096, LineReader::kBufferSize};

// A plain file is told from a compressed one by gzip's magic alone, so plain bytes never begin
// with it here: a damaged compressed file is the line reader's tests' to look at.
std::string NotGzip(std::string bytes) {
  if (bytes.size() >= 2 && bytes[0] == '\x1f' && bytes[1] == '\x8b') bytes.erase(0, 1);
  return bytes;
}

std::string_view Columns(std::string_view line, std::size_t first, std::size_t count) {
  return first > line.size() ? std::string_view() : line.substr(first - 1, count);
}

// binkd's line spelt out: mark, blank, DD, blank, month, blank, HH:MM:SS, blank, [digits], then
// a blank or the end.
bool ModelShaped(std::string_view l) {
  auto digit = [&](std::size_t i) { return i < l.size() && l[i] >= '0' && l[i] <= '9'; };
  auto is = [&](std::size_t i, char c) { return i < l.size() && l[i] == c; };
  if (l.empty() || std::string_view(" +-!?").find(l[0]) == std::string_view::npos || !is(1, ' '))
    return false;
  if (!digit(2) || !digit(3) || !is(4, ' ')) return false;
  bool month = false;
  for (int m = 1; m <= 12; ++m) month = month || Columns(l, 6, 3) == MonthName(m);
  if (!month || !is(8, ' ')) return false;
  for (std::size_t i : {9, 10, 12, 13, 15, 16})
    if (!digit(i)) return false;
  if (!is(11, ':') || !is(14, ':') || !is(17, ' ') || !is(18, '[')) return false;
  std::size_t at = 19;
  while (digit(at)) ++at;
  return at > 19 && is(at, ']') && (at + 1 == l.size() || is(at + 1, ' '));
}

struct Model {
  std::vector<std::string> entries;
  bool found = false;
  bool cut = false;  // the list filled up before the set's end
  void Scan(const std::vector<std::string_view>& lines, const LogLayout& layout, const std::string& day,
            const std::string& month) {
    for (std::string_view line : lines) {
      line = line.substr(0, kLogLineKept);
      if (!found)
        found = Columns(line, layout.MonthColumn, 3) == month && Columns(line, layout.DayColumn, 2) == day &&
                (!layout.BlankAfterDay || Columns(line, layout.DayColumn + 2, 1) == " ");
      if (!found) continue;
      if (line.empty() && !layout.EmptyLineIsEntry) continue;
      // An entry past a full list stops the scan there: the files after it are not reached.
      if (entries.size() >= ViewerState::kMaxEntries) {
        cut = true;
        return;
      }
      if (layout.SplitsConnectLines && Columns(line, 13, 7) == "CONNECT" && line.size() >= 21 &&
          line[20] == '\r') {
        entries.emplace_back(line.substr(0, 19));
        if (entries.size() >= ViewerState::kMaxEntries) {
          cut = true;
          return;
        }
        entries.emplace_back(Columns(line, 23, 70));
      } else {
        entries.emplace_back(line);
      }
    }
  }
};

// The bytes (before compression) each file in the scratch directory holds, as earlier inputs
// wrote them, and their lines by the rules: nothing but this target writes there, and the door
// only reads, so a file that would be written with the same bytes again already holds them, and
// is left as it is. An entry is never erased, and its lines are kept as views into one buffer,
// so an input that changes a file frees about as much as it takes and libFuzzer has no
// cause to run it again for a leak.
struct Written {
  std::string bytes;
  bool present = false;
  std::string text;  // the lines one after another
  std::vector<std::string_view> lines;
};

std::map<std::string, Written>& WrittenFiles() {
  static std::map<std::string, Written> written = [] {
    std::map<std::string, Written> names;
    for (const char* name :
         {"binkd", "binkd.1", "binkd.2", "binkd.3", "binkd.1.gz", "binkd.2.gz", "binkd.3.gz"})
      names[name];
    return names;
  }();
  return written;
}

// The file `name` holding bytes (gzip-compressed when gz), and its lines by the rules. A file's
// lines are held to the model of binkd's line shape when it is written: the same lines give the
// same answers at every later input.
const std::vector<std::string_view>& PutUnlessSame(const std::string& name, const std::string& bytes,
                                                   bool gz) {
  Written& file = WrittenFiles().at(name);
  if (file.present && file.bytes == bytes) return file.lines;
  fuzz::Scratch().Put(name, gz ? GzipBytes(bytes, 9, 1) : bytes);
  file.bytes = bytes;
  file.present = true;
  const std::vector<std::string> lines = LinesByTheRules(bytes);
  file.text.clear();
  for (const std::string& line : lines) {
    FUZZ_CHECK_EQ(BinkdShaped(line), ModelShaped(line));
    file.text += line;
  }
  file.lines.clear();
  std::size_t start = 0;
  for (const std::string& line : lines) {
    file.lines.emplace_back(file.text.data() + start, line.size());
    start += line.size();
  }
  return file.lines;
}

void Forget(const std::string& name) {
  if (auto at = WrittenFiles().find(name); at != WrittenFiles().end()) at->second.present = false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const int day = 1 + in.Byte() % 31;
  const std::string day_text =
      std::string(1, static_cast<char>('0' + day / 10)) + static_cast<char>('0' + day % 10);
  const std::string month = MonthName(1 + in.Byte() % 12);
  const uint8_t set_byte = in.Byte();
  const int rotated = set_byte % 4;
  const bool through_link = (set_byte & 4) != 0;
  const std::size_t block = kBlocks[in.Byte() % std::size(kBlocks)];

  // The set lies in the scratch directory itself, which holds nothing else: one step less for
  // every safe-path walk. A name the last input made that this one makes as the same kind stays
  // (a file is rewritten whole); only the others go.
  const std::string dir = fuzz::Scratch().Path();
  struct Made {
    std::string name;
    bool directory;
    bool operator==(const Made&) const = default;
  };
  struct Rotated {
    Made made;
    bool gz;
    std::string bytes;
  };
  std::vector<Rotated> files;  // oldest first
  for (int n = rotated; n >= 1; --n) {
    const uint8_t flags = in.Byte();
    const bool gz = flags & 1;
    // A compressed file is read from the disk in zlib's own large pieces, whatever the block.
    std::string bytes = in.Bytes(in.Word() % 4096);
    if (!gz) bytes = fuzz::ForBlocks(NotGzip(std::move(bytes)), block);
    files.push_back(
        {{"binkd." + std::to_string(n) + (gz ? ".gz" : ""), (flags & 2) != 0}, gz, std::move(bytes)});
  }
  static std::vector<Made> made;
  std::error_code ec;
  for (const Made& old : made) {
    const bool again =
        std::any_of(files.begin(), files.end(), [&](const Rotated& f) { return f.made == old; });
    if (!again) {
      std::filesystem::remove_all(dir + "/" + old.name, ec);
      Forget(old.name);
    }
  }
  made.clear();
  // Oldest first; each the lines WrittenFiles() keeps for the file, which stay until the next input.
  std::vector<const std::vector<std::string_view>*> lines_by_file;
  std::vector<const std::vector<std::string_view>*> in_order;  // every file, nullptr for a directory
  for (const Rotated& file : files) {
    made.push_back(file.made);
    if (file.made.directory) {
      std::filesystem::create_directory(dir + "/" + file.made.name);
      in_order.push_back(nullptr);
      continue;
    }
    lines_by_file.push_back(&PutUnlessSame(file.made.name, file.bytes, file.gz));
    in_order.push_back(lines_by_file.back());
  }
  const std::string live = fuzz::ForBlocks(NotGzip(in.Rest()), block);
  lines_by_file.push_back(&PutUnlessSame("binkd", live, false));
  in_order.push_back(lines_by_file.back());

  std::vector<std::string> first;
  for (const auto* lines : lines_by_file)
    for (std::string_view line : *lines)
      if (!line.empty() && first.size() < kLayoutSampleLines)
        first.emplace_back(line.substr(0, kLogLineKept));
  const LogLayout& layout = DetectLogLayout(first);
  // A directory in a file's place is noted as skipped when the scan reaches it.
  Model model;
  std::size_t unreadable = 0;
  for (const auto* lines : in_order) {
    if (model.cut) break;
    if (lines == nullptr) {
      ++unreadable;
      continue;
    }
    model.Scan(*lines, layout, day_text, month);
  }

  ViewerState state;
  static const bool linked = (fuzz::Scratch().Link("via", "."), true);
  (void)linked;
  state.LogPath = dir + (through_link ? "/via/binkd" : "/binkd");
  state.DayText = day_text;
  state.MonthName = month;
  state.Source.BlockSize = block;
  std::vector<std::string> notes;
  ScanHooks hooks;
  hooks.note = [&notes](const std::string& text) { notes.push_back(text); };
  OpenLogSet(state, hooks);
  ScanLogSet(state, hooks);
  FUZZ_CHECK(state.Layout == &layout);
  FUZZ_CHECK_EQ(state.Found, model.found);
  FUZZ_CHECK_EQ(state.ActivityLines, model.entries);
  FUZZ_CHECK_EQ(notes.size(), unreadable);
  return 0;
}
