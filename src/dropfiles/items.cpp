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

void PutLine(std::string& out, std::string_view line) {
  std::size_t kept = line.size();
  while (kept > 0 && line[kept - 1] == '\n') --kept;
  out.append(line.substr(0, kept));
  out.append(line.size() - kept, ' ');
  out += "\r\n";
}
