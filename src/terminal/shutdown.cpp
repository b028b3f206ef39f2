// DoorClose: the goodbye, the drop file written back, the port given back, the end.
#include "terminal/shutdown.h"

#include <exception>

#include "driver/serial.h"
#include "dropfiles/drop_file_kinds.h"
#include "host/dos_path.h"
#include "host/program_end.h"
#include "terminal/output.h"
#include "terminal/time_limit.h"

namespace {

using Writer = bool (*)(const CallerRecord&, int, std::string&);

// The caller's time no longer counts once the door is closing: a time-up found by one of the
// closing prints would start a second shutdown in the middle of this one.
void ClosingPrint(Door& door, std::string& text, int newlines, int colour) {
  door.out.SkipTimeCheck = "N";
  DoorPrint(door, text, 0, newlines, colour);
}
void ClosingPrint(Door& door, std::string&& text, int newlines, int colour) {
  ClosingPrint(door, text, newlines, colour);
}

void BuiltInLines(Door& door) {
  ClosingPrint(door, "Closing Door ", 0, 10);
  for (int dot = 0; dot < 3; ++dot) {
    DoorDelay(door, 1);
    ClosingPrint(door, ". ", 0, 13);
  }
  ClosingPrint(door, "@X0CClick!", 1, 12);
  ClosingPrint(door, "@X0EReturning you to @BOARDNAME@ @X0D. . . @X0FPlease wait @X0D. . .", 1, 14);
}

void ClosingLines(Door& door) {
  DoorSettings& s = door.settings;
  if (s.ExitMessage.find_last_not_of(' ') == std::string::npos) {
    BuiltInLines(door);
    return;
  }
  if (s.ExitColour == 0 || s.ExitColour > 15) s.ExitColour = 10;
  if (s.ReturnColour == 0 || s.ReturnColour > 15) s.ReturnColour = 13;
  ClosingPrint(door, s.ExitMessage, 1, s.ExitColour);
  ClosingPrint(door, s.ReturnMessage, 1, s.ReturnColour);
}

// Nothing to give back for LOCAL (no file) and DOOR32 (the BBS's own file, left as it was).
Writer WriterFor(const std::string& bbs_type) {
  const DropFileKind* kind = FindDropFileKind(bbs_type);
  return kind != nullptr ? kind->Write : nullptr;
}

// The writers replace the file whole or not at all; when they cannot, the sysop must know that
// the BBS will read the old file.
void WriteDropFile(Door& door) {
  const Writer writer = WriterFor(door.caller.BbsType);
  if (!writer) return;
  door.host.system.FreeSpareDescriptors();
  std::string error;
  try {
    if (writer(door.caller, MinutesLeft(door), error)) return;
  } catch (const std::exception& failure) {
    // Ending here would leave the port and the sharing retry as they are; report and go on.
    error = failure.what();
  }
  LocalColour(door, 12, 0);
  LocalWrite(door, "", 1);
  // The drop file may have vanished during the call: then there is no old file to speak of.
  const std::string kept =
      DosFileExists(door.caller.DropFilePath) ? "the old file is unchanged" : "there is no drop file now";
  LocalWrite(door, "Could not write " + door.caller.DropFilePath + " (" + error + "); " + kept + ".", 1);
}

// Bytes still in the transmit ring would be lost with the port; a line that has taken nothing
// for this long, or has lost its carrier, gets no more time.
constexpr int kGoodbyeStallSeconds = 10;

void ReleasePort(Door& door) {
  if (door.caller.Local() || door.caller.PortName == "COM0:") return;
  const int port = CallerPort(door);
  // The goodbye may still be on its way when the drop file is written; it goes out first.
  DrainTransmit(door, kGoodbyeStallSeconds);
  int err = 0;
  ComCtsFlowOff(door.driver, port, err);
  ComClose(door.driver, port, err);
}

const char* CallEndText(CallEnd how) {
  switch (how) {
    case CallEnd::kNormal: return "normal";
    case CallEnd::kCarrierLost: return "carrier lost";
    case CallEnd::kTimeUp: return "time up";
    case CallEnd::kKeyboardTimeOut: return "keyboard time-out";
    case CallEnd::kSysop: return "sysop";
    case CallEnd::kSignal: return "signal";
  }
  return "normal";
}

std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

std::string SystemLogNode(const CallerRecord& caller) {
  const long node = static_cast<long>(caller.NodeNumber);
  return node > 0 ? "node " + std::to_string(node) + ": " : "node ?: ";
}

std::string CallEndLine(const Door& door, int now_second) {
  std::string name = door.caller.UserName;
  name.erase(name.find_last_not_of(' ') + 1);
  std::string line =
      SystemLogNode(door.caller) + "call of " + (name.empty() ? "an unknown caller" : name) + " ended";
  if (door.time.StartSecond >= 0) {
    // A call is shorter than a day; one that crossed midnight counts on from it.
    const int seconds = ((now_second - door.time.StartSecond) % 86400 + 86400) % 86400;
    line += " after " + TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" +
            TwoDigits(seconds % 60);
  }
  return line + ": " + CallEndText(door.time.EndedBy);
}

// A carrier loss during the closing lines switches the door to local mode and comes back here;
// that inner run finishes the whole shutdown and ends the program, so the outer one never resumes
// and the drop file is written once.
void DoorClose(Door& door, CallEnd how) {
  if (!door.time.Closing) door.time.EndedBy = how;
  door.time.Closing = true;
  ClosingLines(door);
  WriteDropFile(door);
  if (door.settings.NetworkMode == 1) door.host.system.SetShareRetry(3, 1);
  ReleasePort(door);
  door.host.system.SystemLog(LogPriority::kInfo, CallEndLine(door, door.host.clock.SecondsSinceMidnight()));
  EndProgram(0);
}
