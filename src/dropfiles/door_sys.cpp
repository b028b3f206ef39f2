// DOOR.SYS: one value a line. The door reads lines 1 to 31 and writes them back at shutdown;
// whatever a BBS put after line 31 goes back after them exactly as it was.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>

#include "dropfiles/drop_file_bytes.h"
#include "dropfiles/formats.h"
#include "dropfiles/items.h"
#include "dropfiles/line_reader.h"
#include "dropfiles/names.h"
#include "dropfiles/numbers.h"

namespace {

constexpr int kLines = 31;
using Lines = std::array<std::string, kLines>;

// The first lines a reader gives, those the file lacks (or all, without a reader) left empty.
Lines ReadLeadingLines(LineReader* reader, int count) {
  Lines lines;
  if (!reader) return lines;
  for (int i = 0; i < count && reader->ReadLine(lines[i]); ++i) {
  }
  return lines;
}

// Whole numbers saturate at the field's range: a damaged file must not wrap into a negative count.
template <typename Int>
Int WholeOf(double value) {
  const int64_t rounded = RoundHalfEven(value);
  return static_cast<Int>(
      std::clamp<int64_t>(rounded, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max()));
}

template <typename Int>
Int WholeItem(const std::string& line) {
  return WholeOf<Int>(NumberOf(line));
}

float NumberItem(const std::string& line) { return ToSingle(NumberOf(line)); }

int YesFlag(const std::string& line, int previous) { return ItemOf(line) == "Y" ? kOn : previous; }

// Line 1 and 2 (and 5): the port, the local test and the rate.
void DecideLine(const Lines& lines, CallerRecord& caller) {
  const std::string port = ItemOf(lines[0]);
  caller.PortNumber = port.size() >= 4 ? static_cast<float>(TextToNumber(port.substr(3, 1))) : 0;
  const bool local = port.compare(0, 4, "COM0") == 0;
  if (local) {
    caller.BaudRate = 1;
    caller.PortNumber = 0;
    return;
  }
  caller.BaudRate = WholeItem<int32_t>(lines[1]);
  if (caller.BaudRate != 1 && ItemOf(lines[4]) == "Y") caller.BaudRate = 19200;
}

void ReadSwitches(const Lines& lines, CallerRecord& caller) {
  caller.ScreenOn = YesFlag(lines[5], caller.ScreenOn);
  caller.PrinterOn = YesFlag(lines[6], caller.PrinterOn);
  caller.PageBell = YesFlag(lines[7], caller.PageBell);
  caller.CallerAlarm = YesFlag(lines[8], caller.CallerAlarm);
}

void ReadProfile(const Lines& lines, CallerRecord& caller) {
  caller.UserName = ItemOf(lines[9]);
  caller.City = lines[10];  // whole line: "SPRINGFIELD, IL" keeps its comma
  caller.HomePhone = ItemOf(lines[11]);
  caller.DataPhone = ItemOf(lines[12]);
  caller.Password = ItemOf(lines[13]);
  caller.SecurityLevel = WholeItem<int32_t>(lines[14]);
  caller.TimesOn = WholeItem<int16_t>(lines[15]);
  caller.LastDateOn = ItemOf(lines[16]);
  caller.TimeAllowed = NumberItem(lines[18]);
  caller.GraphicsMode = ItemOf(lines[19]) == "GR" ? 1 : 0;
  caller.PageLength = WholeItem<int16_t>(lines[20]);
  caller.ExpertMode = ItemOf(lines[21]);
  // Whole line: BBSes list the conferences as "1,2,3", which an item would cut after the "1".
  caller.Conferences = lines[22];
  caller.ConferenceExited = WholeItem<int16_t>(lines[23]);
  caller.Expiration = ItemOf(lines[24]);
  caller.RecordNumber = NumberItem(lines[25]);
  caller.Protocol = ItemOf(lines[26]);
  caller.Uploads = WholeItem<int16_t>(lines[27]);
  caller.Downloads = WholeItem<int16_t>(lines[28]);
  caller.DownloadKToday = NumberOf(lines[29]);
  caller.DownloadLimitK = NumberOf(lines[30]);
}

// Where the lines after the first `count` begin, by the line reader's own rules: a line ends at a
// CR unless an LF comes right before it, one LF after the CR belongs to the line end, NULs count
// for nothing. Everything from there on is copied back untouched.
std::size_t OffsetAfterLines(std::string_view bytes, int count) {
  std::size_t pos = 0;
  bool owe_lf = false;
  for (int line = 0; line < count; ++line) {
    for (;; ++pos) {  // to the line's first character
      if (pos == bytes.size()) return pos;
      const char c = bytes[pos];
      if (c == '\n' && owe_lf) owe_lf = false;
      else if (c != '\0') break;
    }
    owe_lf = false;
    for (char last = '\0';;) {  // to its end
      if (pos == bytes.size()) return pos;
      const char c = bytes[pos++];
      if (c == '\r' && last != '\n') break;
      if (c != '\0') last = c;
    }
    owe_lf = true;
  }
  std::size_t after = pos;
  while (after < bytes.size() && bytes[after] == '\0') ++after;
  return after < bytes.size() && bytes[after] == '\n' ? after + 1 : pos;
}

// The same for a file read with LF line ends, where every LF (and a CR past the block that
// decided it) ends a line.
std::size_t OffsetAfterUnixLines(std::string_view bytes, int count) {
  std::size_t pos = 0;
  for (int line = 0; line < count; ++line) {
    const std::size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) return bytes.size();
    pos = end + 1;
  }
  return pos;
}

const char* YesNo(int flag) { return flag == kOn ? "Y" : "N"; }

const char* GraphicsItem(float graphics_mode, float data_bits) {
  if (graphics_mode == 1) return "GR";
  return data_bits == 7 ? "7E" : "NG";
}

// The item of an old line, for the lines the door gives back as the file holds them now.
std::string OldItem(const std::string& line) { return ItemWrittenBack(ItemOf(line), line); }

// The 31 lines from the record; line 1, 2 and 5 as the file holds them now and line 3 (data
// bits) read again from it, so the BBS gets back its own port and rate whatever the door did.
// The text fields compare with the old lines, which they came from, to come back whole.
std::string Compose(const CallerRecord& caller, const Lines& old, int minutes_left, LineEnd end) {
  const float data_bits = NumberItem(old[2]);
  minutes_left = MinutesToWrite(minutes_left);
  const std::string lines[kLines] = {
      OldItem(old[0]),
      DropFileInteger(WholeItem<int32_t>(old[1])),
      DropFileNumber(data_bits),
      DropFileNumber(caller.NodeNumber),
      OldItem(old[4]),
      YesNo(caller.ScreenOn),
      YesNo(caller.PrinterOn),
      YesNo(caller.PageBell),
      YesNo(caller.CallerAlarm),
      ItemWrittenBack(caller.UserName, old[9]),
      WrittenBack(caller.City, old[10]),
      ItemWrittenBack(caller.HomePhone, old[11]),
      ItemWrittenBack(caller.DataPhone, old[12]),
      ItemWrittenBack(caller.Password, old[13]),
      DropFileInteger(caller.SecurityLevel),
      DropFileInteger(caller.TimesOn),
      ItemWrittenBack(caller.LastDateOn, old[16]),
      DropFileInteger(int64_t{minutes_left} * 60),
      DropFileInteger(minutes_left),
      GraphicsItem(caller.GraphicsMode, data_bits),
      DropFileInteger(caller.PageLength),
      ItemWrittenBack(caller.ExpertMode, old[21]),
      WrittenBack(caller.Conferences, old[22]),
      DropFileInteger(caller.ConferenceExited),
      ItemWrittenBack(caller.Expiration, old[24]),
      DropFileNumber(caller.RecordNumber),
      ItemWrittenBack(caller.Protocol, old[26]),
      DropFileInteger(caller.Uploads),
      DropFileInteger(caller.Downloads),
      DropFileDouble(caller.DownloadKToday),
      DropFileDouble(caller.DownloadLimitK),
  };
  DropFileLines text(end);
  for (const std::string& line : lines) text.Put(line);
  return text.Bytes();
}

}  // namespace

void LoadDoorSys(CallerRecord& caller) {
  const Lines lines = ReadLeadingLines(LineReader::Open(caller.DropFilePath).get(), kLines);
  DecideLine(lines, caller);
  caller.DataBits = NumberItem(lines[2]);
  caller.NodeNumber = NumberItem(lines[3]);
  ReadSwitches(lines, caller);
  ReadProfile(lines, caller);
  SplitNameKeepingBlank(caller);
}

bool WriteDoorSys(const CallerRecord& caller, int minutes_left, std::string& error) {
  DropFileRead read;
  // Without the old file there is no line 1, 2 or 5 to give back: better no file than a wrong one.
  if (!ReadDropFileBytes(caller.DropFilePath, read, error)) return false;
  const std::string& old_bytes = read.bytes;
  // The lines and their line end from the bytes just read: the very file the write replaces.
  const auto reader = LineReader::OverBytes(old_bytes);
  const Lines old = ReadLeadingLines(reader.get(), kLines);
  const LineEnd end = reader->UnixLineEnds() ? LineEnd::kLf : LineEnd::kCrLf;
  std::string bytes = Compose(caller, old, minutes_left, end);
  bytes.append(old_bytes, end == LineEnd::kLf ? OffsetAfterUnixLines(old_bytes, kLines)
                                              : OffsetAfterLines(old_bytes, kLines));
  return WriteDropFileBack(read, bytes, error);
}
