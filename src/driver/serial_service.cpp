// The port service pass and the ways into it: the sender's own pass (SenderPass: ComSend into an
// idle line or a full ring, ComPushOut before the door waits), the service thread's passes
// (ServiceAll: ready descriptors, kicks, gathering) and its tick (TickAll), ComClose's last pass
// under the lock it restores the UART with, and ComServiceOnce for a driver run without the
// thread. The transmit policy chooses between the sender's pass and the thread's.
#include <algorithm>
#include <array>
#include <memory>

#include "driver/serial.h"
#include "driver/serial_internal.h"
#include "host/monotonic_clock.h"
#include "host/waiter.h"
#include "link/serial_poller.h"
#include "link/transmit_policy.h"
#include "link/uart.h"

namespace {

// A UART that reports an interrupt pending for ever must not hold the service: more passes than
// both rings hold bytes is more than any real line needs.
constexpr int kMaxLoops = kRingArea * 2;
constexpr long long kTickUs = 54925;  // 18.2 ticks a second

void Bump(std::atomic<uint8_t>& counter) { counter.fetch_add(1); }  // wraps at 256

// A device with a deep buffer takes, in one step, the bytes that one-byte steps would have moved
// while it kept reporting room; up to the end of the ring's contiguous part.
bool TransmitBurst(PortBlock& b, Uart& u) {
  int waiting = b.tx_count.load(std::memory_order_acquire);
  int length = std::min(waiting, b.TxLast() - b.tx_read + 1);
  int n = u.WriteBurst(&b.buffer[b.tx_read], length);
  if (n <= 0) return false;
  b.tx_read = n == b.TxLast() - b.tx_read + 1 ? b.tx_start : static_cast<uint16_t>(b.tx_read + n);
  b.tx_count.fetch_sub(static_cast<uint16_t>(n), std::memory_order_release);
  b.sent_count.fetch_add(static_cast<uint16_t>(n));
  return true;
}

// The receiving counterpart, when no XON/XOFF byte needs to be looked at.
bool ReceiveBurst(PortBlock& b, Uart& u) {
  int room = b.rx_size - b.rx_count.load(std::memory_order_acquire);
  int length = std::min(room, b.RxLast() - b.rx_write + 1);
  int n = length > 0 ? u.ReadBurst(&b.buffer[b.rx_write], length) : 0;
  if (n <= 0) return false;
  b.rx_write = n == b.RxLast() - b.rx_write + 1 ? b.rx_start : static_cast<uint16_t>(b.rx_write + n);
  b.rx_count.fetch_add(static_cast<uint16_t>(n), std::memory_order_release);
  return true;
}

// At most one byte (or one burst) from the transmit ring to the UART; true if any left.
bool TransmitOne(PortBlock& b, Uart& u, uint8_t lsr, uint8_t msr) {
  if (!(lsr & uart_bit::kLsrThrEmpty) || b.tx_count.load(std::memory_order_acquire) == 0 ||
      b.pacing_countdown != 0) {
    return false;
  }
  bool may_send =
      b.cts_handshake ? (msr & uart_bit::kMsrCts) != 0 : !((b.xon_xoff && b.xoff_received) || b.tx_held);
  if (!may_send) {
    b.restart_countdown = 1;
    return false;
  }
  if (b.char_delay == 0 && TransmitBurst(b, u)) return true;
  uint8_t byte = b.buffer[b.tx_read];
  b.tx_read = b.tx_read == b.TxLast() ? b.tx_start : static_cast<uint16_t>(b.tx_read + 1);
  b.tx_count.fetch_sub(1, std::memory_order_release);
  u.Write(uart_reg::kData, byte);
  b.sent_count.fetch_add(1);
  if (b.char_delay) b.pacing_countdown = b.char_delay;
  return true;
}

// XON/XOFF bytes steer the transmitter and are not stored; returns true when the byte is kept.
bool KeepReceived(PortBlock& b, uint8_t byte) {
  if (!b.xon_xoff) return true;
  if (byte == kXoff) {
    b.xoff_received = 1;
    b.xoff_timer = 0;
    return false;
  }
  if (b.xoff_received) {
    if (byte == kXon) {
      b.xoff_received = 0;
      b.xoff_timer = 0;
    }
    return false;
  }
  return true;
}

enum class Received { kNone, kStored, kHeld };

// One received byte into the ring. A device that keeps unread bytes safely is left holding them
// while the ring is full.
Received ReceiveOne(PortBlock& b, Uart& u, uint8_t lsr) {
  if (!(lsr & uart_bit::kLsrDataReady)) return Received::kNone;
  bool full = b.rx_count.load(std::memory_order_acquire) >= b.rx_size;
  if (full && u.HoldsInput()) return Received::kHeld;
  if (!b.xon_xoff && !full && ReceiveBurst(b, u)) return Received::kStored;
  uint8_t byte = u.Read(uart_reg::kData);
  if (!KeepReceived(b, byte)) return Received::kNone;
  if (full) {
    Bump(b.overrun_count);
    return Received::kNone;
  }
  b.buffer[b.rx_write] = byte;
  b.rx_write = b.rx_write == b.RxLast() ? b.rx_start : static_cast<uint16_t>(b.rx_write + 1);
  b.rx_count.fetch_add(1, std::memory_order_release);
  return Received::kStored;
}

// Line-status error bits; a break counts only once the guard time has passed since the last error.
void CountLineErrors(PortBlock& b, uint8_t lsr) {
  if (!(lsr & uart_bit::kLsrErrors)) return;
  bool uncounted_break = false;
  if (lsr & uart_bit::kLsrBreak) {
    if (b.break_timer >= b.break_guard) {
      Bump(b.break_count);
    } else {
      uncounted_break = true;
    }
  }
  if (lsr & uart_bit::kLsrFraming) Bump(b.framing_count);
  if (lsr & uart_bit::kLsrParity) Bump(b.parity_count);
  if (lsr & uart_bit::kLsrOverrun) Bump(b.overrun_count);
  if (!uncounted_break) b.break_timer = 0;
}

uint16_t AddTicks(uint16_t counter, int ticks) {
  return static_cast<uint16_t>(std::min(0xFFFF, counter + ticks));
}

// The tick's counting for one slot, for the ticks that passed since the last one (more than one
// when the tick did not run while no port needed it); true when the port is due for a pass.
bool TickDue(PortBlock& b, int ticks) {
  b.xoff_timer = AddTicks(b.xoff_timer, ticks);
  b.idle_ticks = AddTicks(b.idle_ticks, ticks);
  b.break_timer = AddTicks(b.break_timer, ticks);
  b.drain_ticks = AddTicks(b.drain_ticks, ticks);
  if (b.xon_xoff && b.xoff_timer >= b.xoff_timeout) {
    b.xoff_timer = 0;
    b.xoff_received = 0;
  }
  if (b.pacing_countdown != 0) return --b.pacing_countdown == 0;
  if (uint16_t restart = b.restart_countdown.load()) {
    b.restart_countdown = static_cast<uint16_t>(restart - 1);
    return restart == 1;
  }
  return b.idle_ticks >= 2;
}

// The pass goes on while the UART reports an interrupt pending. A device that batches may have
// room again once its batch is out, so it is asked again after a flush before the pass ends.
bool InterruptPending(Uart& u) {
  if (!(u.Read(uart_reg::kInterruptId) & uart_bit::kIirNone)) return true;
  u.Flush();
  return !(u.Read(uart_reg::kInterruptId) & uart_bit::kIirNone);
}

// A sender that wrote a batch itself lately is still streaming: it writes the next batch too, or
// the next gathered pass takes what it leaves.
bool SenderStreaming(Driver& d, PortSlot& slot) {
  if (!slot.transmit->SenderStreaming()) return false;
  WakeServiceSoon(d);
  return true;
}

// A gathered pass finds its slot busy when the sender is writing a batch itself: rather than
// wait for the lock, it looks again soon. Other passes (input, room, a kick) wait for it.
bool LockForPass(Driver& d, std::unique_lock<std::mutex>& hold, bool gathered) {
  if (!gathered) {
    hold.lock();
    return true;
  }
  if (hold.try_lock()) return true;
  WakeServiceSoon(d);
  return false;
}

// The slots a pass looks at: all of them after a kick or for gathering; for ready descriptors,
// the slots on the interrupt lines of their ports, as a shared line's handler services them all.
std::array<bool, kSlotCount> SlotsDue(Driver& d, const PollInterest* ready, int count,
                                      SerialPoller::Cause cause) {
  std::array<bool, kSlotCount> due{};
  if (cause != SerialPoller::Cause::kDescriptors) {
    due.fill(true);
    return due;
  }
  for (int r = 0; r < count; ++r) {
    if (ready[r].readable || ready[r].writable) SlotsOnLineOf(d.serial, ready[r].tag, due);
  }
  return due;
}

void ServiceAll(Driver& d, const PollInterest* ready = nullptr, int count = 0,
                SerialPoller::Cause cause = SerialPoller::Cause::kKick) {
  const bool gathered = cause == SerialPoller::Cause::kGathered;
  const std::array<bool, kSlotCount> due = SlotsDue(d, ready, count, cause);
  bool wake = false;
  for (int i = 0; i < kSlotCount; ++i) {
    PortSlot& slot = d.serial.slots[i];
    if (!due[i] || (gathered && SenderStreaming(d, slot))) continue;
    std::unique_lock<std::mutex> hold(slot.lock, std::defer_lock);
    if (!LockForPass(d, hold, gathered)) continue;
    if (!slot.port || !slot.uart) continue;
    for (int r = 0; r < count; ++r) {
      if (ready[r].tag == i) slot.uart->PollReady(ready[r].readable, ready[r].writable);
    }
    wake |= ServiceSlot(slot);
  }
  if (wake) NotifyDoor(d);
}

// A slot whose service is in progress (its lock is held) is skipped for this tick.
void TickAll(Driver& d, int ticks) {
  bool wake = false;
  for (PortSlot& slot : d.serial.slots) {
    std::unique_lock<std::mutex> hold(slot.lock, std::try_to_lock);
    if (!hold.owns_lock() || !slot.port || !slot.uart) continue;
    if (TickDue(slot.block, ticks)) wake |= ServiceSlot(slot);
  }
  if (wake) NotifyDoor(d);
}

// What the thread waits for: input on each open port (unless its ring is full and the device
// keeps the bytes), and output while the device holds batched bytes.
int GatherInterests(Driver& d, PollInterest* out, int max) {
  int count = 0;
  for (int i = 0; i < kSlotCount && count < max; ++i) {
    PortSlot& slot = d.serial.slots[i];
    SerialState::LastInterest& last = d.serial.last_interest[i];
    std::unique_lock<std::mutex> hold(slot.lock, std::try_to_lock);
    if (!hold.owns_lock() && last.fd >= 0) {
      // A pass is running on the sender's thread; it wakes this thread if it leaves output, so
      // only input is watched meanwhile, on the descriptor seen last time. Always input: the ring
      // that was full then may have been emptied since without a wake, and a pass that finds it
      // still full waits for the lock and then for room, so this costs one pass at most.
      out[count++] = PollInterest{last.fd, true, false, i};
      continue;
    }
    if (!hold.owns_lock()) hold.lock();  // nothing seen yet to stand in for this look
    last = {};
    if (!slot.uart || !slot.block.open || slot.block.suspended) continue;
    const PortBlock& b = slot.block;
    bool full = b.rx_count.load() >= b.rx_size;
    PollInterest& want = out[count++];
    want.fd = slot.uart->PollFd();
    want.input = !(full && slot.uart->HoldsInput());
    want.output = slot.uart->WantsOutput();
    want.tag = i;
    last = {want.fd};
    // Standard I/O reads one descriptor and writes another: room is watched on the second.
    const int out_fd = slot.uart->PollOutputFd();
    if (want.output && out_fd != want.fd && count < max) {
      want.output = false;
      out[count++] = PollInterest{out_fd, false, true, i};
    }
  }
  return count;
}

}  // namespace

bool ServiceSlot(PortSlot& slot, bool gather) {
  PortBlock& b = slot.block;
  Uart& u = *slot.uart;
  u.GatherOutput(gather);
  b.idle_ticks = 0;
  if (b.suspended || !b.RegistersKnown()) return false;
  bool had_tx = b.tx_count.load() != 0;
  bool wake = false;
  for (int loop = 0; loop < kMaxLoops; ++loop) {
    uint8_t msr = u.Read(uart_reg::kModemStatus);
    uint8_t lsr = u.Read(uart_reg::kLineStatus);
    b.last_msr = msr;
    b.last_lsr = lsr;
    wake |= (msr & uart_bit::kMsrDeltaDcd) != 0;
    bool sent = TransmitOne(b, u, lsr, msr);
    Received got = ReceiveOne(b, u, lsr);
    wake |= got == Received::kStored;
    CountLineErrors(b, lsr);
    if (got == Received::kHeld && !sent) break;  // nothing more to do until the ring has room
    if (!InterruptPending(u)) break;
  }
  u.Flush();
  // A hang-up the last write found came after the carrier was read: read it again, or the door
  // would learn of it only at its next wake-up, and a hung-up link is polled no more.
  if (u.HungUp() && (b.last_msr & uart_bit::kMsrDcd)) {
    const uint8_t msr = u.Read(uart_reg::kModemStatus);
    b.last_msr = msr;
    wake |= (msr & uart_bit::kMsrDeltaDcd) != 0;
  }
  bool drained = had_tx && b.tx_count.load() == 0 && b.room_wanted.exchange(0) != 0;
  return wake || drained;
}

void NotifyDoor(Driver& d) {
  if (d.waiter) d.waiter->Notify();
}

void StartService(Driver& d) {
  SerialState& s = d.serial;
  if (s.hooks_installed) return;
  s.hooks_installed = true;
  if (!d.background_service) return;
  s.last_interest = {};  // a new thread has seen nothing yet
  s.poller = std::make_unique<SerialPoller>(
      [&d](PollInterest* out, int max) { return GatherInterests(d, out, max); },
      [&d](const PollInterest* ready, int count, SerialPoller::Cause cause) {
        ServiceAll(d, ready, count, cause);
      },
      [&d] { TickAll(d, TicksSinceLastTick(d)); });
  s.poller->SetTickNeeded([&d] { return TickNeeded(d); });
  s.poller->Start();
}

// What ComSend does once the bytes are queued: the transmit policy says who writes them, and when.
void ServiceAfterSend(Driver& d, PortSlot& slot, size_t queued, bool was_empty) {
  const TransmitPolicy::Path path =
      slot.transmit->AfterQueue(ServiceThreadRuns(d), queued, slot.block.tx_size, was_empty);
  if (path == TransmitPolicy::Path::kLeave || SenderPass(d, slot, path)) return;
  // Left to the thread, or the sender's pass found the thread in one: the thread's next takes it.
  WakeServiceSoon(d);
}

bool SenderPass(Driver& d, PortSlot& slot, TransmitPolicy::Path path) {
  if (path != TransmitPolicy::Path::kSender && path != TransmitPolicy::Path::kSenderGathered) return false;
  std::unique_lock<std::mutex> hold(slot.lock, std::try_to_lock);
  if (!hold.owns_lock() || !slot.uart) return false;
  const bool wake_door = ServiceSlot(slot, path == TransmitPolicy::Path::kSenderGathered);
  const bool left = slot.block.tx_count.load() != 0 || slot.uart->WantsOutput();
  const TransmitPolicy::Wake wake = slot.transmit->AfterSenderPass(path, left);
  hold.unlock();
  // The pass may have taken the caller's bytes in, and the door may be about to wait for them
  // (output is pushed out just before it does): its wait must end at once.
  if (wake_door) NotifyDoor(d);
  if (wake.now) WakeService(d);
  if (wake.soon) WakeServiceSoon(d);
  return true;
}

void WakeService(Driver& d) {
  if (d.serial.poller) d.serial.poller->Kick();
}

void WakeServiceSoon(Driver& d) {
  if (d.serial.poller) d.serial.poller->KickSoon();
}

void ComServiceOnce(Driver& d) {
  ServiceAll(d);
  TickAll(d, 1);
}

// The ticks of the real clock since the tick last ran (one when it runs steadily).
int TicksSinceLastTick(Driver& d) {
  const long long now = NowUs();
  long long& last = d.serial.last_tick_us;
  const long long passed = last == 0 ? kTickUs : now - last;
  last = now;
  return static_cast<int>(std::clamp<long long>((passed + kTickUs / 2) / kTickUs, 1, 0xFFFF));
}

// Whether any open port needs the tick: a line whose modem lines are only seen by looking, bytes
// waiting to go (held, paced, or waiting for room), a character delay or a resume counting down,
// an XOFF timing out. Idle ports on descriptors need nothing: their descriptors wake the thread.
bool TickNeeded(Driver& d) {
  for (PortSlot& slot : d.serial.slots) {
    std::unique_lock<std::mutex> hold(slot.lock, std::try_to_lock);
    if (!hold.owns_lock()) return true;  // a pass is under way on the sender's thread
    const PortBlock& b = slot.block;
    if (!slot.port || !slot.uart || !b.open) continue;
    if (slot.uart->NeedsTick() || b.tx_count.load() != 0 || b.pacing_countdown != 0 ||
        b.restart_countdown.load() != 0 || (b.xon_xoff && b.xoff_received)) {
      return true;
    }
  }
  return false;
}
