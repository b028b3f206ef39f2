#include <string>

#include "host/program_end.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/shutdown.h"
#include "viewer/date_answer.h"
#include "viewer/log_scan.h"
#include "viewer/viewer.h"

namespace {

// Line 5 of the configuration file, which the start-up left open; a shorter file gives "".
std::string ReadLogPath(Door& door) {
  std::string path;
  if (door.settings.ConfigFile) door.settings.ConfigFile->ReadLine(path);
  door.settings.ConfigFile.reset();
  return path;
}

void SetClosingTexts(Door& door) {
  door.settings.ExitMessage = "Thanks for using @X0ETidemark Remote";
  door.settings.ExitColour = 15;
  door.settings.ReturnMessage = "Returning you to " + door.caller.BoardName;
  door.settings.ReturnColour = 9;
  door.settings.InputColour = 15;
}

// The date prompt until the answer has a month; QUIT ends the run. Returns the answer.
std::string AskBeginningDate(Door& door) {
  for (;;) {
    const std::string today = door.host.clock.Date();
    DoorNewLines(door, 1);
    DoorCenter(door, "Enter Beginning Date");
    DoorPrint(door, "Enter Beginning Date", 0, 1, 11);
    std::string default_line = "@X09[@X0FEnter@X09] @X0F= " + today;
    DoorCenter(door, default_line);
    DoorPrint(door, default_line, 0, 1, 15);
    DoorInput(door, std::string(32, ' ') + "===> ", 0, 0, 14);
    const std::string answer = door.in.InputText.empty() ? today : door.in.InputText;
    if (IsQuit(answer)) DoorClose(door);
    if (MonthNumber(answer)) return answer;
  }
}

[[noreturn]] void ReadAndShow(Door& door, ViewerState& state) {
  DoorNewLines(door, 1);
  std::string reading = "Reading @X0F" + state.LogPath;
  DoorCenter(door, reading);
  DoorPrint(door, reading, 0, 1, 11);
  DoorNewLines(door, 1);
  DoorCenter(door, "Please Wait.. ");
  door.out.BlinkNext = 1;
  DoorPrint(door, "Please Wait.. ", 0, 1, 14);
  {
    auto log = OpenLog(state.LogPath);
    ScanLog(*log, state);
  }
  DoorCls(door);
  if (state.ActivityLines.empty()) NoActivity(door, state);
  ShowActivity(door, state, 1);
}

}  // namespace

void RunViewer(Door& door) {
  door.settings.ProgramFile = "TIDMRK.EXE";
  door.settings.ProgramVersion = "1.05";
  DoorCls(door);
  ViewerState state;
  state.LogPath = ReadLogPath(door);
  SetClosingTexts(door);
  ShowCredits(door);
  const std::string answer = AskBeginningDate(door);
  state.DayText = DayText(answer);
  state.MonthName = MonthName(*MonthNumber(answer));
  // From here to the end of the run a failure goes to the log's handler; the program's own end
  // passes through.
  try {
    ReadAndShow(door, state);
  } catch (const ProgramEnd&) {
    throw;
  } catch (const LogFailure& failure) {
    LogErrorHandler(door, state, failure.missing);
  } catch (...) {
    LogErrorHandler(door, state, false);
  }
}
