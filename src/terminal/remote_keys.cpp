// The caller's keys: bytes from the serial driver's receive ring, decoded by door.in.Keys.
#include "driver/serial.h"
#include "terminal/input.h"
#include "terminal/output.h"

namespace {

void CheckCarrier(Door& door) {
  if (CarrierPresent(door) == 0) CarrierLost(door);
}

}  // namespace

int RemoteKeyCount(Door& door) {
  if (door.caller.Local()) return 0;
  ActOnPendingSignal(door);
  CheckCarrier(door);
  int count = 0, err = 0;
  ComRxCount(door.driver, CallerPort(door), count, err);
  return err == 0 ? count : 0;
}

std::string RemoteKeyRead(Door& door) {
  if (door.caller.Local()) return "";
  CheckCarrier(door);
  int err = 0;
  std::string byte = ComRead(door.driver, CallerPort(door), 1, err);
  return err == 0 ? byte : "";
}

// Bytes are taken one at a time until they make a key: an escape sequence is read whole in one
// call (the ring bounds how much that is) and gives nothing.
std::string RemoteKey(Door& door) {
  CallerKeys& keys = door.in.Keys;
  while (!keys.HasKey()) {
    const int now = DayMillis(door.host.clock);
    if (RemoteKeyCount(door) == 0) {
      keys.Idle(now);
      break;
    }
    const std::string byte = RemoteKeyRead(door);
    if (byte.empty()) break;
    keys.Take(static_cast<uint8_t>(byte[0]), now);
  }
  return keys.Next();
}
