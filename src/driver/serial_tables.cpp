/*
 * Keeps the table of port addresses and interrupt numbers, and computes the divisor and line
 * control byte from line settings. SerialInit layers the table: fixed defaults, then the PS/2
 * layout on matching models, then nonzero base addresses from the system, so later layers win. The
 * Com calls afterwards read or replace entries in that same table, held in the Driver.
 */
#include <array>

#include "driver/serial.h"
#include "driver/serial_internal.h"
#include "host/system.h"

namespace {

// A negative code is the rate in hundreds with its sign flipped: -384 means 38400.
constexpr std::array<int, 18> kBaudTable = {50,   75,   110,  134,  150,   300,   600,  1200, 1800,
                                            2000, 2400, 4800, 9600, 14400, 19200, -384, -576, -1152};

constexpr std::array<PortEntry, kPortCount> kDefaultPorts = {{
    {0x3F8, 4},
    {0x2F8, 3},
    {0x3E8, 4},
    {0x2E8, 3},
    {0x3F8, 4},
    {0x2F8, 4},
    {0x3E8, 4},
    {0x2E8, 4},
    {0x3F8, 4},
    {0x3F8, 4},
    {0x3F8, 4},
    {0x3F8, 4},
    {0x3F8, 4},
    {0x3F8, 4},
    {0x3F8, 4},
    {0x3F8, 4},
}};

// Model FAh or F8h, or FCh with submodel 04h, 05h or 09h.
bool IsPs2(std::pair<uint8_t, uint8_t> model) {
  auto [id, sub] = model;
  return id == 0xFA || id == 0xF8 || (id == 0xFC && (sub == 0x04 || sub == 0x05 || sub == 0x09));
}

void ApplyPs2(SerialState& s) {
  constexpr std::array<uint16_t, 6> kPs2Addresses = {0x3220, 0x3228, 0x4220, 0x4228, 0x5220, 0x5228};
  for (int i = 0; i < 6; ++i) s.port_table[2 + i].address = kPs2Addresses[i];
  // Starts at port 2, so port 1 keeps its own interrupt.
  for (int port = 2; port <= kPortCount; ++port) s.port_table[port - 1].irq = 3;
}

}  // namespace

bool BaudDivisor(int baud_code, uint16_t& divisor) {
  bool known = false;
  for (int code : kBaudTable) known = known || code == baud_code;
  // Leaves divisor untouched, and keeps a zero code from reaching the division below.
  if (!known) return false;
  if (baud_code < 0) {
    divisor = static_cast<uint16_t>(baud_code == -384 ? 3 : baud_code == -576 ? 2 : 1);
  } else {
    // The division truncates: 9600 gives 12, 134 gives 859.
    divisor = static_cast<uint16_t>(115200 / baud_code);
  }
  return true;
}

uint8_t LineControlValue(int parity, int stop_bits, int data_bits) {
  constexpr std::array<uint8_t, 5> kParityBits = {0x00, 0x08, 0x18, 0x28, 0x38};
  // Parity 0, 1 stop bit and 8 data bits give 0x03. Parity indexes the table unchecked, so callers
  // must pass 0 to 4.
  return static_cast<uint8_t>(kParityBits[parity] + (stop_bits - 1) * 4 + (data_bits - 5));
}

void SerialInit(Driver& d) {
  SerialState& s = d.serial;
  s.port_table = kDefaultPorts;
  if (auto model = d.system.SystemModel(); model && IsPs2(*model)) ApplyPs2(s);
  for (int i = 0; i < 4; ++i) {
    // A zero address keeps the entry already there; the interrupt number is never changed here.
    if (uint16_t address = d.system.ComBaseAddress(i)) s.port_table[i].address = address;
  }
  // Both slots start from the same block defaults (their member initialisers).
}

void ComUsePs2Ports(Driver& d) {
  DriverInit(d);
  ApplyPs2(d.serial);
}

void ComSetPortAddress(Driver& d, int port, int address, int irq, int& err) {
  int bind_err = 0;
  CheckPort(d, port, PortNeed::kBound, bind_err);  // binds when it can; the outcome does not count
  if (port < 1 || port > kPortCount) {
    err = ComErrBadPort;
    return;
  }
  // As unsigned, -1 becomes 65535, so one upper bound rejects it too.
  if (static_cast<uint16_t>(irq) > 15) {
    err = ComErrBadIrq;
    return;
  }
  d.serial.port_table[port - 1] = {static_cast<uint16_t>(address), static_cast<uint16_t>(irq)};
  err = kOk;
}

void ComGetPortAddress(Driver& d, int port, int& address, int& irq, int& err) {
  DriverInit(d);
  // On a bad port, address and irq keep the caller's values.
  if (port < 1 || port > kPortCount) {
    err = ComErrBadPort;
    return;
  }
  address = d.serial.port_table[port - 1].address;
  irq = d.serial.port_table[port - 1].irq;
  err = kOk;
}
