// The interrupt-line lists: which open slots share an interrupt line.
#include <algorithm>
#include <mutex>

#include "driver/serial_internal.h"

namespace {

// The caller holds lines_lock. The later entries move up one place, so the order stays: taking 5
// out of {2, 5, 7} leaves {2, 7} and a count of 2. A slot not on the list changes nothing.
void Remove(SerialState::InterruptLine& line, int slot) {
  int* end = line.slots.data() + line.count;
  int* at = std::find(line.slots.data(), end, slot);
  if (at == end) return;
  std::copy(at + 1, end, at);
  --line.count;
}

}  // namespace

// Taking the slot off every list first keeps it on one list at most and never twice on the same
// one. The irq is folded into the table by the remainder.
void AttachToLine(SerialState& s, int slot, uint16_t irq) {
  std::lock_guard<std::mutex> hold(s.lines_lock);
  for (SerialState::InterruptLine& line : s.lines) Remove(line, slot);
  SerialState::InterruptLine& line = s.lines[irq % kInterruptLines];
  if (line.count < kSlotCount) line.slots[line.count++] = slot;
}

void DetachFromLine(SerialState& s, int slot) {
  std::lock_guard<std::mutex> hold(s.lines_lock);
  for (SerialState::InterruptLine& line : s.lines) Remove(line, slot);
}

void ClearLines(SerialState& s) {
  std::lock_guard<std::mutex> hold(s.lines_lock);
  s.lines = {};
}

// Only sets marks and clears none, so due can gather the results of several calls.
void SlotsOnLineOf(SerialState& s, int slot, std::array<bool, kSlotCount>& due) {
  due[slot] = true;  // its own descriptor is ready: left unserviced, it would stay ready for ever
  std::lock_guard<std::mutex> hold(s.lines_lock);
  for (const SerialState::InterruptLine& line : s.lines) {
    const int* end = line.slots.data() + line.count;
    if (std::find(line.slots.data(), end, slot) == end) continue;
    for (const int* other = line.slots.data(); other != end; ++other) due[*other] = true;
  }
}
