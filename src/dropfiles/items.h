#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/line_reader.h"

// Items of the text drop files, read the way a comma-separated data file is read: leading blanks
// skipped; an item that starts with a double quote runs to the next double quote (or the end of
// the line); any other item runs to the next comma or the end of the line, trailing blanks dropped.
// Each item is taken from its own line: whatever follows the item's comma is not read as the next
// item (the raw line is still there for a format that writes the line back as it was).

// The first item of a line.
std::string ItemOf(std::string_view line);
// The number the first item spells (TextToNumber); blank or non-numeric text gives 0.
double NumberOf(std::string_view line);

// Lines of a text drop file one after another, each available whole or as its item. Past the end
// of the file every line reads as empty (so its item is empty and its number 0) and Short() says
// so.
class ItemSource {
 public:
  explicit ItemSource(LineReader& reader) : reader_(&reader) {}
  // A source without a file (one that could not be opened): every line reads as past the end.
  ItemSource() = default;

  // The next line whole, without its line end, blanks kept.
  const std::string& Line();
  // The next line's item / number.
  std::string Item() { return ItemOf(Line()); }
  double Number() { return NumberOf(Line()); }

  // The line the last call read (empty past the end).
  const std::string& LastLine() const { return line_; }
  // Lines taken so far, including those past the end.
  int LinesTaken() const { return taken_; }
  // True once a line was asked for beyond the end of the file (or after a read failure).
  bool Short() const { return short_; }

 private:
  LineReader* reader_ = nullptr;
  std::string line_;
  int taken_ = 0;
  bool short_ = false;
};

// Line n (1-based) of a file's lines, empty when the file was shorter.
const std::string& LineAt(const std::vector<std::string>& lines, std::size_t n);

// Appends line and a CR LF to a drop file being written. Trailing LFs are written as blanks: an
// LF right before the CR would keep the CR inside the line and merge it with the next one.
void PutLine(std::string& out, std::string_view line);
