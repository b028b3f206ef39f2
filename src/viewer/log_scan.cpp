#include "viewer/log_scan.h"

#include <cerrno>
#include <cstring>

#include "dropfiles/log_set.h"
#include "host/dos_path.h"
#include "host/safe_path.h"

namespace {

// Columns as the log's layout counts them, 1-based; a part beyond the line's end is empty.
std::string_view Columns(std::string_view line, std::size_t first, std::size_t count) {
  if (first > line.size()) return {};
  return line.substr(first - 1, count);
}

// Compared by hand: for two or three characters a library compare costs more than the test, and
// this runs for every line of a log that may be gigabytes long.
bool ColumnsEqual(std::string_view line, std::size_t first, std::size_t count, std::string_view text) {
  const std::string_view part = Columns(line, first, count);
  if (part.size() != text.size()) return false;
  for (std::size_t i = 0; i < part.size(); ++i)
    if (part[i] != text[i]) return false;
  return true;
}

bool IsBeginningDate(std::string_view line, const ViewerState& state) {
  const LogLayout& layout = *state.Layout;
  return ColumnsEqual(line, layout.MonthColumn, 3, state.MonthName) &&
         ColumnsEqual(line, layout.DayColumn, 2, state.DayText) &&
         (!layout.BlankAfterDay || ColumnsEqual(line, layout.DayColumn + 2, 1, " "));
}

// The text the reader skips to before the date is found, and its 0-based column: the whole
// "DD Mon" where the layout puts a blank between them (a longer text is found faster), else the
// month name alone.
std::string SkipText(const ViewerState& state, std::size_t& column) {
  const LogLayout& layout = *state.Layout;
  if (layout.BlankAfterDay && state.DayText.size() == 2 && layout.MonthColumn == layout.DayColumn + 3) {
    column = layout.DayColumn - 1;
    return state.DayText + " " + state.MonthName;
  }
  column = layout.MonthColumn - 1;
  return state.MonthName;
}

// The mailer logs the modem's CONNECT result with the modem's own LF CR after the word; the reader
// keeps that pair inside the line, so column 21 holds the CR and the result proper starts at 23.
bool IsConnectLine(std::string_view line) {
  return Columns(line, 13, 7) == "CONNECT" && line.size() >= 21 && line[20] == '\r';
}

bool Store(std::string_view entry, ViewerState& state) {
  if (state.ActivityLines.size() >= ViewerState::kMaxEntries) {
    state.Pending.emplace_back(entry);
    return false;
  }
  state.ActivityLines.emplace_back(entry);
  return true;
}

std::unique_ptr<LineReader> OpenPart(const std::string& path, std::size_t block) {
  auto reader = LineReader::OpenMaybeCompressed(path, block);
  if (reader) reader->KeepAtMost(kLogLineKept);
  return reader;
}

// A rotated file is found by its name alone, in a directory others may write to: it is read only
// where the door's rule for links allows (no link of another user's, none in a directory others
// may write), so a planted NAME.5 -> a file the caller must not see is refused.
bool MayRead(const std::string& path, std::string& why) {
  SafeName ignored;
  if (ResolveSafely(path, ignored, why)) return true;
  if (why.empty()) why = "not to be followed";
  return false;
}

// The first non-empty lines of the set, as many as decide the layout; unreadable files add none.
// A file is looked at for its first 128 KB only: one of NULs or of a single endless line holds
// no line to go by, and must not be read to its end for that.
constexpr std::size_t kSampleBytes = 2 * LineReader::kBufferSize;

// The lines a sample adds from one reader, which is then back at its start with no check.
void Sample(LineReader& reader, std::size_t block, const ScanHooks& hooks, std::vector<std::string>& lines) {
  struct Enough {};
  reader.CheckBeforeEachBlock([&hooks, block, blocks = std::size_t{0}]() mutable {
    if (hooks.check) hooks.check();
    if (++blocks > 2 && (blocks - 1) * block >= kSampleBytes) throw Enough{};
  });
  std::string_view line;
  try {
    while (lines.size() < kLayoutSampleLines && reader.ReadLineView(line))
      if (!line.empty()) lines.emplace_back(line);
  } catch (const Enough&) {
  } catch (...) {
    reader.CheckBeforeEachBlock(nullptr);
    throw;
  }
  reader.CheckBeforeEachBlock(nullptr);
  reader.Rewind();
}

// The first rotated file opened here and the live log, which the scan reads first of their
// kind, are kept for it; any other is closed, so a set of many short files holds no more open.
std::vector<std::string> FirstLines(LogSource& source, const ScanHooks& hooks) {
  std::vector<std::string> lines;
  for (std::size_t n = 0; n < source.Files.size() && lines.size() < kLayoutSampleLines; ++n) {
    if (!source.Refused[n].empty()) continue;
    if (n + 1 == source.Files.size()) {
      if (source.Live) Sample(*source.Live, source.BlockSize, hooks, lines);
      continue;
    }
    auto reader = OpenPart(source.Files[n], source.BlockSize);
    if (!reader) continue;
    Sample(*reader, source.BlockSize, hooks, lines);
    if (!source.Sampled) {
      source.Sampled = std::move(reader);
      source.SampledFile = n;
    }
  }
  return lines;
}

std::string Reason(int error) { return error == EINVAL ? "not a regular file" : std::strerror(error); }

}  // namespace

std::unique_ptr<LineReader> OpenLog(const std::string& path) {
  if (path.empty()) throw LogFailure{true};
  auto reader = LineReader::Open(path);
  if (!reader) throw LogFailure{errno == ENOENT || errno == ENOTDIR};
  reader->KeepAtMost(kLogLineKept);
  return reader;
}

bool KeepLogLine(std::string_view line, ViewerState& state) {
  if (!state.Found && IsBeginningDate(line, state)) state.Found = true;
  if (!state.Found) return true;
  // binkd's empty line only separates one run of the mailer from the next.
  if (line.empty() && !state.Layout->EmptyLineIsEntry) return true;
  if (state.Layout->SplitsConnectLines && IsConnectLine(line)) {
    const bool first = Store(line.substr(0, 19), state);
    const bool second = Store(Columns(line, 23, 70), state);
    return first && second;
  }
  return Store(line, state);
}

void ScanLog(LineReader& log, ViewerState& state) {
  std::size_t column = 0;
  const std::string skip = SkipText(state, column);
  std::string_view line;
  for (;;) {
    // Until the date is found only the date's columns matter: the reader skips the lines that
    // cannot hold it without splitting them, and this looks at the rest.
    if (!state.Found) log.SkipLinesWithout(skip, column);
    if (!log.ReadLineView(line)) break;
    if (!KeepLogLine(line, state)) {
      state.Cut = true;
      return;
    }
  }
  if (log.Failed()) throw LogFailure{false};
}

void OpenLogSet(ViewerState& state, const ScanHooks& hooks) {
  if (state.LogPath.empty()) throw LogFailure{true};
  const std::string path = ResolveDosPath(state.LogPath);
  LogSource& source = state.Source;
  source.Files = RotatedLogSet(path);
  source.Refused.assign(source.Files.size(), "");
  for (std::size_t n = 0; n + 1 < source.Files.size(); ++n) MayRead(source.Files[n], source.Refused[n]);
  source.Next = 0;
  source.Reader.reset();
  source.Sampled.reset();
  source.Live = OpenPart(path, source.BlockSize);
  if (!source.Live) {
    const int error = errno;
    const bool missing = error == ENOENT || error == ENOTDIR;
    // Between a rotation and the mailer's next line the log itself may be gone: its rotated
    // files are still the log.
    if (!missing || source.Files.size() == 1) throw LogFailure{missing};
    if (hooks.note) hooks.note(path + ": " + Reason(error));
  }
  state.Layout =
      state.ForcedLayout != nullptr ? state.ForcedLayout : &DetectLogLayout(FirstLines(source, hooks));
}

void ScanLogSet(ViewerState& state, const ScanHooks& hooks) {
  LogSource& source = state.Source;
  for (;;) {
    if (!source.Reader) {
      if (source.Next >= source.Files.size()) return;
      const std::string& path = source.Files[source.Next++];
      const bool live = source.Next == source.Files.size();
      if (const std::string& why = source.Refused[source.Next - 1]; !why.empty()) {
        if (hooks.note) hooks.note((path + ": ").append(why).append(", skipped"));
        continue;
      }
      if (live) source.Reader = std::move(source.Live);
      else if (source.Sampled && source.SampledFile == source.Next - 1)
        source.Reader = std::move(source.Sampled);
      else source.Reader = OpenPart(path, source.BlockSize);
      if (!source.Reader) {
        if (!live && hooks.note) hooks.note(path + ": " + Reason(errno) + ", skipped");
        continue;
      }
      source.Reader->CheckBeforeEachBlock(hooks.check);
    }
    const bool live = source.Next == source.Files.size();
    try {
      ScanLog(*source.Reader, state);
    } catch (const LogFailure&) {
      source.Reader.reset();
      if (live) throw;
      if (hooks.note) hooks.note(source.Files[source.Next - 1] + ": unreadable past this point, skipped");
      continue;
    }
    if (state.Cut) return;
    source.Reader.reset();
  }
}

void ScanOn(ViewerState& state, const ScanHooks& hooks) {
  state.ActivityLines = std::move(state.Pending);
  state.Pending.clear();
  state.Cut = false;
  state.PageLineCounter = 0;
  // The entries carried over are fewer than a list: the scan goes on from the file's next line.
  ScanLogSet(state, hooks);
}
