#include <cctype>
#include <memory>
#include <string>

#include "host/program_end.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/shutdown.h"
#include "viewer/date_answer.h"
#include "viewer/log_scan.h"
#include "viewer/viewer.h"

namespace {

// "LOGLAYOUT=BINKD" (any case, blanks after it ignored): the layout it names, or nullptr for
// AUTO, a word no layout has, or any other line.
const LogLayout* LayoutSetting(std::string line) {
  constexpr std::string_view kKey = "LOGLAYOUT=";
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (line.size() < kKey.size()) return nullptr;
  for (std::size_t i = 0; i < kKey.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(line[i])) != kKey[i]) return nullptr;
  return LogLayoutNamed(std::string_view(line).substr(kKey.size()));
}

// Lines 5 and 6 of the configuration file, which the start-up left open: the log's path ("" in
// a shorter file) and the layout setting, which a five-line file goes without.
void ReadLogSettings(Door& door, ViewerState& state) {
  std::string line;
  if (door.settings.ConfigFile) door.settings.ConfigFile->ReadLine(state.LogPath);
  if (door.settings.ConfigFile && door.settings.ConfigFile->ReadLine(line))
    state.ForcedLayout = LayoutSetting(line);
  door.settings.ConfigFile.reset();
}

// A rotated file that cannot be read is the sysop's business: said on the local screen only.
void LocalNote(Door& door, const std::string& text) {
  LocalColour(door, 12, 0);
  LocalWrite(door, text, 1);
  door.host.console.Refresh(door.host.video);
}

// Blocks between two looks at the line: 16 of 64 KB, a few milliseconds of reading.
constexpr int kBlocksPerLook = 16;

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
    std::string answer = door.in.InputText.empty() ? today : door.in.InputText;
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
  const ScanHooks hooks = DoorScanHooks(door);
  OpenLogSet(state, hooks);
  ScanLogSet(state, hooks);
  DoorCls(door);
  if (state.ActivityLines.empty()) NoActivity(door, state);
  ShowActivity(door, state, 1);
}

}  // namespace

ScanHooks DoorScanHooks(Door& door) {
  ScanHooks hooks;
  // However long the log, a hang-up or an end request is acted on while it is read.
  // One count for every file of the set, so a set of small files is looked after too.
  hooks.check = [&door, blocks = std::make_shared<int>(0)] {
    if (++*blocks % kBlocksPerLook != 0) return;
    ActOnPendingSignal(door);
    if (CarrierPresent(door) == 0) CarrierLost(door);
  };
  hooks.note = [&door](const std::string& text) { LocalNote(door, text); };
  return hooks;
}

void ReadOn(Door& door, ViewerState& state) { ScanOn(state, DoorScanHooks(door)); }

void RunViewer(Door& door) {
  door.settings.ProgramFile = "TIDMRK.EXE";
  door.settings.ProgramVersion = "1.05";
  DoorCls(door);
  ViewerState state;
  ReadLogSettings(door, state);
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
