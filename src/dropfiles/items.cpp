#include "dropfiles/items.h"

#include "dropfiles/numbers.h"

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::string ItemOf(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  line.remove_prefix(start);
  if (!line.empty() && line.front() == '"') {
    line.remove_prefix(1);
    return std::string(line.substr(0, line.find('"')));
  }
  std::string_view item = line.substr(0, line.find(','));
  while (!item.empty() && IsBlank(item.back())) item.remove_suffix(1);
  return std::string(item);
}

double NumberOf(std::string_view line) { return TextToNumber(ItemOf(line)); }

bool EndsInLf(std::string_view text) { return !text.empty() && text.back() == '\n'; }

std::string ItemWrittenBack(std::string_view value, std::string_view old_line) {
  const bool reads_back = ItemOf(value) == value;
  const bool unchanged = ItemOf(old_line) == value;
  return ItemLine(value, old_line, reads_back, unchanged && (!reads_back || EndsInLf(value)));
}

std::string ItemLine(std::string_view written, std::string_view old_line, bool reads_back,
                     bool keep_old_line) {
  if (keep_old_line) return std::string(old_line);
  // PutLine writes a line's trailing LF as a blank. Only the file's last line can end in one, the
  // file's own line end, and the door's line keeps it that way; anywhere else an LF at the
  // value's end is the value's, and must not end the line bare.
  const bool lf_of_value = EndsInLf(written) && !EndsInLf(old_line);
  if (reads_back && !lf_of_value) return std::string(written);
  // A value with a quote in it cannot be quoted: a comma ends it as the line end would, and
  // keeps its LF.
  if (reads_back && written.find('"') != std::string_view::npos) return std::string(written) + ",";
  // An item read from a line never holds both a quote and what needs quoting, so the quotes give
  // it back whole.
  return "\"" + std::string(written) + "\"";
}

const std::string& ItemSource::Line() {
  ++taken_;
  if (reader_ == nullptr || !reader_->ReadLine(line_)) {
    line_.clear();
    short_ = true;
  }
  return line_;
}

const std::string& LineAt(const std::vector<std::string>& lines, std::size_t n) {
  static const std::string kEmpty;
  return n >= 1 && n <= lines.size() ? lines[n - 1] : kEmpty;
}

LineEnd LinesOfBytes(std::string_view bytes, std::vector<std::string>& lines) {
  lines.clear();
  const auto reader = LineReader::OverBytes(bytes);
  reader->ReadLines([&lines](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  return reader->UnixLineEnds() ? LineEnd::kLf : LineEnd::kCrLf;
}

void PutLine(std::string& out, std::string_view line, LineEnd end) {
  if (end == LineEnd::kLf) {
    // A file read with LF line ends has no CR or LF inside a value; this keeps one the door made
    // from splitting its line.
    for (const char c : line) out += c == '\r' || c == '\n' ? ' ' : c;
    out += '\n';
    return;
  }
  std::size_t kept = line.size();
  while (kept > 0 && line[kept - 1] == '\n') --kept;
  out.append(line.substr(0, kept));
  out.append(line.size() - kept, ' ');
  out += "\r\n";
}
