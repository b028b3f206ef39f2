/*
 * Ties port numbers to the two service slots. CheckPort binds a port on first use, and the binding
 * lasts until ComRelease or the clean-up, so closing a port keeps its slot taken. The last two
 * functions just forward to the UART set.
 */
#include "driver/serial.h"
#include "driver/serial_internal.h"
#include "link/uart.h"

namespace {

PortSlot* Bind(Driver& d, int port, int& err) {
  SerialState& s = d.serial;
  // The table holds slot index + 1: port 5 in slot 1 is stored as 2 and yields slots[1].
  if (int bound = s.binding[port]) return &s.slots[bound - 1];
  for (int i = 0; i < kSlotCount; ++i) {
    PortSlot& slot = s.slots[i];
    if (slot.port != 0) continue;
    Uart* uart = d.uarts.Find(port, s.port_table[port - 1].address);
    if (!uart || (uart->Read(uart_reg::kLineStatus) & uart_bit::kLsrNoUart)) {
      err = ComErrNoUart;
      return nullptr;
    }
    std::lock_guard<std::mutex> hold(slot.lock);
    slot.port = port;
    slot.uart = uart;
    slot.uart_address = s.port_table[port - 1].address;
    s.binding[port] = i + 1;
    return &slot;
  }
  err = ComErrNoSlot;
  return nullptr;
}

}  // namespace

PortSlot* CheckPort(Driver& d, int port, PortNeed need, int& err) {
  DriverInit(d);
  if (port < 1 || port > kPortCount) {
    err = ComErrBadPort;
    return nullptr;
  }
  PortSlot* slot = Bind(d, port, err);
  if (!slot) return nullptr;
  if (need == PortNeed::kOpen && !slot->block.open.load()) {
    err = ComErrNotOpen;
    return nullptr;
  }
  // ComOpen fills the registers and ComClose leaves them, so a closed port still passes here.
  if (need == PortNeed::kOpenedOnce && !slot->block.RegistersKnown()) {
    err = ComErrNoModemControl;
    return nullptr;
  }
  err = kOk;
  return slot;
}

// An unbound port is bound first, so this can fail with ComErrNoSlot.
void ComRelease(Driver& d, int port, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kBound, err);
  if (!slot) return;
  if (slot->block.open.load()) {
    err = ComErrStillOpen;
    return;
  }
  // Waits out a running service pass, which uses slot->uart under this lock.
  std::lock_guard<std::mutex> hold(slot->lock);
  d.serial.binding[port] = 0;
  slot->port = 0;
  slot->uart = nullptr;
  // The next port bound here has never been opened: its registers are not known.
  slot->block.registers = {};
  err = kOk;
}

bool ComUseLink(Driver& d, int port, const std::string& link_name) {
  return d.uarts.UseLink(port, link_name);
}

bool ComEndUtf8Probe(Driver& d, int port, bool utf8, int answers_owed) {
  return d.uarts.EndUtf8Probe(port, utf8, answers_owed);
}
