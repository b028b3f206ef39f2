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
