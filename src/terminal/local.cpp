// The local-screen helpers: everything here writes to the active window only.
#include <cmath>

#include "driver/windows.h"
#include "terminal/output.h"

void DefineDoorWindows(Door& door) {
  int err = 0;
  WinDefine(door.driver, 1, 0, 1, 1, 23, 80, err);
  WinAnsiOn(door.driver, 1, err);
  WinDefine(door.driver, 2, 0, 24, 1, 25, 80, err);
  WinAnsiOn(door.driver, 2, err);
  door.out.ActiveWindow = 1;
}

void LocalColour(Door& door, int foreground, int background) {
  int err = 0;
  WinSetColour(door.driver, door.out.ActiveWindow, ColourAttribute(foreground, background), err);
}

void LocalWrite(Door& door, const std::string& text, int newline) {
  int err = 0;
  WinWrite(door.driver, door.out.ActiveWindow, newline == 1 ? text + "\r\n" : text, err);
}

// Halves go to the even neighbour, as every real-to-whole conversion in the door does.
void LocalLocate(Door& door, double row, double column) {
  int err = 0;
  WinSetCursor(door.driver, door.out.ActiveWindow, static_cast<int>(std::nearbyint(row)),
               static_cast<int>(std::nearbyint(column)), err);
}

void LocalTab(Door& door, int column) {
  int err = 0, row = 0, at = 0;
  WinGetCursor(door.driver, door.out.ActiveWindow, row, at, err);
  if (column > at) LocalWrite(door, std::string(static_cast<size_t>(column - at), ' '), 0);
}
