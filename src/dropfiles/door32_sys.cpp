// DOOR32.SYS: eleven lines, one value a line, from a BBS that hands the door a link it has open
// (a socket or a tty) rather than a COM port to open. Read only: the door writes nothing back.
#include <string>

#include "dropfiles/formats.h"
#include "dropfiles/items.h"
#include "dropfiles/line_reader.h"
#include "dropfiles/names.h"
#include "dropfiles/numbers.h"

namespace {

constexpr int kSerial = 1;
constexpr int kTelnet = 2;

// Lines 1 to 3: the link and its rate. Comm type 0, and any type the door does not know, is a
// local call: the door touches no device the BBS has not plainly handed over.
void ReadLink(ItemSource& in, CallerRecord& caller) {
  caller.CommType = ToInt32(in.Number());
  caller.CommHandle = ToInt32(in.Number());
  const int32_t rate = ToInt32(in.Number());
  if (caller.CommType == kSerial) {
    caller.PortNumber = static_cast<float>(caller.CommHandle);
    caller.BaudRate = rate;
    caller.RemoteLink = true;
  } else if (caller.CommType == kTelnet) {
    caller.PortNumber = 1;   // the port slot the socket will be bound to
    caller.BaudRate = rate;  // 0 stays 0: the status line shows what the BBS wrote
    caller.RemoteLink = true;
  } else {
    caller.BaudRate = 1;
    caller.PortNumber = 0;
    caller.RemoteLink = false;
  }
}

// Lines 4 to 11: the BBS, the caller and the node.
void ReadCaller(ItemSource& in, CallerRecord& caller) {
  caller.BbsSoftware = in.Line();  // whole: a version such as "2.1, build 7" keeps its comma
  caller.RecordNumber = static_cast<float>(in.Number());
  const std::string real_name = in.Item();
  const std::string handle = in.Item();
  // A BBS that lets its callers go by alias alone writes no real name.
  caller.UserName = real_name.empty() ? handle : real_name;
  caller.SecurityLevel = ToInt32(in.Number());
  caller.TimeAllowed = static_cast<float>(in.Number());
  // Emulation 0 is plain text; ANSI, Avatar, RIP and the richer modes all take ANSI.
  caller.GraphicsMode = ToInt32(in.Number()) > 0 ? 1 : 0;
  caller.NodeNumber = static_cast<float>(in.Number());
}

}  // namespace

void LoadDoor32Sys(CallerRecord& caller) {
  auto reader = LineReader::Open(caller.DropFilePath);
  // A file that exists but cannot be read is read as an empty one: every line missing.
  ItemSource in = reader != nullptr ? ItemSource(*reader) : ItemSource();
  ReadLink(in, caller);
  ReadCaller(in, caller);
  SplitNameKeepingBlank(caller);
  caller.DataBits = 8;
  caller.PageBell = kOff;
  caller.CallerAlarm = kOff;
}
