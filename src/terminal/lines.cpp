// Line ends with paging, the clear, centring, the bell and erasing on both sides.
#include "driver/windows.h"
#include "terminal/more_prompt.h"
#include "terminal/output.h"
#include "terminal/status_line.h"

namespace {

int CursorColumn(Door& door) {
  int row = 0, column = 0, err = 0;
  WinGetCursor(door.driver, door.out.ActiveWindow, row, column, err);
  return column;
}

void EraseCells(Door& door, int count) {
  for (int k = 0; k < count; ++k) {
    LocalWrite(door, "\b \b", 0);
    if (!door.caller.Local()) DoorSend(door, "\b \b");
  }
}

}  // namespace

void DoorNewLines(Door& door, int n) {
  OutputState& out = door.out;
  // Tested before the new line ends, so the pause falls before the 25th line end after a clear.
  if (out.LineCount > 23) {
    if (out.PageMode == 1 || out.PageMode == 2) {
      door.in.MoreWord = out.PageMode == 1 ? "MORE" : "PRES";
      MorePrompt(door);
    } else {
      out.LineCount = 0;
    }
  }
  for (int k = 0; k < n; ++k) {
    LocalWrite(door, "", 1);
    DoorSend(door, "\r\n");
  }
  out.LineCount += n > 0 ? n : 0;
  door.host.console.MaybeRefresh(door.host.video);
}

void DoorCls(Door& door) {
  door.out.ActiveWindow = 1;
  door.out.LineCount = 0;
  // Sets the local colour the window is blanked in; the caller gets no colour sequence.
  DoorColour(door, door.out.ForeColour, door.out.BackColour);
  int err = 0;
  WinClear(door.driver, 1, err);
  if (door.caller.Local()) {
  } else if (door.caller.GraphicsMode != 0) {
    // ANSI-BBS terminals clear on the form feed; xterm-like ones only scroll on it and need
    // the erase and the cursor home as well.
    DoorSend(door, "\f\x1b[2J\x1b[H");
  } else {
    DoorSend(door, "\f");
  }
  StatusLine(door);
}

void DoorCenter(Door& door, const std::string& text) {
  int free = 80 - static_cast<int>(PlainText(door, text).size());
  // Rounded down, also for a text wider than the screen (CentrePad then gives no spaces).
  door.out.CentreColumn = free >= 0 ? free / 2 : -((1 - free) / 2);
}

int CentrePad(Door& door) {
  int pad = door.out.CentreColumn - CursorColumn(door);
  return pad > 0 ? pad : 0;
}

void DoorBeep(Door& door) {
  // The sysop's page bell: one ring of the PC speaker, whatever the windows' bell mode.
  if (door.caller.PageBell == -1) door.host.video.RingBell();
  DoorSend(door, "\a");
}

void EraseLine(Door& door) { EraseCells(door, CursorColumn(door) - 1); }

void EraseBack(Door& door, int column) { EraseCells(door, CursorColumn(door) - column); }
