#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/uart.h"

// An 8250 register set played by a Linux tty (a serial device, a USB adapter or a pseudo-terminal).
//   divisor latch + line control -> termios speed (any rate, through BOTHER) and character format
//   modem control DTR/RTS        -> TIOCMBIS / TIOCMBIC
//   modem status                 -> TIOCMGET, once per service pass; a pty has no modem lines, so
//                                   DCD, DSR and CTS read on until the other side hangs up
//   data / line status           -> a read-ahead filled by one read() per pass, and a write buffer
//                                   that Flush() hands to the kernel in one write()
//   interrupt identification     -> "data" while the read-ahead holds bytes, "transmitter empty"
//                                   after each byte the write buffer takes
// Interrupt enable reads 0Fh until written: the kernel already serves the line on interrupts.
class TtyUart : public Uart {
 public:
  // Opens the device; Valid() is false when it will not open or is not a tty.
  explicit TtyUart(const std::string& device);
  ~TtyUart() override;  // clears HUPCL before closing, so the close does not drop DTR
  TtyUart(const TtyUart&) = delete;
  TtyUart& operator=(const TtyUart&) = delete;

  bool Valid() const { return fd_ >= 0; }
  bool HungUp() const { return hung_up_; }

  uint8_t Read(int reg) override;
  void Write(int reg, uint8_t value) override;
  int PollFd() const override { return hung_up_ ? -1 : fd_; }
  void Flush() override;
  bool HoldsInput() const override { return true; }
  bool WantsOutput() const override { return out_pos_ < out_len_ && !hung_up_ && !gather_; }
  // Only on a pty, and only while it takes what it is given: a real line is too slow for the
  // batching to matter, and bytes kept back past its buffer could not be taken back.
  void GatherOutput(bool on) override { gather_ = on && !modem_lines_ && may_write_; }
  void PollReady(bool readable, bool writable) override {
    if (readable) may_read_ = true;
    if (writable) may_write_ = true;
  }
  int WriteBurst(const uint8_t* data, int count) override;
  int ReadBurst(uint8_t* out, int max) override;
  void Save() override;     // termios settings and modem lines as found
  void Restore() override;  // puts them back

 private:
  static constexpr int kBufferSize = 8192;  // a whole transmit ring in one write()
  static constexpr int kGatherSize = 131072;  // a streaming sender's batches, in one write()

  int OutCap() const { return gather_ ? kGatherSize : kBufferSize; }

  void Refill();
  uint8_t LineStatus();
  uint8_t ModemStatus();
  uint8_t InterruptId();
  void ApplyFormat();
  void SetModemLines(uint8_t old_mcr, uint8_t new_mcr);
  void NoteHangUp();
  void Drain(int timeout_ms);
  void CheckHangUpWhileFull();

  struct Saved;
  std::unique_ptr<Saved> saved_;
  int fd_ = -1;
  int slot_ = -1;  // entry in the emergency-restore table
  bool modem_lines_ = false;  // a real serial line answers TIOCMGET; a pty does not
  bool hung_up_ = false;
  bool read_tried_ = false;   // this pass already asked the kernel for bytes
  bool may_read_ = true;      // false after a read() found nothing, until poll() sees input
  bool may_write_ = true;     // false after a write() fell short, until poll() sees room: the
                              // kernel then takes a good batch, not a byte or two at a time
  bool lines_read_ = false;   // this pass already read the modem lines
  uint8_t ier_ = 0x0F, lcr_ = 0x03, mcr_ = 0, scratch_ = 0, dll_ = 0, dlm_ = 0;
  uint8_t lines_ = 0, last_lines_ = 0;
  uint8_t deltas_ = 0;
  bool thre_pending_ = false;
  alignas(64) unsigned char in_[kBufferSize];
  int in_pos_ = 0, in_len_ = 0;
  bool gather_ = false;
  alignas(64) unsigned char out_[kGatherSize];
  int out_pos_ = 0, out_len_ = 0;  // unsent bytes are out_[out_pos_, out_len_)
};

// Finds the tty for a port: DOOR_COM<n> names a device for port n; otherwise the ttyS device
// whose I/O port in sysfs equals the address. Devices stay open while the bus lives.
class TtyUartBus : public UartBus {
 public:
  using Lookup = std::function<std::optional<std::string>(const std::string&)>;
  // lookup reads the environment (default: getenv); sysfs and dev are the roots to search.
  explicit TtyUartBus(Lookup lookup = {}, std::string sysfs = "/sys/class/tty", std::string dev = "/dev");
  Uart* Find(int port, uint16_t address) override;
  // The device a port maps to, or "" when none.
  std::string DevicePath(int port, uint16_t address) const;

 private:
  Lookup lookup_;
  std::string sysfs_, dev_;
  std::map<std::string, std::unique_ptr<TtyUart>> open_;
};

// Puts every open TtyUart's device back to the termios settings saved at open, HUPCL cleared.
// Async-signal-safe: for a fatal-signal path where no destructor runs.
void TtyUartEmergencyRestore();
