#pragma once
// A simulated 8250 with a scripted peer on the other end of the line, for driver and door tests.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/uart.h"

// Registers, divisor latch, line and modem status and the interrupt identification of an 8250.
// Unpaced (the default) the line is infinitely fast: a byte written leaves at once and the next
// byte the peer sent is ready as soon as the previous one is read. Paced (SetLineRate), bytes move
// at the line rate as the test advances time, and a byte that arrives before the previous one was
// read overruns it. All methods are safe to call while the driver's service thread runs.
class SimUart : public Uart {
 public:
  uint8_t Read(int reg) override;
  void Write(int reg, uint8_t value) override;

  // The peer: bytes the caller types, and everything the driver sent so far.
  void PeerSend(const std::string& bytes);
  std::string PeerReceived() const;
  void ClearReceived();
  size_t PeerPending() const;  // bytes typed but not yet read by the driver

  // Modem lines the other end controls, and a UART that is not there (every register reads FFh).
  void SetCarrier(bool on);
  void SetCts(bool on);
  void SetDsr(bool on);
  void SetRing(bool on);
  void SetMissing(bool missing);
  // Line-status error bits (break 10h, framing 08h, parity 04h, overrun 02h) to report once.
  void InjectLineErrors(uint8_t bits);

  // Pacing: characters of 10 bits at bits_per_second; 0 = unpaced. AdvanceMicros moves time.
  void SetLineRate(int bits_per_second);
  void AdvanceMicros(long long micros);

  // Register values as the driver left them (as seen with the divisor latch bit cleared).
  uint16_t Divisor() const;
  uint8_t InterruptEnable() const;
  uint8_t LineControl() const;
  uint8_t ModemControl() const;
  // Presets the registers, as the BBS would have left them.
  void SetRegisters(uint16_t divisor, uint8_t ier, uint8_t lcr, uint8_t mcr);
  int WriteCount(int reg) const;  // writes the driver made to a register

 private:
  uint8_t ReadLocked(int reg);
  void WriteLocked(int reg, uint8_t value);
  uint8_t LineStatusLocked();
  uint8_t ModemStatusLocked();
  uint8_t InterruptIdLocked();
  void SetLine(uint8_t bit, uint8_t delta_bit, bool on);
  void Deliver();  // unpaced: the next typed byte into the receive register

  mutable std::mutex mutex_;
  bool missing_ = false;
  uint8_t ier_ = 0, lcr_ = 0, mcr_ = 0, scratch_ = 0, dll_ = 0, dlm_ = 0;
  uint8_t msr_lines_ = uart_bit::kMsrCts | uart_bit::kMsrDsr | uart_bit::kMsrDcd;
  uint8_t msr_delta_ = 0;
  uint8_t lsr_errors_ = 0;
  bool rbr_full_ = false;
  uint8_t rbr_ = 0;
  bool thre_pending_ = false;
  std::deque<uint8_t> incoming_;
  std::string received_;
  int rate_ = 0;
  long long rx_credit_us_ = 0;
  long long tx_busy_us_ = 0;
  bool thr_full_ = false;
  uint8_t thr_ = 0;
  std::map<int, int> writes_;
};

// UARTs by I/O address; ports whose address has none find nothing (no UART there).
class SimUartBus : public UartBus {
 public:
  SimUart& Add(int port, uint16_t address);
  Uart* Find(int port, uint16_t address) override;
  SimUart* At(uint16_t address);
  // Links named for ports are only recorded: the simulated UARTs stay where they are.
  bool UseLink(int port, const std::string& link_name) override {
    links[port] = link_name;
    return true;
  }
  // Only ports whose named link asks for it have a UTF-8 layer to settle.
  struct Utf8ProbeEnd {
    int port;
    bool utf8;
    int answers_owed;
  };
  bool EndUtf8Probe(int port, bool utf8, int answers_owed) override {
    if (links[port].find(",utf8probe") == std::string::npos) return false;
    probe_ends.push_back({port, utf8, answers_owed});
    return true;
  }
  std::map<int, std::string> links;
  std::vector<Utf8ProbeEnd> probe_ends;

 private:
  std::map<uint16_t, std::unique_ptr<SimUart>> uarts_;
};
