/*
 * Simulates a serial chip at register level, with the test acting as the peer on the line. With a
 * rate of 0, bytes pass at once: a write to the data register lands in received_, and each read
 * pulls the next waiting byte in. With a rate set, bytes move only when AdvanceMicros lets
 * simulated time pass, so overruns can happen. Public methods take mutex_, and the private helpers
 * expect it to be held already. The bus part keeps one chip per address.
 */
#include "fakes/sim_uart.h"

namespace {
using namespace uart_reg;
using namespace uart_bit;
// The chip keeps five modem-control bits (DTR, RTS, OUT1, OUT2, loop) and reports a line-status
// interrupt with this identification; the driver needs neither, so link/uart.h does not name them.
constexpr uint8_t kMcrBits = 0x1F;
constexpr uint8_t kIirLineStatus = 0x06;
}  // namespace

// A missing chip reads as 0xFF in every register and keeps its state, since ReadLocked, whose
// reads have side effects, is not reached.
uint8_t SimUart::Read(int reg) {
  std::lock_guard<std::mutex> hold(mutex_);
  return missing_ ? 0xFF : ReadLocked(reg);
}

// The write is counted even when the chip is missing. Counts go by register number alone, so a
// divisor byte written under DLAB counts as a data write too.
void SimUart::Write(int reg, uint8_t value) {
  std::lock_guard<std::mutex> hold(mutex_);
  ++writes_[reg];
  if (!missing_) WriteLocked(reg, value);
}

uint8_t SimUart::ReadLocked(int reg) {
  bool dlab = (lcr_ & kLcrDlab) != 0;
  switch (reg) {
    case kData: {
      if (dlab) return dll_;
      // The value must be saved first, because Deliver may load the next byte into rbr_ at once.
      // Reading with nothing waiting returns the last byte again.
      uint8_t value = rbr_;
      rbr_full_ = false;
      if (rate_ == 0) Deliver();
      return value;
    }
    case kInterruptEnable: return dlab ? dlm_ : ier_;
    case kInterruptId: return InterruptIdLocked();
    case kLineControl: return lcr_;
    case kModemControl: return mcr_;
    case kLineStatus: return LineStatusLocked();
    case kModemStatus: return ModemStatusLocked();
    default: return scratch_;
  }
}

void SimUart::WriteLocked(int reg, uint8_t value) {
  bool dlab = (lcr_ & kLcrDlab) != 0;
  switch (reg) {
    case kData:
      if (dlab) {
        dll_ = value;
      } else if (rate_ == 0) {
        received_ += static_cast<char>(value);
        thre_pending_ = true;  // the holding register is empty again at once
      } else {
        // One character takes ten bit times: at 9600 that is 10000000 / 9600 = 1041 microseconds.
        // A byte that replaces a waiting one does not restart the countdown.
        if (!thr_full_) tx_busy_us_ = 10'000'000LL / rate_;
        thr_full_ = true;  // a byte written while full replaces the waiting one, as on the chip
        thr_ = value;
        thre_pending_ = false;
      }
      break;
    case kInterruptEnable:
      if (dlab) {
        dlm_ = value;
      } else {
        // Turning the enable bit from off to on while the holding register is empty raises the
        // interrupt right away; writing the bit again when it is already on does not.
        if ((value & kIerTransmitEmpty) && !(ier_ & kIerTransmitEmpty) && !thr_full_) thre_pending_ = true;
        ier_ = value & kIerAll;
      }
      break;
    case kLineControl: lcr_ = value; break;
    case kModemControl: mcr_ = value & kMcrBits; break;
    case kScratch: scratch_ = value; break;
    default: break;  // FIFO control and the read-only registers
  }
}

// Error bits are reported once and cleared by the read. Both transmitter bits follow thr_full_, as
// no separate shift register is modelled.
uint8_t SimUart::LineStatusLocked() {
  uint8_t status = lsr_errors_;
  lsr_errors_ = 0;
  if (rbr_full_) status |= kLsrDataReady;
  if (!thr_full_) status |= kLsrThrEmpty | kLsrTransmitterEmpty;
  return status;
}

uint8_t SimUart::ModemStatusLocked() {
  uint8_t status = static_cast<uint8_t>(msr_lines_ | msr_delta_);
  msr_delta_ = 0;
  return status;
}

// The order of the tests is the priority when several causes are pending. Apart from
// transmitter-empty, a cause stays until its own register is read: line status, data or modem
// status.
uint8_t SimUart::InterruptIdLocked() {
  if ((ier_ & kIerLineStatus) && lsr_errors_) return kIirLineStatus;
  if ((ier_ & kIerReceived) && rbr_full_) return kIirReceived;
  if ((ier_ & kIerTransmitEmpty) && thre_pending_) {
    thre_pending_ = false;  // reading the identification clears a transmitter-empty interrupt
    return kIirTransmitEmpty;
  }
  if ((ier_ & kIerModemStatus) && msr_delta_) return kIirModemStatus;
  return kIirNone;
}

// Does nothing while a byte is unread, so no overrun arises at rate 0.
void SimUart::Deliver() {
  if (rbr_full_ || incoming_.empty()) return;
  rbr_ = incoming_.front();
  incoming_.pop_front();
  rbr_full_ = true;
}

void SimUart::PeerSend(const std::string& bytes) {
  std::lock_guard<std::mutex> hold(mutex_);
  for (char c : bytes) incoming_.push_back(static_cast<uint8_t>(c));
  if (rate_ == 0) Deliver();
}

std::string SimUart::PeerReceived() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return received_;
}

void SimUart::ClearReceived() {
  std::lock_guard<std::mutex> hold(mutex_);
  received_.clear();
}

size_t SimUart::PeerPending() const {
  std::lock_guard<std::mutex> hold(mutex_);
  // The byte already in the receive register still counts, as the driver has not read it.
  return incoming_.size() + (rbr_full_ ? 1 : 0);
}

void SimUart::SetLine(uint8_t bit, uint8_t delta_bit, bool on) {
  std::lock_guard<std::mutex> hold(mutex_);
  bool was = (msr_lines_ & bit) != 0;
  // Setting a line to the level it already has leaves no delta, so it raises no modem-status
  // interrupt.
  if (was == on) return;
  msr_lines_ = static_cast<uint8_t>(on ? msr_lines_ | bit : msr_lines_ & ~bit);
  // The ring indicator's delta bit reports only the trailing edge.
  if (bit != kMsrRi || !on) msr_delta_ |= delta_bit;
}

void SimUart::SetCarrier(bool on) { SetLine(kMsrDcd, kMsrDeltaDcd, on); }
void SimUart::SetCts(bool on) { SetLine(kMsrCts, kMsrDeltaCts, on); }
void SimUart::SetDsr(bool on) { SetLine(kMsrDsr, kMsrDeltaDsr, on); }
void SimUart::SetRing(bool on) { SetLine(kMsrRi, kMsrRingEnded, on); }

void SimUart::SetMissing(bool missing) {
  std::lock_guard<std::mutex> hold(mutex_);
  missing_ = missing;
}

void SimUart::InjectLineErrors(uint8_t bits) {
  std::lock_guard<std::mutex> hold(mutex_);
  // The mask lets a test inject error bits only, not data-ready or transmitter-empty. They add up
  // until line status is read.
  lsr_errors_ |= bits & kLsrErrors;
}

void SimUart::SetLineRate(int bits_per_second) {
  std::lock_guard<std::mutex> hold(mutex_);
  rate_ = bits_per_second > 0 ? bits_per_second : 0;
  rx_credit_us_ = 0;
}

// At most one byte leaves per call, but several may arrive. At 9600, 3000 microseconds bring in
// two waiting bytes, the second overrunning the first, and leave 918 of credit if more wait. Steps
// shorter than a character time give the reader a chance in between.
void SimUart::AdvanceMicros(long long micros) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (rate_ == 0) return;
  const long long char_us = 10'000'000LL / rate_;
  if (thr_full_) {
    tx_busy_us_ -= micros;
    if (tx_busy_us_ <= 0) {
      received_ += static_cast<char>(thr_);
      thr_full_ = false;
      thre_pending_ = true;
    }
  }
  rx_credit_us_ += micros;
  while (!incoming_.empty() && rx_credit_us_ >= char_us) {
    if (rbr_full_) lsr_errors_ |= kLsrOverrun;  // the unread byte is overwritten
    rbr_ = incoming_.front();
    incoming_.pop_front();
    rbr_full_ = true;
    rx_credit_us_ -= char_us;
  }
  if (incoming_.empty()) rx_credit_us_ = 0;  // an idle line saves up no bytes
}

uint16_t SimUart::Divisor() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return static_cast<uint16_t>(dlm_ << 8 | dll_);
}

uint8_t SimUart::InterruptEnable() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return ier_;
}

uint8_t SimUart::LineControl() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return lcr_;
}

uint8_t SimUart::ModemControl() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return mcr_;
}

// Sets the state directly, without counting writes or raising the transmitter-empty interrupt that
// enabling it through Write could raise.
void SimUart::SetRegisters(uint16_t divisor, uint8_t ier, uint8_t lcr, uint8_t mcr) {
  std::lock_guard<std::mutex> hold(mutex_);
  dll_ = static_cast<uint8_t>(divisor & 0xFF);
  dlm_ = static_cast<uint8_t>(divisor >> 8);
  ier_ = ier & kIerAll;
  lcr_ = lcr;
  mcr_ = mcr & kMcrBits;
}

int SimUart::WriteCount(int reg) const {
  std::lock_guard<std::mutex> hold(mutex_);
  auto it = writes_.find(reg);
  return it == writes_.end() ? 0 : it->second;
}

// Adding an address twice returns the same chip with its state kept. Chips live on the heap, so
// the reference outlasts later additions.
SimUart& SimUartBus::Add(int, uint16_t address) {
  auto& slot = uarts_[address];
  if (!slot) slot = std::make_unique<SimUart>();
  return *slot;
}

// Looks up by address alone and gives null where no chip was added; a search does not create one.
Uart* SimUartBus::Find(int, uint16_t address) { return At(address); }

SimUart* SimUartBus::At(uint16_t address) {
  auto it = uarts_.find(address);
  return it == uarts_.end() ? nullptr : it->second.get();
}
