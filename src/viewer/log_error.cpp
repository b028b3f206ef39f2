/*
 * Reports a log that could not be used, waits at a prompt and closes the door.
 */
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/shutdown.h"
#include "viewer/viewer.h"

void LogErrorHandler(Door& door, const ViewerState& state, bool missing) {
  DoorCls(door);
  // When missing is false, the caller sees only the prompt on a cleared screen.
  if (missing) {
    DoorPrint(door, "Cannot find " + state.LogPath, 0, 1, 12);
    DoorNewLines(door, 1);
    DoorPrint(door, "Make sure Filename and Path are specified on the 5th line", 0, 1, 11);
    DoorPrint(door, "in your TIDMRK.CFG Example (C:\\FD\\FD.Log)", 0, 1, 11);
  }
  DoorNewLines(door, 1);
  DoorInput(door, "Press @X0F[@X0EEnter@X0F] @X09to continue.", 0, 0, 9);
  DoorClose(door);
}
