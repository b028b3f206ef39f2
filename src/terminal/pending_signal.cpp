// Signals seen by the door: a hang-up is a lost carrier, SIGTERM or SIGINT end the call.
#include "driver/windows.h"
#include "host/signals.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/shutdown.h"

namespace {

// An end request can come in the middle of a line; the goodbye starts on a line of its own.
[[noreturn]] void EndOnRequest(Door& door) {
  int row = 0, column = 0, err = 0;
  WinGetCursor(door.driver, door.out.ActiveWindow, row, column, err);
  if (err == 0 && column > 1) DoorNewLines(door, 1);
  DoorClose(door, CallEnd::kSignal);
}

}  // namespace

void ActOnPendingSignal(Door& door) {
  if (door.time.Closing) return;  // the shutdown under way ends the program anyway
  switch (TakePendingSignal()) {
    case PendingSignal::HangUp: CarrierLost(door);
    case PendingSignal::End: EndOnRequest(door);
    case PendingSignal::None: break;
  }
}
