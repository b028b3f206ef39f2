/*
 * Opens, closes, reconfigures and rebinds ports of the serial driver against simulated UARTs, then
 * checks what is left in the UART registers. An open looks the port up in an address table, binds
 * it to a slot, saves the registers it finds and programs new ones; a close or the end of the
 * driver puts the saved ones back. The later tests cover that table, how it changes, and the lists
 * that join open slots to an interrupt line. Calls report through a trailing err argument, which
 * starts at 99 so that a call that never sets it cannot pass for success.
 */
#include "driver/serial_fixture.h"

#include <algorithm>
#include <array>
#include <vector>

#include "driver/serial_internal.h"

namespace {

// One set of arguments to ComOpen and its expected result. The divisor is 115200 divided by the
// rate with the fraction dropped, so 110 baud gives 1047 and 134 gives 859. The line control value
// joins data bits, stop bits and parity: 7 bits (02h) with even parity (18h) make 1Ah.
struct FormatCase {
  const char* name;
  int baud, parity, stop_bits, data_bits;
  int err;
  uint16_t divisor;
  uint8_t line_control;
};

TEST_F(SerialTest, OpenProgramsDivisorAndLineControl) {
  // Rates above 32767 do not fit a 16-bit integer, so they are passed as negative hundreds: -384
  // is 38400. The wrapped value 38400 - 65536 = -27136 is refused. So is 28800, although it would
  // divide evenly into 4, because rates are looked up and not computed freely.
  const FormatCase cases[] = {
      {"2400 8N1", 2400, 0, 1, 8, 0, 48, 0x03},
      {"2400 7E1", 2400, 2, 1, 7, 0, 48, 0x1A},
      {"38400", -384, 0, 1, 8, 0, 3, 0x03},
      {"57600", -576, 0, 1, 8, 0, 2, 0x03},
      {"115200", -1152, 0, 1, 8, 0, 1, 0x03},
      {"110 odd 2 stop 5 bits", 110, 1, 2, 5, 0, 1047, 0x0C},
      {"134 mark", 134, 3, 1, 8, 0, 859, 0x2B},
      {"1800 space", 1800, 4, 1, 6, 0, 64, 0x39},
      {"2000", 2000, 0, 1, 8, 0, 57, 0x03},
      {"14400", 14400, 0, 1, 8, 0, 8, 0x03},
      {"50", 50, 0, 1, 8, 0, 2304, 0x03},
      {"28800 not in table", 28800, 0, 1, 8, ComErrBadBaud, 0, 0},
      {"baud 0", 0, 0, 1, 8, ComErrBadBaud, 0, 0},
      {"38400 written out", 38400 - 65536, 0, 1, 8, ComErrBadBaud, 0, 0},
      {"parity 5", 2400, 5, 1, 8, ComErrBadParity, 0, 0},
      {"parity -1", 2400, -1, 1, 8, ComErrBadParity, 0, 0},
      {"stop bits 3", 2400, 0, 3, 8, ComErrBadStopBits, 0, 0},
      {"stop bits 0", 2400, 0, 0, 8, ComErrBadStopBits, 0, 0},
      {"data bits 4", 2400, 0, 1, 4, ComErrBadDataBits, 0, 0},
      {"data bits 9", 2400, 0, 1, 9, ComErrBadDataBits, 0, 0},
      {"baud checked before parity", 28800, 9, 9, 9, ComErrBadBaud, 0, 0},
  };
  // A new bus and driver for each case keep an earlier open, and the registers it saved, from
  // affecting the next one.
  for (const FormatCase& c : cases) {
    FakeHost host;
    SimUartBus uarts;
    SimUart& uart = uarts.Add(1, 0x3F8);
    // The starting divisor 0Ch and line control 07h match no accepted case, so those checks pass
    // only if the open really wrote the registers.
    uart.SetRegisters(0x0C, 0x00, 0x07, 0x01);
    Driver d{host.video, host.system, uarts, nullptr};
    d.background_service = false;
    int err = 99;
    ComOpen(d, 1, c.baud, c.parity, c.stop_bits, c.data_bits, err);
    EXPECT_EQ(err, c.err) << c.name;
    if (c.err == 0) {
      EXPECT_EQ(uart.Divisor(), c.divisor) << c.name;
      EXPECT_EQ(uart.LineControl(), c.line_control) << c.name;
      EXPECT_EQ(uart.InterruptEnable(), 0x0F) << c.name;
      EXPECT_EQ(uart.ModemControl(), 0x0B) << c.name;
    } else {
      // A refused open leaves the UART as it was.
      EXPECT_EQ(uart.Divisor(), 0x0C) << c.name;
      EXPECT_EQ(uart.LineControl(), 0x07) << c.name;
      EXPECT_EQ(uart.ModemControl(), 0x01) << c.name;
      // The registers alone cannot show whether the port was marked open; asking for its receive
      // count does.
      int count = 0;
      ComRxCount(d, 1, count, err);
      EXPECT_EQ(err, ComErrNotOpen) << c.name;
    }
  }
}

// The values set here differ from what an open at 115200 programs, so each check after the close
// shows a register that was really put back.
TEST_F(SerialTest, CloseRestoresTheRegistersFoundAtOpen) {
  com1.SetRegisters(0x0030, 0x05, 0x1B, 0x09);
  Open(1, -1152);
  ASSERT_EQ(com1.Divisor(), 1);
  ASSERT_EQ(Send(std::string(100, 'x')), 0);
  com1.SetCts(false);  // bytes stay queued: close must not wait for them
  int err = 99;
  ComCtsFlowOn(driver, 1, err);
  ASSERT_EQ(Send("more"), 0);
  ComClose(driver, 1, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(com1.Divisor(), 0x0030);
  EXPECT_EQ(com1.InterruptEnable(), 0x05);
  EXPECT_EQ(com1.LineControl(), 0x1B);
  EXPECT_EQ(com1.ModemControl(), 0x09);
  // The -1 is a marker that no successful count could produce, so finding it again proves that the
  // refused call wrote nothing.
  int count = -1;
  ComRxCount(driver, 1, count, err);
  EXPECT_EQ(err, ComErrNotOpen);
  EXPECT_EQ(count, -1) << "a refused operation leaves its outputs alone";
  ComClose(driver, 1, err);
  EXPECT_EQ(err, ComErrNotOpen);
  // Still bound and known: the modem lines can be changed after close.
  ComDtrOff(driver, 1, err);
  EXPECT_EQ(err, 0);
  // The restored 09h loses only bit 0, DTR, and leaves 08h.
  EXPECT_EQ(com1.ModemControl(), 0x08);
}

// Registers are saved at the first open only. If the second open saved them again, the close would
// restore 48, the divisor for 2400 baud, instead of the 60h found at the start.
TEST_F(SerialTest, SecondOpenKeepsTheStateFoundFirst) {
  com1.SetRegisters(0x0060, 0x00, 0x03, 0x03);
  Open(1, 2400);
  Open(1, 9600);
  EXPECT_EQ(com1.Divisor(), 12);
  int err = 99;
  ComClose(driver, 1, err);
  EXPECT_EQ(com1.Divisor(), 0x0060);
  EXPECT_EQ(com1.ModemControl(), 0x03);
}

TEST_F(SerialTest, EndOfProgramRestoresWithoutClose) {
  com1.SetRegisters(0x0018, 0x00, 0x03, 0x01);
  {
    Driver d{fake.video, fake.system, bus, nullptr};
    d.background_service = false;
    int err = 99;
    ComOpen(d, 1, 2400, 0, 1, 8, err);
    ASSERT_EQ(err, 0);
    ComSend(d, 1, "bye", err);
  }
  EXPECT_EQ(com1.Divisor(), 0x0018);
  EXPECT_EQ(com1.InterruptEnable(), 0x00);
  EXPECT_EQ(com1.LineControl(), 0x03);
  EXPECT_EQ(com1.ModemControl(), 0x01);
}

// Valid ports run from 1 to 16, and a port needs both a UART and a free slot. The failed opens of
// port 3 must not use up a slot, or ports 1 and 2 could not both be bound afterwards.
TEST_F(SerialTest, BindingNeedsASlotAndAUart) {
  int err = 99;
  ComOpen(driver, 0, 2400, 0, 1, 8, err);
  EXPECT_EQ(err, ComErrBadPort);
  ComOpen(driver, 17, 2400, 0, 1, 8, err);
  EXPECT_EQ(err, ComErrBadPort);
  ComOpen(driver, 3, 2400, 0, 1, 8, err);  // 3E8h: nothing there
  EXPECT_EQ(err, ComErrNoUart);
  bus.Add(3, 0x3E8).SetMissing(true);  // a UART that reads FFh
  ComOpen(driver, 3, 2400, 0, 1, 8, err);
  EXPECT_EQ(err, ComErrNoUart);
  Open(1);
  int dcd = 0, x = 0;
  ComCtsFlowOn(driver, 2, err);  // binds port 2 without opening it
  ASSERT_EQ(err, 0);
  // Port 4 gets a working UART first, so that the refusal can only come from the lack of a slot.
  bus.Add(4, 0x2E8);
  ComOpen(driver, 4, 2400, 0, 1, 8, err);
  EXPECT_EQ(err, ComErrNoSlot);
  ComModemStatus(driver, 4, dcd, x, x, x, x, x, x, x, err);
  EXPECT_EQ(err, ComErrNoSlot);
  // Releasing the unopened port frees its slot; an open one cannot be released.
  ComRelease(driver, 1, err);
  EXPECT_EQ(err, ComErrStillOpen);
  ComRelease(driver, 2, err);
  EXPECT_EQ(err, 0);
  // Succeeds only because releasing port 2 gave its slot back.
  Open(4);
}

// Bits 0 and 1 of the modem control register are DTR and RTS. Switching both off takes the 0Bh set
// by the open to 08h, so bit 3 must survive these calls.
TEST_F(SerialTest, ModemControlNeedsAPortOpenedOnce) {
  int err = 99;
  ComDtrOff(driver, 1, err);
  EXPECT_EQ(err, ComErrNoModemControl);
  ComRtsOn(driver, 1, err);
  EXPECT_EQ(err, ComErrNoModemControl);
  Open(1);
  ComDtrOff(driver, 1, err);
  EXPECT_EQ(err, 0);
  ComRtsOff(driver, 1, err);
  EXPECT_EQ(com1.ModemControl(), 0x08);
  ComDtrOn(driver, 1, err);
  ComRtsOn(driver, 1, err);
  EXPECT_EQ(com1.ModemControl(), 0x0B);
}

TEST_F(SerialTest, ReconfigureNeedsAnOpenPort) {
  int err = 99;
  ComReconfigure(driver, 1, 9600, 0, 1, 8, err);
  EXPECT_EQ(err, ComErrNotOpen);
  Open(1, 2400);
  ComReconfigure(driver, 1, 9600, 2, 1, 7, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(com1.Divisor(), 12);
  EXPECT_EQ(com1.LineControl(), 0x1A);
  // A refused change must leave the stored settings whole: the query below still reports 9600
  // baud, even parity, one stop bit and 7 data bits.
  ComReconfigure(driver, 1, 28800, 0, 1, 8, err);
  EXPECT_EQ(err, ComErrBadBaud);
  int baud = 0, parity = 0, stop = 0, data = 0;
  ComGetSettings(driver, 1, baud, parity, stop, data, err);
  EXPECT_EQ(baud, 9600);
  EXPECT_EQ(parity, 2);
  EXPECT_EQ(stop, 1);
  EXPECT_EQ(data, 7);
}

struct TableEntry {
  int port, address, irq;
};

// The outputs are reset for each entry, so a value left by the previous port cannot satisfy the
// next check. The what text tells apart the tables that one test checks in turn.
void ExpectTable(Driver& d, const std::vector<TableEntry>& entries, const char* what) {
  for (const TableEntry& e : entries) {
    int address = -1, irq = -1, err = 99;
    ComGetPortAddress(d, e.port, address, irq, err);
    EXPECT_EQ(err, 0) << what << " port " << e.port;
    EXPECT_EQ(address, e.address) << what << " port " << e.port;
    EXPECT_EQ(irq, e.irq) << what << " port " << e.port;
  }
}

TEST(SerialPortTable, DefaultsBiosAddressesAndPs2) {
  FakeHost host;
  SimUartBus uarts;
  // The array counts from zero, so index 1 is COM2. Port 6 has the usual COM2 address as its own
  // default and must not follow this change.
  host.system.com[1] = 0x02E8;  // the BIOS found COM2 elsewhere
  Driver d{host.video, host.system, uarts, nullptr};
  ExpectTable(d,
              {{1, 0x3F8, 4},
               {2, 0x2E8, 3},
               {3, 0x3E8, 4},
               {4, 0x2E8, 3},
               {5, 0x3F8, 4},
               {6, 0x2F8, 4},
               {7, 0x3E8, 4},
               {8, 0x2E8, 4},
               {9, 0x3F8, 4},
               {16, 0x3F8, 4}},
              "defaults");
  // Ports 3 to 8 get new addresses, while port 2 keeps the one from the BIOS. Ports 9 and 16 keep
  // 3F8h but move from IRQ 4 to IRQ 3.
  ComUsePs2Ports(d);
  ExpectTable(d,
              {{1, 0x3F8, 4},
               {2, 0x2E8, 3},
               {3, 0x3220, 3},
               {4, 0x3228, 3},
               {5, 0x4220, 3},
               {6, 0x4228, 3},
               {7, 0x5220, 3},
               {8, 0x5228, 3},
               {9, 0x3F8, 3},
               {16, 0x3F8, 3}},
              "PS/2");
  int address = 0, irq = 0, err = 99;
  ComGetPortAddress(d, 17, address, irq, err);
  EXPECT_EQ(err, ComErrBadPort);
}

TEST(SerialPortTable, Ps2MachineFoundAtInitialisation) {
  // The first byte alone does not decide: FCh counts as a PS/2 with 4, 5 or 9 as the second byte,
  // but not with 1. Port 3 shows the outcome, since its address differs between the two tables.
  const std::pair<uint8_t, uint8_t> ps2[] = {{0xFA, 0}, {0xF8, 1}, {0xFC, 4}, {0xFC, 5}, {0xFC, 9}};
  const std::pair<uint8_t, uint8_t> other[] = {{0xFC, 1}, {0xFE, 0}};
  for (auto model : ps2) {
    FakeHost host;
    SimUartBus uarts;
    host.system.model = model;
    Driver d{host.video, host.system, uarts, nullptr};
    ExpectTable(d, {{3, 0x3220, 3}, {2, 0x2F8, 3}}, "PS/2 model");
  }
  for (auto model : other) {
    FakeHost host;
    SimUartBus uarts;
    host.system.model = model;
    Driver d{host.video, host.system, uarts, nullptr};
    ExpectTable(d, {{3, 0x3E8, 4}}, "not a PS/2");
  }
}

TEST_F(SerialTest, SetPortAddressMovesThePort) {
  int err = 99;
  ComSetPortAddress(driver, 5, 0x2F8, 16, err);
  EXPECT_EQ(err, ComErrBadIrq);
  ComSetPortAddress(driver, 5, 0x2F8, -1, err);  // FFFFh as unsigned
  EXPECT_EQ(err, ComErrBadIrq);
  ComSetPortAddress(driver, 0, 0x2F8, 5, err);
  EXPECT_EQ(err, ComErrBadPort);
  ComSetPortAddress(driver, 3, 0x2F8, 5, err);  // no UART at 3E8h: the table changes anyway
  EXPECT_EQ(err, 0);
  ExpectTable(driver, {{3, 0x2F8, 5}}, "after set");
  // The open reads the changed table, so it finds COM2's UART although nothing answers at port 3's
  // default address. The divisor 48 stands for 2400 baud.
  Open(3);
  EXPECT_EQ(com2.Divisor(), 48) << "port 3 now drives the UART at 2F8h";
}

}  // namespace

namespace {

// ComSetPortAddress binds the port where it was; the open must still use the new address.
TEST_F(SerialTest, OpenFollowsAnAddressChangedAfterBinding) {
  // Port 1 now has a UART at both the old and the new address, so whichever one gets programmed
  // tells which address the open used.
  SimUart& moved = bus.Add(1, 0x2E8);
  com1.SetRegisters(0x0C, 0, 0x03, 0x01);
  int err = 99;
  ComSetPortAddress(driver, 1, 0x2E8, 5, err);
  ASSERT_EQ(err, 0);
  Open(1, 2400);
  EXPECT_EQ(moved.Divisor(), 48);
  EXPECT_EQ(com1.Divisor(), 0x0C) << "the UART at the old address is untouched";
  // Register 3 is line control, which must be written to reach the divisor. No writes there means
  // that the old UART was not even touched and then restored.
  EXPECT_EQ(com1.WriteCount(3), 0);
  ASSERT_EQ(Send("hi"), 0);
  EXPECT_EQ(moved.PeerReceived(), "hi");
  // The port is still open at 2E8h here. Opening it again must look the address up afresh and
  // fail, not carry on with the UART it already had.
  ComSetPortAddress(driver, 1, 0x3E8, 4, err);  // nothing there
  ComOpen(driver, 1, 2400, 0, 1, 8, err);
  EXPECT_EQ(err, ComErrNoUart);
}

}  // namespace

namespace {

// The ports whose slots are on one interrupt line, in the order the list keeps them.
std::vector<int> PortsOn(Driver& d, int line) {
  // Only the first count entries of a line's list are in use, and each is a slot index that still
  // has to be turned into a port number.
  const SerialState::InterruptLine& l = d.serial.lines[static_cast<size_t>(line)];
  std::vector<int> ports;
  ports.reserve(static_cast<size_t>(l.count));
  for (int i = 0; i < l.count; ++i) ports.push_back(d.serial.slots[static_cast<size_t>(l.slots[i])].port);
  return ports;
}

// The ports an interrupt of the given port services.
std::vector<int> ServicedBy(Driver& d, int port) {
  std::array<bool, kSlotCount> due{};
  // The binding is one higher than the slot index, hence the subtraction. The port has to be bound
  // before this is called.
  SlotsOnLineOf(d.serial, d.serial.binding[static_cast<size_t>(port)] - 1, due);
  std::vector<int> ports;
  for (int i = 0; i < kSlotCount; ++i) {
    if (due[static_cast<size_t>(i)]) ports.push_back(d.serial.slots[static_cast<size_t>(i)].port);
  }
  // Slot order depends on which port was bound first, so sorting lets the tests compare against a
  // fixed list.
  std::sort(ports.begin(), ports.end());
  return ports;
}

// Opening puts a port's slot on its interrupt line's list and closing takes it off, the later
// entries moving up; an interrupt services every slot on the line; the end empties every list.
TEST_F(SerialTest, OpenPortsShareTheirInterruptLine) {
  int err = 99;
  ComSetPortAddress(driver, 2, 0x2F8, 4, err);  // COM2 moved onto COM1's line
  ASSERT_EQ(err, 0);
  Open(1);
  Open(2);
  EXPECT_EQ(PortsOn(driver, 4), (std::vector<int>{1, 2}));
  EXPECT_EQ(ServicedBy(driver, 1), (std::vector<int>{1, 2})) << "a shared line's handler services both";
  ComClose(driver, 1, err);
  EXPECT_EQ(PortsOn(driver, 4), (std::vector<int>{2}));
  EXPECT_EQ(ServicedBy(driver, 2), (std::vector<int>{2}));

  ComSetPortAddress(driver, 1, 0x3F8, 5, err);
  Open(1);
  ComSetPortAddress(driver, 2, 0x2F8, 3, err);
  Open(2);  // opened again on another line: it leaves the old list
  EXPECT_EQ(PortsOn(driver, 5), (std::vector<int>{1}));
  EXPECT_EQ(PortsOn(driver, 3), (std::vector<int>{2}));
  EXPECT_TRUE(PortsOn(driver, 4).empty());
  EXPECT_EQ(ServicedBy(driver, 1), (std::vector<int>{1})) << "separate lines: one port only";

  SerialCleanUp(driver);
  for (int line = 0; line < kInterruptLines; ++line) EXPECT_TRUE(PortsOn(driver, line).empty()) << line;
}

}  // namespace
