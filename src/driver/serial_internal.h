#pragma once
// Shared by the serial driver's source files; not part of its interface.
#include <array>
#include <cstddef>
#include <cstdint>

#include "driver/driver.h"
#include "link/transmit_policy.h"

class Uart;

// What an operation needs of its port beyond a valid number and a slot.
enum class PortNeed { kBound, kOpen, kOpenedOnce };

// The common port check: one-time initialisation, number 1..16, binding to a slot (a UART must
// answer), then the need. Returns the slot, or nullptr with err set.
PortSlot* CheckPort(Driver& d, int port, PortNeed need, int& err);

// Baud code -> UART divisor; false when the code is not in the baud table.
bool BaudDivisor(int baud_code, uint16_t& divisor);
// Line-control value for a format already checked.
uint8_t LineControlValue(int parity, int stop_bits, int data_bits);

// Where a slot stands in the slot table.
inline int SlotIndex(const Driver& d, const PortSlot& slot) {
  return static_cast<int>(&slot - d.serial.slots.data());
}
// The slot (an index into the slot table) joins the list of interrupt line irq, leaving any list
// it was on; Detach takes it off its list, the entries after it moving up; Clear empties all.
void AttachToLine(SerialState& s, int slot, uint16_t irq);
void DetachFromLine(SerialState& s, int slot);
void ClearLines(SerialState& s);
// Marks in due[] the slots an interrupt of the given slot services: every slot on its line, and
// the slot itself.
void SlotsOnLineOf(SerialState& s, int slot, std::array<bool, kSlotCount>& due);

// Both rings emptied (caller holds the slot lock).
void EmptyRings(PortBlock& b);
// Puts the UART back as ComOpen found it and clears the open flag (caller holds the slot lock).
void RestoreUart(PortSlot& slot);

// One service pass for a slot (caller holds its lock); returns true when the door should wake:
// bytes arrived, the transmit ring drained, or the carrier changed.
// gather: the sender itself is streaming, and the device may keep the bytes for a larger write.
bool ServiceSlot(PortSlot& slot, bool gather = false);
// Starts the background service at the first open (no-op when the driver runs without it).
void StartService(Driver& d);
// After ComSend queued bytes (queued = the transmit count now): the transmit policy has them
// written now on the sender's thread, or left to the service thread.
void ServiceAfterSend(Driver& d, PortSlot& slot, size_t queued, bool was_empty);
// The one pass on the sender's own thread (ComSend, ComPushOut), on a path the transmit policy
// chose: runs unless the path is none of the sender's or the thread is in a pass; true when it ran.
bool SenderPass(Driver& d, PortSlot& slot, TransmitPolicy::Path path);
// The service thread looks at the ports again: at once, or in its next gathered pass (within the
// policy's gathering time). Nothing without the thread.
void WakeService(Driver& d);
void WakeServiceSoon(Driver& d);
// Whether the background service thread runs (after the first open, unless a test drives the
// service itself).
inline bool ServiceThreadRuns(const Driver& d) { return d.serial.poller != nullptr; }
// The background tick's count of ticks since it last ran, and whether any port needs it now.
int TicksSinceLastTick(Driver& d);
bool TickNeeded(Driver& d);
// The door's waiter is told that something happened on a port.
void NotifyDoor(Driver& d);
