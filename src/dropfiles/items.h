#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/fixed_text.h"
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

// The line a write-back puts for an item field whose value came from old_line. A value that reads
// back as itself is written as it is. One that does not (a comma or a leading blank the BBS had
// quoted, an item longer than its field, an LF at its end) comes back as old_line, as the BBS
// wrote it, when the door left the value alone, and otherwise in double quotes (an LF at the end
// of a value with a quote in it: with a comma after it).
std::string ItemWrittenBack(std::string_view value, std::string_view old_line);
// The same for a field of N characters: the field with its trailing blanks, which read back as
// the same field.
template <std::size_t N>
std::string ItemWrittenBack(const FixedText<N>& field, std::string_view old_line);

// Line n (1-based) of a file's lines, empty when the file was shorter.
const std::string& LineAt(const std::vector<std::string>& lines, std::size_t n);

// How a text drop file's lines end. A write-back ends its lines as the old file's were read, so a
// file saved with Unix line ends stays so for the BBS that wrote it.
enum class LineEnd { kCrLf, kLf };
// Every line of a text drop file's bytes, read by the line reader's rules, and the line end they
// were read with: for a write-back that has the old file in hand.
LineEnd LinesOfBytes(std::string_view bytes, std::vector<std::string>& lines);

// Appends line and its line end to a drop file being written. With CR LF, trailing LFs are
// written as blanks: an LF right before the CR would keep the CR inside the line and merge it with
// the next one. With LF, a CR or LF anywhere in the line would end it, and is written as a blank.
void PutLine(std::string& out, std::string_view line, LineEnd end);

// A text drop file being written back, every line ended as the old file's lines were.
class DropFileLines {
 public:
  explicit DropFileLines(LineEnd end) : end_(end) {}
  void Put(std::string_view line) { PutLine(bytes_, line, end_); }
  const std::string& Bytes() const { return bytes_; }

 private:
  LineEnd end_;
  std::string bytes_;
};

// Whether text's last character is an LF, which a line cannot end in and keep.
bool EndsInLf(std::string_view text);

// ItemWrittenBack once the field has said whether `written` reads back as itself and whether the
// old line is to stay as the BBS wrote it.
std::string ItemLine(std::string_view written, std::string_view old_line, bool reads_back,
                     bool keep_old_line);

template <std::size_t N>
std::string ItemWrittenBack(const FixedText<N>& field, std::string_view old_line) {
  const std::string old_item = ItemOf(old_line);
  const bool reads_back = FixedText<N>(ItemOf(field.str())) == field.str();
  const bool unchanged = FixedText<N>(old_item) == field.str();
  const bool cut = old_item.size() > N;
  const bool keep = unchanged && (cut || !reads_back || EndsInLf(field.str()));
  return ItemLine(field.str(), old_line, reads_back, keep);
}
