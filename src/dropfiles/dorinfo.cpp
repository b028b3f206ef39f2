// DORINFO: twelve lines from the BBS. The write-back keeps the BBS's own lines as they were,
// puts back the city, security and the minutes left, and keeps any line after 12.
#include <string>
#include <vector>

#include "dropfiles/drop_file_bytes.h"
#include "dropfiles/formats.h"
#include "dropfiles/items.h"
#include "dropfiles/line_reader.h"
#include "dropfiles/numbers.h"

namespace {

// The number one character spells (0 for anything but a digit); 0 when there is no such character.
double DigitAt(const std::string& line, std::size_t index) {
  return index < line.size() ? TextToNumber(line.substr(index, 1)) : 0;
}

// Line 5, such as "2400 BAUD,N,8,1": the rate before the first blank, the data-bits digit
// eight characters after it. Without a blank the whole line is the rate.
void ReadRateLine(const std::string& line, CallerRecord& caller) {
  const std::size_t blank = line.find(' ');
  caller.BaudRate = ToInt32(TextToNumber(line.substr(0, blank)));
  if (blank == std::string::npos) return;
  // A line without a digit there ("0 BAUD-R,N,8,1") keeps the 8 bits every line starts with.
  const double bits = DigitAt(line, blank + 8);
  if (bits != 0) caller.DataBits = static_cast<float>(bits);
}

// A double, so that a number of any size reads back as the same number.
std::string OldNumber(const std::vector<std::string>& old, std::size_t n) {
  return DropFileDouble(NumberOf(LineAt(old, n)));
}

}  // namespace

void LoadDorinfo(CallerRecord& caller) {
  caller.DataBits = 8;
  auto reader = LineReader::Open(caller.DropFilePath);
  // A file that exists but cannot be read is read as an empty one: every line missing.
  ItemSource in = reader != nullptr ? ItemSource(*reader) : ItemSource();
  for (int n = 1; n <= 3; ++n) in.Line();  // board and sysop: the configuration file names them
  const std::string port = in.Line();
  ReadRateLine(in.Line(), caller);
  in.Number();  // network type, written back from the file
  caller.FirstName = in.Line();
  caller.LastName = in.Line();
  caller.City = in.Line();
  caller.GraphicsMode = ToSingle(in.Number());
  caller.SecurityLevel = ToInt32(in.Number());
  caller.TimeAllowed = ToSingle(in.Number());

  caller.PortNumber = static_cast<float>(DigitAt(port, 3));  // "COM2" or "COM2:"
  caller.UserName = caller.FirstName + " " + caller.LastName;
  if (caller.BaudRate == 0) {
    caller.BaudRate = 1;
    caller.PortNumber = 0;
  }
  caller.PageBell = kOff;
  caller.CallerAlarm = kOff;
  caller.NodeNumber = 1;
}

bool WriteDorinfo(const CallerRecord& caller, int minutes_left, std::string& error) {
  DropFileRead read;
  // Lines 1 to 8 and 10 come back from the old file: without it, no write.
  if (!ReadDropFileBytes(caller.DropFilePath, read, error)) return false;
  std::vector<std::string> old;
  DropFileLines out(LinesOfBytes(read.bytes, old));
  for (std::size_t n = 1; n <= 5; ++n) out.Put(LineAt(old, n));
  out.Put(OldNumber(old, 6));
  out.Put(LineAt(old, 7));
  out.Put(LineAt(old, 8));
  out.Put(WrittenBack(caller.City, LineAt(old, 9)));
  out.Put(OldNumber(old, 10));
  out.Put(DropFileInteger(caller.SecurityLevel));
  out.Put(DropFileInteger(MinutesToWrite(minutes_left)));
  // Lines the BBS wrote after 12 are its own: kept as they were.
  for (std::size_t n = 13; n <= old.size(); ++n) out.Put(LineAt(old, n));
  return WriteDropFileBack(read, out.Bytes(), error);
}
