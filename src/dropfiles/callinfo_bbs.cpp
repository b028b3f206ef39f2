// CALLINFO.BBS: one value a line. The first 29 lines are the caller's; the write-back rewrites
// them from the record and copies every further line unchanged.
#include <string>
#include <vector>

#include "dropfiles/drop_file_bytes.h"
#include "dropfiles/formats.h"
#include "dropfiles/items.h"
#include "dropfiles/line_reader.h"
#include "dropfiles/names.h"
#include "dropfiles/numbers.h"

namespace {

constexpr std::size_t kCallerLines = 29;

// The rate a line-2 code stands for; 0 when the code is not one the format knows. Code 4 is
// what the format's BBSes write for 19200.
int32_t RateOfCode(double code) {
  if (code == 0) return 2400;
  if (code == 1) return 300;
  if (code == 2) return 1200;
  if (code == 3) return 9600;
  if (code == 4) return 19200;
  return 0;
}

// Lines 1 to 8: who calls, how fast, from where, for how long.
void ReadCall(ItemSource& in, CallerRecord& caller) {
  caller.UserName = in.Item();
  const int32_t rate = RateOfCode(in.Number());
  if (rate != 0) caller.BaudRate = rate;
  caller.City = in.Line();  // whole: a comma in the city stays
  caller.SecurityLevel = ToInt32(in.Number());
  caller.TimeAllowed = ToSingle(in.Number());
  caller.GraphicsMode = in.Item() == "COLOR" ? 1 : 0;
  caller.Password = in.Item();
  caller.RecordNumber = ToSingle(in.Number());
}

// Lines 9 to 26: the profile and the lines carried for the BBS.
void ReadProfile(ItemSource& in, CallerRecord& caller) {
  caller.WcLine9 = ToInt16(in.Number());
  caller.WcLine10 = in.Item();
  in.Line();  // line 11: the write-back copies it from the file
  // Whole: a list such as "1,2,3" read as an item would keep only "1" and lose the rest on
  // the write-back.
  caller.Conferences = in.Line();
  caller.WcLine13 = ToInt16(in.Number());
  caller.WcLine14 = in.Number();
  caller.DownloadLimitK = in.Number();
  caller.DownloadKToday = in.Number();
  caller.HomePhone = in.Item();
  caller.LastDateOn = in.Item();
  caller.ExpertMode = in.Item() == "NOVICE" ? "N" : "Y";
  caller.Protocol = in.Item();
  caller.WcLine21 = in.Item();
  caller.TimesOn = ToInt16(in.Number());
  caller.PageLength = ToInt16(in.Number());
  caller.WcLine24 = ToInt16(in.Number());
  caller.Uploads = ToInt16(in.Number());
  caller.Downloads = ToInt16(in.Number());
}

// Lines 27 to 29: the line's data bits, local or remote, the port.
void ReadPort(ItemSource& in, CallerRecord& caller) {
  caller.DataBits = in.Item() == "7" ? 7 : 8;
  const bool local = in.Item() == "LOCAL";
  const std::string port = in.Item();
  caller.PortNumber = port.empty() ? 0 : static_cast<float>(TextToNumber(port.substr(port.size() - 1)));
  if (local) {
    caller.BaudRate = 1;
    caller.PortNumber = 0;
  }
}

// The text fields compare with the old lines they came from, to come back whole.
void PutCall(DropFileLines& out, const CallerRecord& caller, const std::vector<std::string>& old,
             int minutes_left) {
  out.Put(ItemWrittenBack(caller.UserName, LineAt(old, 1)));
  // The rate code as the BBS wrote it, whatever rate the call ran at: a double, so that a code of
  // any size reads back as the same code.
  out.Put(DropFileDouble(NumberOf(LineAt(old, 2))));
  out.Put(WrittenBack(caller.City, LineAt(old, 3)));
  out.Put(DropFileInteger(caller.SecurityLevel));
  out.Put(DropFileInteger(MinutesToWrite(minutes_left)));
  out.Put(caller.GraphicsMode == 1 ? "COLOR" : "MONO");
  out.Put(ItemWrittenBack(caller.Password, LineAt(old, 7)));
  out.Put(DropFileNumber(caller.RecordNumber));
}

void PutProfile(DropFileLines& out, const CallerRecord& caller, const std::vector<std::string>& old) {
  out.Put(DropFileInteger(caller.WcLine9));
  out.Put(ItemWrittenBack(caller.WcLine10, LineAt(old, 10)));
  out.Put(LineAt(old, 11));
  out.Put(WrittenBack(caller.Conferences, LineAt(old, 12)));
  out.Put(DropFileInteger(caller.WcLine13));
  out.Put(DropFileDouble(caller.WcLine14));
  out.Put(DropFileDouble(caller.DownloadLimitK));
  out.Put(DropFileDouble(caller.DownloadKToday));
  out.Put(ItemWrittenBack(caller.HomePhone, LineAt(old, 17)));
  out.Put(ItemWrittenBack(caller.LastDateOn, LineAt(old, 18)));
  out.Put(caller.ExpertMode == "N" ? "NOVICE" : "EXPERT");
  out.Put(ItemWrittenBack(caller.Protocol, LineAt(old, 20)));
  out.Put(ItemWrittenBack(caller.WcLine21, LineAt(old, 21)));
  for (int16_t count :
       {caller.TimesOn, caller.PageLength, caller.WcLine24, caller.Uploads, caller.Downloads}) {
    out.Put(DropFileInteger(count));
  }
}

void PutPortAndRest(DropFileLines& out, const CallerRecord& caller, const std::vector<std::string>& old) {
  // The one number of the file without a trailing blank.
  out.Put(PrintedSingle(caller.DataBits));
  out.Put(caller.Local() ? "LOCAL" : "REMOTE");
  out.Put(LineAt(old, 29));
  for (std::size_t n = kCallerLines + 1; n <= old.size(); ++n) out.Put(LineAt(old, n));
}

}  // namespace

void LoadCallinfo(CallerRecord& caller) {
  auto reader = LineReader::Open(caller.DropFilePath);
  // A file that exists but cannot be read is read as an empty one: every line missing.
  ItemSource in = reader != nullptr ? ItemSource(*reader) : ItemSource();
  ReadCall(in, caller);
  ReadProfile(in, caller);
  ReadPort(in, caller);
  SplitNameKeepingBlank(caller);
  caller.PageBell = kOff;
  caller.CallerAlarm = kOff;
  caller.NodeNumber = 1;
}

bool WriteCallinfo(const CallerRecord& caller, int minutes_left, std::string& error) {
  DropFileRead read;
  // Lines 2, 11, 29 and the lines after 29 exist only in the old file: without it, no write.
  if (!ReadDropFileBytes(caller.DropFilePath, read, error)) return false;
  std::vector<std::string> old;
  DropFileLines out(LinesOfBytes(read.bytes, old));
  PutCall(out, caller, old, minutes_left);
  PutProfile(out, caller, old);
  PutPortAndRest(out, caller, old);
  return WriteDropFileBack(read, out.Bytes(), error);
}
