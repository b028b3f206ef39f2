/*
 * Reports a port's status, sets its modem lines and handshake flags, and pauses or resumes it.
 * Each operation first passes CheckPort with the state it needs (bound, open or opened once); on
 * failure err is set and the results are left as they were. Status comes from the register values
 * last stored in the port block, while DTR and RTS changes go straight to the UART. Handshake,
 * hold and delay calls only store values in the block and send nothing themselves.
 */
#include "driver/serial.h"
#include "driver/serial_internal.h"
#include "link/uart.h"

namespace {

// A status register's eight bits as 0 or 1, bit 7 first.
void SplitBits(uint8_t value, int& b7, int& b6, int& b5, int& b4, int& b3, int& b2, int& b1, int& b0) {
  // The table runs from bit 0 up, though the parameters run from bit 7 down, so index k matches
  // the shift. For ComModemStatus a value of 0x90 gives dcd = 1 (bit 7) and cts = 1 (bit 4), the
  // rest 0.
  int* bits[] = {&b0, &b1, &b2, &b3, &b4, &b5, &b6, &b7};
  for (int k = 0; k < 8; ++k) *bits[k] = (value >> k) & 1;
}

// Sets or clears bits of the modem-control register of a port opened at least once.
void ChangeModemControl(Driver& d, int port, uint8_t bits, bool on, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kOpenedOnce, err);
  if (!slot) return;
  // The register is read, changed and written back under one hold of the lock, so the other bits
  // keep their values and no change made by another holder of the lock is lost in between.
  std::lock_guard<std::mutex> hold(slot->lock);
  uint8_t mcr = slot->uart->Read(uart_reg::kModemControl);
  slot->uart->Write(uart_reg::kModemControl, static_cast<uint8_t>(on ? mcr | bits : mcr & ~bits));
}

// Sets a flag of a bound port.
template <typename Flag>
void SetFlag(Driver& d, int port, Flag PortBlock::*flag, uint8_t value, int& err) {
  // The member pointer picks the field, and its type is deduced, so one helper serves every flag
  // here. A failed port check stores nothing.
  if (PortSlot* slot = CheckPort(d, port, PortNeed::kBound, err)) (slot->block.*flag) = value;
}

// Keeps the delay twice: in ticks, and as the number the caller gave in its own unit. Both are
// held in eight bits.
void SetCharDelay(Driver& d, int port, int ticks, int setting, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kBound, err);
  if (!slot) return;
  slot->block.char_delay = static_cast<uint8_t>(ticks);
  slot->block.char_delay_setting = static_cast<uint8_t>(setting);
}

}  // namespace

// Reading does not clear the delta bits: a second call returns the same ones until a new value is
// stored in last_msr.
void ComModemStatus(Driver& d, int port, int& dcd, int& ri, int& dsr, int& cts, int& delta_dcd,
                    int& trailing_ri, int& delta_dsr, int& delta_cts, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kOpen, err);
  if (!slot) return;
  SplitBits(slot->block.last_msr, dcd, ri, dsr, cts, delta_dcd, trailing_ri, delta_dsr, delta_cts);
}

void ComLineStatus(Driver& d, int port, int& b7, int& b6, int& b5, int& b4, int& b3, int& b2, int& b1,
                   int& b0, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kOpen, err);
  if (!slot) return;
  SplitBits(slot->block.last_lsr, b7, b6, b5, b4, b3, b2, b1, b0);
}

void ComStatusRegisters(Driver& d, int port, int& line_status, int& modem_status, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kOpen, err);
  if (!slot) return;
  line_status = slot->block.last_lsr;
  modem_status = slot->block.last_msr;
}

void ComDtrOn(Driver& d, int port, int& err) { ChangeModemControl(d, port, uart_bit::kMcrDtr, true, err); }
void ComDtrOff(Driver& d, int port, int& err) { ChangeModemControl(d, port, uart_bit::kMcrDtr, false, err); }
void ComRtsOn(Driver& d, int port, int& err) { ChangeModemControl(d, port, uart_bit::kMcrRts, true, err); }
void ComRtsOff(Driver& d, int port, int& err) { ChangeModemControl(d, port, uart_bit::kMcrRts, false, err); }

void ComCtsFlowOn(Driver& d, int port, int& err) { SetFlag(d, port, &PortBlock::cts_handshake, 1, err); }
void ComCtsFlowOff(Driver& d, int port, int& err) { SetFlag(d, port, &PortBlock::cts_handshake, 0, err); }
void ComHoldTx(Driver& d, int port, int& err) { SetFlag(d, port, &PortBlock::tx_held, 1, err); }
void ComReleaseTx(Driver& d, int port, int& err) { SetFlag(d, port, &PortBlock::tx_held, 0, err); }

// An XOFF noted earlier is forgotten, so the handshake starts with none recorded. The second flag
// is touched only if the first call found the port, so err keeps the first failure.
void ComXonXoffOn(Driver& d, int port, int& err) {
  SetFlag(d, port, &PortBlock::xon_xoff, 1, err);
  if (err == kOk) SetFlag(d, port, &PortBlock::xoff_received, 0, err);
}

void ComXonXoffOff(Driver& d, int port, int& err) {
  SetFlag(d, port, &PortBlock::xon_xoff, 0, err);
  if (err == kOk) SetFlag(d, port, &PortBlock::xoff_received, 0, err);
}

void ComSetXoffTimeout(Driver& d, int port, int ticks, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kBound, err);
  if (!slot) return;
  std::lock_guard<std::mutex> hold(slot->lock);
  slot->block.xoff_timeout = static_cast<uint16_t>(ticks);
}

void ComSetCharDelay(Driver& d, int port, int ticks, int& err) { SetCharDelay(d, port, ticks, ticks, err); }

void ComSetCharDelayTenths(Driver& d, int port, int tenths, int& err) {
  // Adding 50 before the division rounds to the nearest tick: 10 tenths give 1870 / 100 = 18, and
  // 3 tenths give 596 / 100 = 5. 140 tenths make 255 ticks, the most the stored byte holds.
  SetCharDelay(d, port, (tenths * 182 + 50) / 100, tenths, err);
}

void ComSuspend(Driver& d, int port, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kOpen, err);
  if (!slot) return;
  // A service pass runs under this lock too, so none can come between setting the flag and
  // flushing the output.
  std::lock_guard<std::mutex> hold(slot->lock);
  slot->block.suspended = 1;
  // Bytes the device already took count as sent, as a UART's shift register empties after the
  // driver stops: a batch kept back for gathering goes out now, not after the resume.
  slot->uart->GatherOutput(false);
  // Gathering is switched off first, so that the flush is not followed by more output being kept
  // back.
  slot->uart->Flush();
}

void ComResume(Driver& d, int port, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kOpen, err);
  if (!slot) return;
  slot->block.suspended = 0;
  // The next tick services the port; by then the thread watches its descriptor again.
  slot->block.restart_countdown = 1;
  // The wake comes after the countdown is set, so the woken thread finds it.
  WakeService(d);  // the tick may be resting: a countdown needs it
}

// Needs only a bound port, so it can also be asked while the port is not open.
void ComIsSuspended(Driver& d, int port, int& flag, int& err) {
  if (PortSlot* slot = CheckPort(d, port, PortNeed::kBound, err)) flag = slot->block.suspended;
}

void ComGetSettings(Driver& d, int port, int& baud_code, int& parity, int& stop_bits, int& data_bits,
                    int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kOpen, err);
  if (!slot) return;
  baud_code = slot->block.baud_code;
  parity = slot->block.parity;
  stop_bits = slot->block.stop_bits;
  data_bits = slot->block.data_bits;
}

void ComErrorCounts(Driver& d, int port, int& breaks, int& framing, int& parity, int& overrun, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kOpen, err);
  if (!slot) return;
  PortBlock& b = slot->block;
  // Each exchange reads and zeroes in one step, so an error counted at that moment lands in this
  // result or the next and is not lost. The four are taken one after another, not as a single
  // snapshot.
  breaks = b.break_count.exchange(0);
  framing = b.framing_count.exchange(0);
  parity = b.parity_count.exchange(0);
  overrun = b.overrun_count.exchange(0);
}
