// The remote side: raw sends with their wait for room, the carrier watch and timed pauses.
#include <algorithm>

#include "driver/serial.h"
#include "driver/windows.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/shutdown.h"

namespace {

// Longest single sleep of a wait; a drained ring or a key wakes the waiter sooner.
constexpr int kWaitSliceMs = 50;

// A piece must fit the ring as it is now, or its wait for room would never end.
size_t RingSize(Door& door) {
  int rx_size = 0, tx_size = 0, err = 0;
  ComGetBufferSizes(door.driver, CallerPort(door), rx_size, tx_size, err);
  return static_cast<size_t>(err == 0 && tx_size > 0 ? tx_size : kDefaultRingSize);
}

// Once the door is closing, a line that takes nothing for this long is given up on: the
// goodbye is lost, but the drop file still gets written and the caller goes back to the BBS.
constexpr int kClosingStallSeconds = 10;

// One piece that fits the ring: waits for room while the carrier holds.
void SendPiece(Door& door, const std::string& piece, size_t ring) {
  DrainWatch drain(door);
  while (static_cast<size_t>(drain.Waiting()) + piece.size() > ring) {
    door.host.console.MaybeRefresh(door.host.video);
    door.host.waiter.Wait(kWaitSliceMs);
    // A line held shut by the modem must not keep the door from a hang-up or an end request.
    ActOnPendingSignal(door);
    if (CarrierPresent(door) == 0) CarrierLost(door);
    const int stalled = drain.Look();
    if (door.time.Closing && stalled >= kClosingStallSeconds) return;
  }
  int err = 0;
  ComSend(door.driver, CallerPort(door), piece, err);
}

}  // namespace

int CallerPort(const Door& door) { return static_cast<int>(door.caller.PortNumber); }

int TxWaiting(Door& door) {
  int sent = 0, waiting = 0, err = 0;
  ComTxStatus(door.driver, CallerPort(door), sent, waiting, err);
  return err == 0 ? waiting : 0;
}

DrainWatch::DrainWatch(Door& door)
    : door_(door), waiting_(TxWaiting(door)), last_second_(door.host.clock.SecondsSinceMidnight()) {}

int DrainWatch::Look() {
  const int now_waiting = TxWaiting(door_);
  const int now = door_.host.clock.SecondsSinceMidnight();
  if (now_waiting < waiting_) {
    stalled_ = 0;
  } else if (now != last_second_) {
    ++stalled_;
  }
  waiting_ = now_waiting;
  last_second_ = now;
  return stalled_;
}

void PushOutput(Door& door) {
  if (door.caller.Local()) return;
  int err = 0;
  ComPushOut(door.driver, CallerPort(door), err);
}

void DrainTransmit(Door& door, int stall_seconds) {
  DrainWatch drain(door);
  int stalled = 0;
  while (drain.Waiting() > 0 && stalled < stall_seconds && CarrierPresent(door) == 1) {
    door.host.waiter.Wait(kWaitSliceMs);
    stalled = drain.Look();
  }
}

void DoorSend(Door& door, const std::string& text) {
  if (door.caller.Local()) return;
  if (CarrierPresent(door) == 0) CarrierLost(door);
  const size_t ring = RingSize(door);
  if (text.size() <= ring) {
    SendPiece(door, text, ring);
    return;
  }
  // The ring can never hold more than its size: a longer text goes in ring-sized pieces.
  for (size_t at = 0; at < text.size(); at += ring) SendPiece(door, text.substr(at, ring), ring);
}

int CarrierPresent(Door& door) {
  if (door.caller.Local()) return 1;
  int dcd = 0, ri = 0, dsr = 0, cts = 0, ddcd = 0, teri = 0, ddsr = 0, dcts = 0, err = 0;
  ComModemStatus(door.driver, CallerPort(door), dcd, ri, dsr, cts, ddcd, teri, ddsr, dcts, err);
  return err == 0 && dcd == 1 ? 1 : 0;
}

void CarrierLost(Door& door) {
  LocalColour(door, 12, 0);
  LocalWrite(door, "", 1);
  LocalWrite(door, "Carrier Dropped...", 1);
  // The rest of the call is local, on a link the door was given too.
  door.caller.BaudRate = 1;
  door.caller.RemoteLink = false;
  DoorClose(door, CallEnd::kCarrierLost);
}

// Counts the seconds that pass rather than comparing with a target time of day, so a pause is
// right across midnight and never waits a day when a look at the clock skips the target second.
void DoorDelay(Door& door, int seconds) {
  // The sysop sees everything written so far for the whole pause.
  door.host.console.Refresh(door.host.video);
  Clock& clock = door.host.clock;
  int last = clock.SecondsSinceMidnight();
  int elapsed = 0;
  while (elapsed < seconds) {
    ActOnPendingSignal(door);
    if (CarrierPresent(door) == 0) CarrierLost(door);
    door.host.waiter.Wait(std::min(kWaitSliceMs, 1000 - clock.Millis()));
    int now = clock.SecondsSinceMidnight();
    elapsed += (now - last + 86400) % 86400;
    last = now;
  }
  if (CarrierPresent(door) == 0) CarrierLost(door);
}
