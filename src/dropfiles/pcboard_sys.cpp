// PCBOARD.SYS: one 128-byte record, in the 14.x or the 12.x layout. The write-back starts from
// the file's own bytes and changes only the fields the door owns, so the BBS gets everything
// else back exactly as it wrote it.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "dropfiles/drop_file_bytes.h"
#include "dropfiles/formats.h"
#include "dropfiles/names.h"
#include "dropfiles/numbers.h"
#include "host/dos_path.h"
#include "host/safe_path.h"

namespace {

constexpr std::size_t kRecordSize = 128;

template <typename Int>
Int WholeOf(double value) {
  const int64_t rounded = RoundHalfEven(value);
  return static_cast<Int>(
      std::clamp<int64_t>(rounded, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max()));
}

// The file's bytes with the record's encodings. A file shorter than the record reads as if the
// missing bytes were code 0; a field that does not fit wholly inside it is not written, so a
// short file keeps the length the BBS gave it and never gets half a number.
class Record {
 public:
  explicit Record(std::string bytes) : bytes_(std::move(bytes)) {}
  const std::string& Bytes() const { return bytes_; }

  uint8_t Byte(std::size_t at) const { return at < bytes_.size() ? static_cast<uint8_t>(bytes_[at]) : 0; }
  std::string Text(std::size_t at, std::size_t width) const {
    std::string text;
    for (std::size_t i = 0; i < width; ++i) text.push_back(static_cast<char>(Byte(at + i)));
    return text;
  }
  uint32_t Unsigned(std::size_t at, int width) const {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | Byte(at + i);
    return value;
  }
  int16_t Int16(std::size_t at) const { return static_cast<int16_t>(Unsigned(at, 2)); }
  int32_t Int32(std::size_t at) const { return static_cast<int32_t>(Unsigned(at, 4)); }
  float Real(std::size_t at) const { return std::bit_cast<float>(Unsigned(at, 4)); }
  int Switch(std::size_t at) const { return WholeOf<int>(TextToNumber(Text(at, 2))); }

  void PutUnsigned(std::size_t at, int width, uint32_t value) {
    if (!Fits(at, width)) return;
    for (int i = 0; i < width; ++i) bytes_[at + i] = static_cast<char>(value >> (8 * i));
  }
  void PutInt16(std::size_t at, int16_t value) { PutUnsigned(at, 2, static_cast<uint16_t>(value)); }
  void PutInt32(std::size_t at, int32_t value) { PutUnsigned(at, 4, static_cast<uint32_t>(value)); }
  void PutReal(std::size_t at, float value) { PutUnsigned(at, 4, std::bit_cast<uint32_t>(value)); }
  // Blank-filled on the right, cut to the width.
  void PutText(std::size_t at, std::size_t width, std::string_view text) {
    if (!Fits(at, width)) return;
    for (std::size_t i = 0; i < width; ++i) bytes_[at + i] = i < text.size() ? text[i] : ' ';
  }
  // The flag's shortest decimal text, left-justified: -1 as "-1", 0 as "0 ".
  void PutSwitch(std::size_t at, int flag) { PutText(at, 2, std::to_string(flag)); }

 private:
  bool Fits(std::size_t at, std::size_t width) const { return at + width <= bytes_.size(); }
  std::string bytes_;
};

// The record, or as much of it as the file holds; nothing when it is not a regular file (a FIFO
// or a device is never read here).
Record ReadRecord(const std::string& path) {
  return Record(RegularFileStart(ResolveDosPath(path), kRecordSize));
}

// Trailing NULs go too: they are what a record cut short, or a BBS that fills with NULs, leaves
// after the name, and the name is shown on the status line and to the caller.
std::string TrimmedName(std::string text) {
  text.erase(text.find_last_not_of(std::string_view(" \0", 2)) + 1);
  return text;
}

// Offsets 0 to 8 are the same in both layouts: four switches, then the sysop's request.
void ReadSwitches(const Record& record, CallerRecord& caller) {
  caller.ScreenOn = record.Switch(0);
  caller.PrinterOn = record.Switch(2);
  caller.PageBell = record.Switch(4);
  caller.CallerAlarm = record.Switch(6);
  if (record.Byte(8) == 'N') caller.SysopNext = kOn;
  if (record.Byte(8) == 'X') caller.ExitToDos = kOn;
}

void PutSwitches(const CallerRecord& caller, std::size_t request_width, Record& record) {
  record.PutSwitch(0, caller.ScreenOn);
  record.PutSwitch(2, caller.PrinterOn);
  record.PutSwitch(4, caller.PageBell);
  record.PutSwitch(6, caller.CallerAlarm);
  const char* request = caller.ExitToDos == kOn ? "X" : caller.SysopNext == kOn ? "N" : "";
  record.PutText(8, request_width, request);
}

// Port speed first; a port speed of 0 falls back to the connect speed, whose "L" means local.
void DecideRate14(const Record& record, CallerRecord& caller) {
  int32_t rate = ToInt32(TextToNumber(record.Text(13, 5)));
  const std::string connect = record.Text(18, 5);
  if (rate == 0) rate = ToInt32(TextToNumber(connect));
  caller.BaudRate = connect[0] == 'L' ? 1 : rate;
}

void DecidePort14(const Record& record, CallerRecord& caller) {
  caller.PortName = "COM" + record.Text(125, 1) + ":";
  caller.PortNumber = static_cast<float>(TextToNumber(caller.PortName.substr(3, 1)));
  if (caller.PortName == "COM0:" || caller.PortName == "COM :") caller.BaudRate = 1;
  if (caller.Local()) caller.PortNumber = 0;  // a local call has no port, whatever the digit
}

}  // namespace

void LoadPcboard14(CallerRecord& caller) {
  const Record record = ReadRecord(caller.DropFilePath);
  DecideRate14(record, caller);
  caller.Password = record.Text(40, 12);
  caller.MemorizedMessage = record.Int32(121);
  caller.DownloadLimitK = record.Int16(63);
  caller.RecordNumber = record.Int16(23);
  caller.ConferenceExited = record.Byte(65);
  caller.UserName = TrimmedName(record.Text(84, 25));
  SplitNameWithoutBlank(caller);
  caller.GraphicsMode = record.Byte(11) == 'Y' ? 1 : 0;
  if (record.Byte(11) == '7') caller.DataBits = 7;
  caller.TimeAllowed = record.Int16(109);
  DecidePort14(record, caller);
  ReadSwitches(record, caller);
  caller.NodeNumber = record.Byte(111);
}

void LoadPcboard12(CallerRecord& caller) {
  const Record record = ReadRecord(caller.DropFilePath);
  const std::string rate = record.Text(10, 4);
  caller.BaudRate = rate[0] == 'L' ? 1 : WholeOf<int32_t>(TextToNumber(rate));
  // The layout names no port: the BBS type says which one.
  caller.PortName = caller.BbsType == "PCB121" ? "COM1:" : "COM2:";
  caller.PortNumber = caller.PortName == "COM1:" ? 1 : 2;
  if (caller.Local()) caller.PortNumber = 0;  // as every other format leaves a local call
  caller.RecordNumber = record.Int16(70);
  caller.UserName = TrimmedName(record.Text(14, 27));
  SplitNameWithoutBlank(caller);
  caller.GraphicsMode = record.Byte(56) == 'Y' ? 1 : 0;
  const double minutes = std::floor(static_cast<double>(record.Real(76)) / 60);
  caller.TimeAllowed = std::isfinite(minutes) ? static_cast<float>(minutes) : 0;
  ReadSwitches(record, caller);
}

bool WritePcboard14(const CallerRecord& caller, int, std::string& error) {
  // The whole file, so that anything after the record goes back too.
  DropFileRead read;
  if (!ReadDropFileBytes(caller.DropFilePath, read, error)) return false;
  Record record(std::move(read.bytes));
  const int16_t credit = WholeOf<int16_t>(record.Int16(78) + static_cast<double>(caller.TimeCredit));
  record.PutInt32(121, caller.MemorizedMessage);
  PutSwitches(caller, 1, record);
  record.PutInt16(78, credit);
  record.PutText(40, 12, caller.Password.str());
  return WriteDropFileBack(read, record.Bytes(), error);
}

bool WritePcboard12(const CallerRecord& caller, int minutes_left, std::string& error) {
  // The whole file, so that anything after the record goes back too.
  DropFileRead read;
  if (!ReadDropFileBytes(caller.DropFilePath, read, error)) return false;
  Record record(std::move(read.bytes));
  PutSwitches(caller, 2, record);
  // The chat credit is not added: it raised the logoff minute, so the minutes left hold it.
  record.PutReal(76, static_cast<float>(MinutesToWrite(minutes_left) * 60.0));
  return WriteDropFileBack(read, record.Bytes(), error);
}
