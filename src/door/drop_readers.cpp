#include "door/drop_readers.h"

#include "door/comm_open.h"
#include "dropfiles/formats.h"
#include "dropfiles/line_reader.h"
#include "dropfiles/reader_steps.h"
#include "host/dos_path.h"
#include "host/program_end.h"
#include "terminal/output.h"
#include "terminal/time_limit.h"

namespace {

// The find-first test counts directories too; one that is there but will not open as a file
// would stop the reader, so it takes the same way out as a missing file.
bool DropFileReadable(const std::string& path) {
  return DosFileExists(path) && LineReader::Open(path) != nullptr;
}

[[noreturn]] void DropFileMissing(Door& door) {
  LocalColour(door, 12, 0);
  LocalWrite(door, "Could not find ( " + door.caller.DropFilePath + " )!", 1);
  door.host.console.Refresh(door.host.video);
  EndProgram(0);
}

// The steps all five readers share around the format's own reading.
void ReadDropFile(Door& door, void (*load)(CallerRecord&), const std::string& irq_token,
                  const std::string& address_token) {
  CallerRecord& caller = door.caller;
  caller.DataBits = 8;
  SetSysopFullName(caller);
  if (!DropFileReadable(caller.DropFilePath)) DropFileMissing(door);

  load(caller);
  if (!caller.Local()) DoorOpenComm(door, irq_token, address_token);

  // One reading of the clock, so the logoff minute and the entry time agree.
  const int now = door.host.clock.SecondsSinceMidnight();
  SetEntryTimes(caller, now, FormatTimeOfDay(now));
  caller.MinutesRemaining = static_cast<float>(MinutesLeft(door));
  door.out.LocalQuiet = 0;
  door.out.ForeColour = 7;
}

}  // namespace

void ReadPcboard14(Door& door, const std::string& irq_token, const std::string& address_token) {
  ReadDropFile(door, LoadPcboard14, irq_token, address_token);
}

void ReadPcboard12(Door& door, const std::string& irq_token, const std::string& address_token) {
  ReadDropFile(door, LoadPcboard12, irq_token, address_token);
}

void ReadDoorSys(Door& door, const std::string& irq_token, const std::string& address_token) {
  ReadDropFile(door, LoadDoorSys, irq_token, address_token);
}

void ReadCallinfo(Door& door, const std::string& irq_token, const std::string& address_token) {
  ReadDropFile(door, LoadCallinfo, irq_token, address_token);
}

void ReadDorinfo(Door& door, const std::string& irq_token, const std::string& address_token) {
  ReadDropFile(door, LoadDorinfo, irq_token, address_token);
}
