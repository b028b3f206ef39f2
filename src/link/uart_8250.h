#pragma once
#include <memory>

#include "link/byte_link.h"
#include "link/transmit_policy.h"
#include "link/uart.h"

// The 8250 register set played over a byte link (a tty, a socket, standard I/O):
//   divisor latch + line control -> the link's format and rate (a tty's termios; else ignored)
//   modem control DTR/RTS        -> the link's modem lines, where it has them
//   modem status                 -> the link's modem lines once per service pass; a link without
//                                   them reads DCD, DSR and CTS on until it hangs up
//   data / line status           -> a read-ahead filled by one Read per pass, and a write buffer
//                                   that Flush() hands to the link in one Write
//   interrupt identification     -> "data" while the read-ahead holds bytes, "transmitter empty"
//                                   after each byte the write buffer takes
// Interrupt enable reads 0Fh until written: the kernel already serves the line on interrupts.
class Uart8250 : public Uart {
 public:
  explicit Uart8250(std::unique_ptr<ByteLink> link);
  ~Uart8250() override;  // lets what was counted as sent go out (for a while) before the link closes
  Uart8250(const Uart8250&) = delete;
  Uart8250& operator=(const Uart8250&) = delete;

  bool HungUp() const override { return hung_up_; }

  uint8_t Read(int reg) override;
  void Write(int reg, uint8_t value) override;
  int PollFd() const override { return hung_up_ ? -1 : link_->InputFd(); }
  int PollOutputFd() const override { return hung_up_ ? -1 : link_->OutputFd(); }
  void Flush() override;
  bool HoldsInput() const override { return true; }
  bool NeedsTick() const override { return link_->HasModemLines(); }
  bool HoldsSent() const override { return !hung_up_ && (out_pos_ < out_len_ || link_->HoldsOutput()); }
  bool WantsOutput() const override {
    return !hung_up_ && !gather_ && (out_pos_ < out_len_ || link_->HoldsOutput());
  }
  void GatherOutput(bool on) override {
    gather_ = TransmitPolicy::MayGather(on, link_->HasModemLines(), may_write_);
  }
  void PollReady(bool readable, bool writable) override {
    if (readable) may_read_ = true;
    if (writable) may_write_ = true;
  }
  int WriteBurst(const uint8_t* data, int count) override;
  int ReadBurst(uint8_t* out, int max) override;
  void Save() override { link_->Save(); }
  void Restore() override;

 protected:
  ByteLink& Link() { return *link_; }

 private:
  static constexpr int kReadAhead = 8192;  // received bytes taken from the link in one read()

  int OutCap() const { return TransmitPolicy::BatchBytes(gather_); }

  void Refill();
  uint8_t LineStatus();
  uint8_t ModemStatus();
  uint8_t InterruptId();
  void ApplyFormat();
  void NoteHangUp();
  void Drain(int timeout_ms);
  void CheckHangUpWhileFull();
  void TakeFormatFromLink();

  std::unique_ptr<ByteLink> link_;
  bool hung_up_ = false;
  bool read_tried_ = false;  // this pass already asked the link for bytes
  bool may_read_ = true;     // false after a Read found nothing, until poll() sees input
  bool may_write_ = true;    // false after a Write fell short, until poll() sees room: the
                             // kernel then takes a good batch, not a byte or two at a time
  bool lines_read_ = false;  // this pass already read the modem lines
  uint8_t ier_ = uart_bit::kIerAll, lcr_ = 0x03, mcr_ = 0, scratch_ = 0, dll_ = 0, dlm_ = 0;
  uint8_t lines_ = 0, last_lines_ = 0;
  uint8_t deltas_ = 0;
  bool thre_pending_ = false;
  alignas(64) unsigned char in_[kReadAhead];
  int in_pos_ = 0, in_len_ = 0;
  bool gather_ = false;
  alignas(64) unsigned char out_[TransmitPolicy::kGatherBytes];
  int out_pos_ = 0, out_len_ = 0;  // unsent bytes are out_[out_pos_, out_len_)
};
