#include "link/uart_8250.h"

#include <poll.h>

#include <algorithm>
#include <cstring>

#include "host/monotonic_clock.h"

namespace {

using namespace uart_bit;

// A link without modem lines that is still there: the other side answers.
constexpr uint8_t kConnectedLines = kMsrDcd | kMsrDsr | kMsrCts;
constexpr unsigned kUartClock = 115200;  // divisor 1
constexpr int kDrainMs = 1000;           // longest wait for held bytes at close

// The rate a divisor stands for: the usual rate that gives exactly this divisor (2000 bps, not
// the 2021 that 115200 / 57 would give), else the clock divided by it.
unsigned RateForDivisor(unsigned divisor) {
  static constexpr unsigned kRates[] = {50,   75,   110,  134,  150,   300,   600,   1200,  1800,
                                        2000, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};
  for (unsigned rate : kRates) {
    if (kUartClock / rate == divisor) return rate;
  }
  return kUartClock / divisor;
}

}  // namespace

Uart8250::Uart8250(std::unique_ptr<ByteLink> link) : link_(std::move(link)) {
  TakeFormatFromLink();
  mcr_ = link_->CurrentModemControl();
  lines_ = last_lines_ = link_->HasModemLines() ? link_->ModemLines() : kConnectedLines;
}

Uart8250::~Uart8250() { Drain(kDrainMs); }

void Uart8250::TakeFormatFromLink() {
  uint8_t lcr = 0;
  unsigned rate = 0;
  if (!link_->CurrentFormat(lcr, rate)) return;
  lcr_ = lcr;
  const unsigned divisor = rate == 0 ? 0 : rate >= kUartClock ? 1 : kUartClock / rate;
  dll_ = static_cast<uint8_t>(divisor & 0xFF);
  dlm_ = static_cast<uint8_t>(divisor >> 8);
}

uint8_t Uart8250::Read(int reg) {
  const bool dlab = (lcr_ & kLcrDlab) != 0;
  switch (reg) {
    case uart_reg::kData:
      if (dlab) return dll_;
      return in_pos_ < in_len_ ? in_[in_pos_++] : 0;
    case uart_reg::kInterruptEnable: return dlab ? dlm_ : ier_;
    case uart_reg::kInterruptId: return InterruptId();
    case uart_reg::kLineControl: return lcr_;
    case uart_reg::kModemControl: return mcr_;
    case uart_reg::kLineStatus: return LineStatus();
    case uart_reg::kModemStatus: return ModemStatus();
    default: return scratch_;
  }
}

void Uart8250::Write(int reg, uint8_t value) {
  const bool dlab = (lcr_ & kLcrDlab) != 0;
  switch (reg) {
    case uart_reg::kData:
      if (dlab) {
        dll_ = value;
      } else if (hung_up_) {
        thre_pending_ = true;  // nobody is listening: the byte goes nowhere
      } else if (out_len_ < OutCap()) {
        out_[out_len_++] = value;
        thre_pending_ = out_len_ < OutCap();
      }
      break;
    case uart_reg::kInterruptEnable:
      if (dlab) {
        dlm_ = value;
      } else {
        if ((value & kIerTransmitEmpty) && !(ier_ & kIerTransmitEmpty) && out_len_ < OutCap())
          thre_pending_ = true;
        ier_ = value & kIerAll;
      }
      break;
    case uart_reg::kLineControl:
      lcr_ = value;
      if (!(value & kLcrDlab)) ApplyFormat();
      break;
    case uart_reg::kModemControl:
      link_->SetModemControl(mcr_, value);
      mcr_ = value & 0x1F;
      break;
    case uart_reg::kScratch: scratch_ = value; break;
    default: break;
  }
}

int Uart8250::WriteBurst(const uint8_t* data, int count) {
  if (hung_up_) {
    thre_pending_ = true;
    return count;  // nobody is listening: the bytes go nowhere
  }
  const int n = std::max(0, std::min(count, OutCap() - out_len_));
  std::memcpy(out_ + out_len_, data, static_cast<size_t>(n));
  out_len_ += n;
  thre_pending_ = out_len_ < OutCap();
  return n;
}

int Uart8250::ReadBurst(uint8_t* out, int max) {
  if (in_pos_ == in_len_ && !read_tried_) Refill();
  const int n = std::min(max, in_len_ - in_pos_);
  std::memcpy(out, in_ + in_pos_, static_cast<size_t>(n));
  in_pos_ += n;
  return n;
}

void Uart8250::Refill() {
  read_tried_ = true;
  if (hung_up_ || in_pos_ < in_len_ || !may_read_) return;
  const int n = link_->Read(in_, kReadAhead);
  if (n > 0) {
    in_pos_ = 0;
    in_len_ = n;
  } else if (n == ByteLink::kHungUp) {
    NoteHangUp();
  } else {
    may_read_ = false;
  }
}

uint8_t Uart8250::LineStatus() {
  if (in_pos_ == in_len_ && !read_tried_) Refill();
  uint8_t status = 0;
  if (in_pos_ < in_len_) status |= kLsrDataReady;
  if (hung_up_ || out_len_ < OutCap()) status |= kLsrThrEmpty;
  if (hung_up_ || out_pos_ == out_len_) status |= kLsrTransmitterEmpty;
  return status;
}

uint8_t Uart8250::ModemStatus() {
  if (!lines_read_) {
    lines_read_ = true;
    if (link_->HasModemLines()) {
      lines_ = link_->ModemLines();
    } else {
      // Without modem lines a hang-up shows only through a read or poll(): look before answering.
      if (!read_tried_) Refill();
      CheckHangUpWhileFull();
      lines_ = hung_up_ ? 0 : kConnectedLines;
    }
    const uint8_t changed = static_cast<uint8_t>(lines_ ^ last_lines_);
    if (changed & kMsrCts) deltas_ |= kMsrDeltaCts;
    if (changed & kMsrDsr) deltas_ |= kMsrDeltaDsr;
    if ((changed & kMsrRi) && !(lines_ & kMsrRi)) deltas_ |= kMsrRingEnded;
    if (changed & kMsrDcd) deltas_ |= kMsrDeltaDcd;
    last_lines_ = lines_;
  }
  const uint8_t status = static_cast<uint8_t>(lines_ | deltas_);
  deltas_ = 0;
  return status;
}

// While unread bytes fill the read-ahead no Read is made, so a hang-up would go unseen.
void Uart8250::CheckHangUpWhileFull() {
  if (hung_up_ || in_pos_ == in_len_) return;
  pollfd p{link_->InputFd(), 0, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR))) NoteHangUp();
}

uint8_t Uart8250::InterruptId() {
  if ((ier_ & kIerReceived) && in_pos_ < in_len_) return kIirReceived;
  if ((ier_ & kIerTransmitEmpty) && thre_pending_) {
    thre_pending_ = false;
    return kIirTransmitEmpty;
  }
  if ((ier_ & kIerModemStatus) && deltas_) return kIirModemStatus;
  return kIirNone;
}

void Uart8250::Flush() {
  read_tried_ = false;
  lines_read_ = false;
  if (hung_up_ || !may_write_) return;
  if (out_pos_ == out_len_) {
    // A layer may still hold encoded bytes of an earlier write.
    if (link_->HoldsOutput() && link_->Write(nullptr, 0) == ByteLink::kHungUp) NoteHangUp();
    return;
  }
  if (TransmitPolicy::KeepsBack(gather_, out_len_)) return;  // more follows: one larger write later
  const int n = link_->Write(out_ + out_pos_, out_len_ - out_pos_);
  if (n == ByteLink::kHungUp) {
    NoteHangUp();
    return;
  }
  out_pos_ += n;
  if (out_pos_ == out_len_) {
    out_pos_ = out_len_ = 0;  // all out: the whole buffer is free again
    thre_pending_ = true;
  } else {
    may_write_ = false;
    gather_ = false;  // the link is full: what is left waits for room, not for more bytes
  }
}

// Bytes the driver already counts as sent go out before the settings change or the link closes
// (the goodbye text), waiting a little for a slow line but never for ever.
void Uart8250::Drain(int timeout_ms) {
  gather_ = false;
  const long long until_us = NowUs() + timeout_ms * 1000LL;
  while ((out_pos_ < out_len_ || link_->HoldsOutput()) && !hung_up_) {
    const long long left_ms = (until_us - NowUs()) / 1000;
    pollfd p{link_->OutputFd(), POLLOUT, 0};
    if (left_ms <= 0 || poll(&p, 1, static_cast<int>(left_ms)) <= 0) return;
    may_write_ = true;
    Flush();
  }
}

void Uart8250::NoteHangUp() {
  hung_up_ = true;
  out_pos_ = out_len_ = 0;
}

void Uart8250::ApplyFormat() {
  const unsigned divisor = static_cast<unsigned>(dlm_ << 8 | dll_);
  link_->SetFormat(lcr_, divisor ? RateForDivisor(divisor) : 0);
}

void Uart8250::Restore() {
  Drain(kDrainMs);
  link_->Restore();
  TakeFormatFromLink();
  mcr_ = static_cast<uint8_t>((mcr_ & ~(kMcrDtr | kMcrRts)) | link_->CurrentModemControl());
}
