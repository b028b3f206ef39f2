// The caller's keys, one byte at a time from the serial driver's receive ring.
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

std::string RemoteKey(Door& door) {
  if (RemoteKeyCount(door) > 0) return RemoteKeyRead(door);
  return "";
}
