// The sysop's two status rows in window 2: the call at a glance, redrawn whole on every call.
#include <string>

#include "driver/windows.h"
#include "dropfiles/numbers.h"
#include "terminal/output.h"
#include "terminal/status_line.h"

namespace {

constexpr int kBody = 0, kBodyBack = 7;

// The last cell a status write may fill: writing column 80 of row 25 would scroll window 2 and
// lose row 24, so a row pushed that far by a long field is cut there.
constexpr int kLastColumn = 79;

void Write(Door& door, const std::string& text) {
  int row = 0, column = 0, err = 0;
  WinGetCursor(door.driver, 2, row, column, err);
  int room = kLastColumn - column + 1;
  if (room <= 0) return;
  LocalWrite(door, text.substr(0, static_cast<size_t>(room)), 0);
}

// Blanks that take the cursor to the column; none when it is there or beyond, so a long field
// pushes the rest to the right.
void BlanksTo(Door& door, int column) { LocalTab(door, column); }

std::string RateText(const Door& door) {
  return door.caller.Local() ? "Local" : std::to_string(door.caller.BaudRate);
}

std::string NodeText(const Door& door) {
  std::string node = PrintedSingle(door.caller.NodeNumber);
  if (!node.empty() && node[0] == ' ') node.erase(0, 1);
  return node.size() == 1 ? node + " " : node;
}

std::string Switches(const Door& door) {
  std::string s = "(";
  if (door.caller.PrinterOn == -1) s += "P";
  if (door.caller.PageBell == -1) s += "B";
  if (door.caller.CallerAlarm == -1) s += "A";
  return s + ")";
}

std::string ModeText(const Door& door) {
  if (door.caller.GraphicsMode == 2) return "AVT";
  return door.caller.GraphicsMode == 1 ? "GR" : "NGR";
}

void UpperRow(Door& door) {
  LocalLocate(door, 24, 1);
  if (door.settings.NetworkMode == 1) {
    LocalColour(door, 14, 4);
    Write(door, NodeText(door));
  } else {
    LocalColour(door, kBody, kBodyBack);
    Write(door, "  ");
  }
  LocalColour(door, kBody, kBodyBack);
  Write(door, " (" + RateText(door) + ") " + door.caller.UserName);
  BlanksTo(door, 40);
  Write(door, Switches(door));
  BlanksTo(door, 46);
  Write(door, "(" + ModeText(door) + ")");
  BlanksTo(door, 62);
  Write(door, "Timeleft : " + PrintedSingle(door.caller.MinutesRemaining));
  BlanksTo(door, 80);
}

void LowerRow(Door& door) {
  LocalLocate(door, 25, 1);
  LocalColour(door, 1, kBodyBack);
  Write(door, " Porchlight 4.0B");
  LocalColour(door, kBody, kBodyBack);
  std::string program = door.settings.ProgramFile + " " + door.settings.ProgramVersion;
  int pad = (48 - static_cast<int>(program.size())) / 2;
  if (pad > 0) Write(door, std::string(static_cast<size_t>(pad), ' '));
  Write(door, program);
  BlanksTo(door, 68);
  Write(door, door.caller.EntryTime);
  std::string requests;
  if (door.caller.ExitToDos == -1) requests += "X";
  if (door.caller.SysopNext == -1) requests += "N";
  if (!requests.empty()) {
    LocalColour(door, 23, 0);
    Write(door, requests);
    LocalColour(door, kBody, kBodyBack);
  } else {
    Write(door, " ");
  }
  Write(door, door.host.clock.TimeOfDay().substr(0, 5));
  BlanksTo(door, 80);
}

}  // namespace

void StatusLine(Door& door) {
  // Window 1's cursor is what comes back at the end, so it is the one noted.
  int row = 0, column = 0, err = 0;
  WinGetCursor(door.driver, 1, row, column, err);
  door.host.video.SetCursorVisible(false);
  door.out.ActiveWindow = 2;
  UpperRow(door);
  LowerRow(door);
  door.host.video.SetCursorVisible(true);
  door.out.ActiveWindow = 1;
  WinSetCursor(door.driver, 1, row, column, err);
}
