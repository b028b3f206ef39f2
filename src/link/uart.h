#pragma once
#include <cstdint>
#include <string>

// The 8250/16450 register set, named once: register numbers are offsets from the base address.
namespace uart_reg {
constexpr int kData = 0;             // received / transmitted byte; divisor low while DLAB is set
constexpr int kInterruptEnable = 1;  // divisor high while DLAB is set
constexpr int kInterruptId = 2;
constexpr int kLineControl = 3;
constexpr int kModemControl = 4;
constexpr int kLineStatus = 5;
constexpr int kModemStatus = 6;
constexpr int kScratch = 7;
}  // namespace uart_reg

namespace uart_bit {
// Interrupt enable.
constexpr uint8_t kIerReceived = 0x01, kIerTransmitEmpty = 0x02, kIerLineStatus = 0x04,
                  kIerModemStatus = 0x08;
constexpr uint8_t kIerAll = 0x0F;
// Interrupt identification: bit 0 set means no interrupt is pending.
constexpr uint8_t kIirNone = 0x01, kIirModemStatus = 0x00, kIirTransmitEmpty = 0x02, kIirReceived = 0x04;
// Line control.
constexpr uint8_t kLcrDlab = 0x80;
// Modem control.
constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut2 = 0x08;
// Line status. All bits set is what an empty I/O address reads: no UART there.
constexpr uint8_t kLsrDataReady = 0x01, kLsrOverrun = 0x02, kLsrParity = 0x04, kLsrFraming = 0x08,
                  kLsrBreak = 0x10, kLsrThrEmpty = 0x20, kLsrTransmitterEmpty = 0x40, kLsrNoUart = 0x80;
constexpr uint8_t kLsrErrors = kLsrOverrun | kLsrParity | kLsrFraming | kLsrBreak;
// Modem status: the lines, and in the low bits what changed since the last read.
constexpr uint8_t kMsrDeltaCts = 0x01, kMsrDeltaDsr = 0x02, kMsrRingEnded = 0x04, kMsrDeltaDcd = 0x08;
constexpr uint8_t kMsrCts = 0x10, kMsrDsr = 0x20, kMsrRi = 0x40, kMsrDcd = 0x80;
}  // namespace uart_bit

// The register set of one serial port, as the driver programs it.
//
// How the driver's service pass uses it, which every implementation must keep:
// - A pass reads modem status, then line status, moves at most one byte each way through the
//   data register (or a burst, below), and reads the interrupt identification; it ends when that
//   reports no interrupt (kIirNone) or after a bounded number of loops, then calls Flush().
//   An implementation that batches I/O does its system calls in the first status read and in
//   Flush, so a pass costs a few calls, not one per byte.
// - kIirNone must come once nothing is left to do, or the pass runs to its bound every time.
// - Line status with kLsrNoUart set at ComOpen means no UART: the open fails with -9.
// - Modem status without kMsrDcd is a lost carrier: the door ends the call as on a hang-up.
class Uart {
 public:
  virtual ~Uart() = default;
  virtual uint8_t Read(int reg) = 0;
  virtual void Write(int reg, uint8_t value) = 0;
  // Descriptor the service thread can poll for input or hang-up, or -1 (simulated UARTs).
  virtual int PollFd() const { return -1; }
  // Descriptor to poll for room to write, where it differs from PollFd (standard output).
  virtual int PollOutputFd() const { return PollFd(); }
  // True when the service must look at the port on the tick to notice a change (a real line's
  // modem lines); false when its descriptor turning ready says everything.
  virtual bool NeedsTick() const { return true; }
  // True once the other side is known to be gone (a device the driver cannot see hang up says no).
  virtual bool HungUp() const { return false; }
  // True while bytes the driver counts as sent are still held here (batched, not yet written).
  virtual bool HoldsSent() const { return false; }
  // Pushes out bytes the implementation batched (called at the end of each service pass).
  virtual void Flush() {}
  // True when received bytes the driver leaves unread wait safely in the device (a tty's kernel
  // buffer) instead of being lost, so a full receive ring need not drop them.
  virtual bool HoldsInput() const { return false; }
  // True while batched bytes wait for the descriptor to take them (the service polls for output).
  virtual bool WantsOutput() const { return false; }
  // What the service thread's wait saw on PollFd() just before a pass: readable includes hang-up.
  virtual void PollReady(bool /*readable*/, bool /*writable*/) {}
  // ComOpen: remember the device settings found beyond the registers. ComClose: put them back.
  // Bulk forms for a device with a deep buffer (a tty): take up to count bytes to send, or give up
  // to max received bytes, as far as the device has room or bytes now; return how many. The 8250
  // has neither (0), so the driver moves one byte per step through the data register.
  virtual int WriteBurst(const uint8_t*, int) { return 0; }
  virtual int ReadBurst(uint8_t*, int) { return 0; }
  // While on, Flush keeps batched bytes back until they make one large write: the sender is
  // streaming and more follows at once. Off, the next Flush writes them all.
  virtual void GatherOutput(bool) {}
  virtual void Save() {}
  virtual void Restore() {}
};

// Finds the UART that answers for a port number at an I/O address; nullptr when none does.
// The driver owns nothing it gets from here: the bus keeps the UARTs alive.
class UartBus {
 public:
  virtual ~UartBus() = default;
  virtual Uart* Find(int port, uint16_t address) = 0;
  // Names the caller's link for a port ahead of anything the bus would find itself (standard
  // I/O, an inherited socket); false when this bus has no such links.
  virtual bool UseLink(int /*port*/, const std::string& /*link_name*/) { return false; }
  // The door's UTF-8 question on a port opened with ",utf8probe" in its link name is settled:
  // the UTF-8 layer on when utf8, and this many late answers taken out of the caller's bytes
  // when they come. False when the port has no such layer.
  virtual bool EndUtf8Probe(int /*port*/, bool /*utf8*/, int /*answers_owed*/) { return false; }
};
