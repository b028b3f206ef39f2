#include "door/drop_readers.h"

#include "door/comm_open.h"
#include "door/door_start.h"
#include "dropfiles/drop_file_bytes.h"
#include "dropfiles/line_reader.h"
#include "dropfiles/reader_steps.h"
#include "host/dos_path.h"
#include "host/program_end.h"
#include "host/safe_path.h"
#include "terminal/output.h"
#include "terminal/time_limit.h"

namespace {

// The find-first test counts directories too; one that is there but is not a regular file (a
// directory, a FIFO that would block, a device that never ends) takes the same way out as a
// missing file.
bool DropFileReadable(const std::string& path, long long& size) {
  size = DosFileExists(path) ? RegularFileSize(ResolveDosPath(path)) : -1;
  return size >= 0 && LineReader::Open(path) != nullptr;
}

// A file far larger than any drop file is not one: the door does not start on it, and says why.
[[noreturn]] void DropFileMissing(Door& door, bool too_large) {
  LocalColour(door, 12, 0);
  const std::string& path = door.caller.DropFilePath;
  const std::string message =
      too_large ? "Drop file ( " + path + " ) is larger than " + SizeInWords(kMostDropFileBytes) + "!"
                : "Could not find ( " + path + " )!";
  ReportBeforeCall(door, message);
  door.host.console.Refresh(door.host.video);
  EndProgram(0);
}

void ReadKind(Door& door, std::string_view bbs_type, const std::string& irq_token,
              const std::string& address_token) {
  ReadDropFile(door, *FindDropFileKind(bbs_type), irq_token, address_token);
}

}  // namespace

// The steps every format's reading shares, around its own Load.
void ReadDropFile(Door& door, const DropFileKind& kind, const std::string& irq_token,
                  const std::string& address_token) {
  CallerRecord& caller = door.caller;
  caller.DataBits = 8;
  SetSysopFullName(caller);
  long long size = 0;
  if (!DropFileReadable(caller.DropFilePath, size)) DropFileMissing(door, false);
  if (size > static_cast<long long>(kMostDropFileBytes)) DropFileMissing(door, true);

  kind.Load(caller);
  // A link named on the command line makes the call remote, whatever the drop file's port says.
  if (!door.settings.LinkSpec.empty()) caller.RemoteLink = true;
  if (!caller.Local()) DoorOpenComm(door, irq_token, address_token);

  // One reading of the clock, so the logoff minute and the entry time agree.
  const int now = door.host.clock.SecondsSinceMidnight();
  SetEntryTimes(caller, now, FormatTimeOfDay(now));
  caller.MinutesRemaining = static_cast<float>(MinutesLeft(door));
  door.out.LocalQuiet = 0;
  door.out.ForeColour = 7;
}

void ReadPcboard14(Door& door, const std::string& irq_token, const std::string& address_token) {
  ReadKind(door, "PCB14", irq_token, address_token);
}

// PCB121 and PCB122 share the 12.x Load, which takes the port from the caller's own BbsType.
void ReadPcboard12(Door& door, const std::string& irq_token, const std::string& address_token) {
  ReadKind(door, "PCB121", irq_token, address_token);
}

void ReadDoorSys(Door& door, const std::string& irq_token, const std::string& address_token) {
  ReadKind(door, "DOORSYS", irq_token, address_token);
}

void ReadCallinfo(Door& door, const std::string& irq_token, const std::string& address_token) {
  ReadKind(door, "WILDCAT", irq_token, address_token);
}

void ReadDorinfo(Door& door, const std::string& irq_token, const std::string& address_token) {
  ReadKind(door, "RBBS", irq_token, address_token);
}
