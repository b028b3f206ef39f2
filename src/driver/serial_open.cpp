#include "driver/serial.h"
#include "driver/serial_internal.h"
#include "link/serial_poller.h"
#include "link/uart.h"

namespace {

constexpr uint8_t kModemLinesOn = uart_bit::kMcrDtr | uart_bit::kMcrRts | uart_bit::kMcrOut2;
// While DLAB is set, the first two registers hold the rate divisor.
constexpr int kDivisorLow = uart_reg::kData, kDivisorHigh = uart_reg::kInterruptEnable;
constexpr int kDrainTicks = 18;
// The drain stops when the UART reports nothing pending; this bounds it for a line that never
// goes quiet while the open holds the slot (the tick cannot count the drain ticks meanwhile).
constexpr int kDrainReads = 8192;

struct Format {
  uint16_t divisor = 0;
  uint8_t line_control = 0;
};

// Baud code, parity, stop bits, data bits, checked in that order: the first bad one is the error.
bool CheckFormat(int baud_code, int parity, int stop_bits, int data_bits, Format& f, int& err) {
  if (!BaudDivisor(baud_code, f.divisor)) {
    err = ComErrBadBaud;
  } else if (static_cast<uint16_t>(parity) > 4) {
    err = ComErrBadParity;
  } else if (stop_bits < 1 || stop_bits > 2) {
    err = ComErrBadStopBits;
  } else if (data_bits < 5 || data_bits > 8) {
    err = ComErrBadDataBits;
  } else {
    f.line_control = LineControlValue(parity, stop_bits, data_bits);
    return true;
  }
  return false;
}

void Remember(PortBlock& b, int baud_code, int parity, int stop_bits, int data_bits) {
  b.baud_code = static_cast<int16_t>(baud_code);
  b.parity = static_cast<uint8_t>(parity);
  b.stop_bits = static_cast<uint8_t>(stop_bits);
  b.data_bits = static_cast<uint8_t>(data_bits);
}

void SaveUart(PortBlock& b, Uart& u) {
  b.saved_mcr = u.Read(uart_reg::kModemControl);
  b.saved_ier = u.Read(uart_reg::kInterruptEnable);
  b.saved_lcr = u.Read(uart_reg::kLineControl);
  u.Write(uart_reg::kLineControl, static_cast<uint8_t>(b.saved_lcr | uart_bit::kLcrDlab));
  b.saved_divisor_low = u.Read(kDivisorLow);
  b.saved_divisor_high = u.Read(kDivisorHigh);
  u.Save();
}

void Program(Uart& u, const Format& f) {
  u.Write(uart_reg::kLineControl, static_cast<uint8_t>(f.line_control | uart_bit::kLcrDlab));
  u.Write(kDivisorLow, static_cast<uint8_t>(f.divisor & 0xFF));
  u.Write(kDivisorHigh, static_cast<uint8_t>(f.divisor >> 8));
  u.Write(uart_reg::kLineControl, f.line_control);
}

// Whatever the UART holds from before the open is read and thrown away.
void Drain(PortBlock& b, Uart& u) {
  b.drain_ticks = 0;
  for (int i = 0; i < kDrainReads && b.drain_ticks <= kDrainTicks; ++i) {
    b.last_lsr = u.Read(uart_reg::kLineStatus);
    b.last_msr = u.Read(uart_reg::kModemStatus);
    u.Read(uart_reg::kData);
    if (u.Read(uart_reg::kInterruptId) & uart_bit::kIirNone) break;
  }
}

// The table address may have moved since the port was bound (ComSetPortAddress binds first, then
// changes the entry): the UART at the new address is the one to open.
bool FollowAddress(Driver& d, PortSlot& slot, int port, int& err) {
  if (slot.block.address == slot.uart_address) return true;
  Uart* uart = d.uarts.Find(port, slot.block.address);
  if (!uart || (uart->Read(uart_reg::kLineStatus) & uart_bit::kLsrNoUart)) {
    err = ComErrNoUart;
    return false;
  }
  if (slot.block.open) RestoreUart(slot);  // the old UART is left as it was found
  slot.uart = uart;
  slot.uart_address = slot.block.address;
  return true;
}

void ResetForOpen(PortBlock& b) {
  b.open = 1;
  b.suspended = 0;
  b.sent_count = 0;
  b.break_count = b.framing_count = b.parity_count = b.overrun_count = 0;
  b.break_timer = 0;
  b.char_delay = 0;
  b.char_delay_setting = 0;
  b.pacing_countdown = 0;
  EmptyRings(b);
}

}  // namespace

void EmptyRings(PortBlock& b) {
  b.tx_read = b.tx_write = b.tx_start;
  b.rx_read = b.rx_write = b.rx_start;
  b.tx_count = 0;
  b.rx_count = 0;
}

void RestoreUart(PortSlot& slot) {
  PortBlock& b = slot.block;
  Uart& u = *slot.uart;
  uint8_t lcr = u.Read(uart_reg::kLineControl);
  u.Write(uart_reg::kLineControl, static_cast<uint8_t>(lcr | uart_bit::kLcrDlab));
  u.Write(kDivisorLow, b.saved_divisor_low);
  u.Write(kDivisorHigh, b.saved_divisor_high);
  u.Write(uart_reg::kLineControl, static_cast<uint8_t>(lcr & ~uart_bit::kLcrDlab));
  u.Write(uart_reg::kInterruptEnable, b.saved_ier);
  u.Write(uart_reg::kLineControl, b.saved_lcr);
  u.Write(uart_reg::kModemControl, b.saved_mcr);
  u.Restore();
  b.open = 0;
}

void ComOpen(Driver& d, int port, int baud_code, int parity, int stop_bits, int data_bits, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kBound, err);
  if (!slot) return;
  std::lock_guard<std::mutex> hold(slot->lock);
  PortBlock& b = slot->block;
  const PortEntry& entry = d.serial.port_table[port - 1];
  b.irq = entry.irq;
  b.address = entry.address;
  Format format;
  if (!CheckFormat(baud_code, parity, stop_bits, data_bits, format, err)) return;
  if (!FollowAddress(d, *slot, port, err)) return;
  Remember(b, baud_code, parity, stop_bits, data_bits);
  for (int i = 0; i < 7; ++i) b.registers[i] = static_cast<uint16_t>(b.address + i);
  Uart& u = *slot->uart;
  // Opened again while open: the state found at the first open stays the one to put back.
  if (!b.open) SaveUart(b, u);
  Program(u, format);
  slot->ever_opened = true;
  AttachToLine(d.serial, SlotIndex(d, *slot), b.irq);
  StartService(d);  // the thread waits for this slot's lock before it looks at the port
  u.Write(uart_reg::kInterruptEnable, uart_bit::kIerAll);
  u.Write(uart_reg::kModemControl, kModemLinesOn);
  Drain(b, u);
  ResetForOpen(b);
  err = kOk;
}

void ComReconfigure(Driver& d, int port, int baud_code, int parity, int stop_bits, int data_bits, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kOpen, err);
  if (!slot) return;
  Format format;
  if (!CheckFormat(baud_code, parity, stop_bits, data_bits, format, err)) return;
  std::lock_guard<std::mutex> hold(slot->lock);
  Remember(slot->block, baud_code, parity, stop_bits, data_bits);
  Program(*slot->uart, format);
  err = kOk;
}

void ComClose(Driver& d, int port, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kOpen, err);
  if (!slot) return;
  std::lock_guard<std::mutex> hold(slot->lock);
  // Texts the service thread was still gathering go to the device first, as far as it has room
  // (gathering lets it hold a ring more), to leave under the settings they were sent with before
  // its drain at the restore; nothing else is waited for.
  if (d.serial.poller) ServiceSlot(*slot, true);
  RestoreUart(*slot);
  DetachFromLine(d.serial, SlotIndex(d, *slot));
  err = kOk;
}

void SerialCleanUp(Driver& d) {
  SerialState& s = d.serial;
  if (s.cleaned_up) return;
  s.cleaned_up = true;
  if (s.poller) s.poller->Stop();
  s.poller.reset();
  for (PortSlot& slot : s.slots) {
    std::lock_guard<std::mutex> hold(slot.lock);
    if (slot.ever_opened && slot.uart) RestoreUart(slot);
    slot.port = 0;
    slot.uart = nullptr;
    slot.ever_opened = false;
    slot.block.registers = {};
    slot.block.address = slot.block.irq = 0;
  }
  s.binding = {};
  ClearLines(s);
  s.hooks_installed = false;
}
