// Signals seen by the door: a hang-up is a lost carrier, SIGTERM or SIGINT end the call.
#include "host/signals.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/shutdown.h"

void ActOnPendingSignal(Door& door) {
  if (door.time.Closing) return;  // the shutdown under way ends the program anyway
  switch (TakePendingSignal()) {
    case PendingSignal::HangUp: CarrierLost(door);
    case PendingSignal::End: DoorClose(door);
    case PendingSignal::None: break;
  }
}
