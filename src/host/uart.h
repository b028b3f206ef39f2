#pragma once
#include <cstdint>

// The 8250/16450 register set of one serial port, as the driver programs it. Register numbers
// are offsets from the base address: 0 data (or divisor low with DLAB), 1 interrupt enable (or
// divisor high), 2 interrupt identification, 3 line control, 4 modem control, 5 line status,
// 6 modem status, 7 scratch.
class Uart {
 public:
  virtual ~Uart() = default;
  virtual uint8_t Read(int reg) = 0;
  virtual void Write(int reg, uint8_t value) = 0;
  // Descriptor the service thread can poll for input or hang-up, or -1 (simulated UARTs).
  virtual int PollFd() const { return -1; }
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
};
