#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "driver/serial.h"

class SerialPoller;
class TransmitPolicy;
class Uart;

constexpr int kPortCount = 16;
constexpr int kSlotCount = 2;
constexpr int kInterruptLines = 16;
constexpr int kRingArea = 2 * kDefaultRingSize;  // receive ring followed by transmit ring
constexpr int kReadLimit = 1024;                 // most bytes one ComRead returns
constexpr int kBreakGuard = 3;                   // ticks after a line error before a break counts again
constexpr int kXoffTimeout = 546;                // 30 seconds of ticks
constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;

// One entry of the port table: where a port number's UART sits and which interrupt line it uses.
struct PortEntry {
  uint16_t address = 0;
  uint16_t irq = 0;
};

// The rings and state of the port bound to one slot.
// Who writes what: [svc] only the port service and the tick (the service thread, or ComServiceOnce);
// [ops] only the Com* operations; [both] atomic, each change one indivisible step. Everything else
// is set by operations that hold the slot's lock, which the service also holds while it runs.
struct PortBlock {
  uint16_t tx_read = 0;   // [svc] next byte to send
  uint16_t tx_write = 0;  // [ops] where ComSend puts the next byte
  uint16_t rx_read = 0;   // [ops] next byte ComRead returns
  uint16_t rx_write = 0;  // [svc] where the next received byte goes
  uint16_t irq = 0;
  uint16_t address = 0;
  uint16_t drain_ticks = 0;  // [svc]
  uint16_t break_timer = 0;  // [svc]
  uint16_t break_guard = kBreakGuard;
  uint16_t idle_ticks = 0;                     // [svc]
  uint16_t pacing_countdown = 0;               // [svc]
  std::atomic<uint16_t> restart_countdown{0};  // [both] ComResume sets it, the tick counts it down
  // Register addresses, 0 until the first open: data, interrupt enable, interrupt identification,
  // line control, modem control, line status, modem status.
  std::array<uint16_t, 7> registers{};
  std::atomic<uint16_t> sent_count{0};  // [both]
  std::atomic<uint16_t> tx_count{0};    // [both]
  std::atomic<uint16_t> rx_count{0};    // [both]
  uint16_t rx_start = 0, rx_size = kDefaultRingSize;
  uint16_t tx_start = kDefaultRingSize, tx_size = kDefaultRingSize;
  int16_t baud_code = 0;
  uint16_t xoff_timeout = kXoffTimeout;
  uint16_t xoff_timer = 0;             // [svc]
  std::atomic<uint8_t> suspended{0};   // [ops]
  std::atomic<uint8_t> char_delay{0};  // [ops]
  uint8_t char_delay_setting = 0;
  std::atomic<uint8_t> break_count{0}, framing_count{0}, parity_count{0}, overrun_count{0};  // [both]
  uint8_t saved_divisor_low = 0, saved_divisor_high = 0;
  uint8_t saved_ier = 0, saved_lcr = 0, saved_mcr = 0;
  std::atomic<uint8_t> open{0};
  uint8_t parity = 0, data_bits = 0, stop_bits = 0;
  std::atomic<uint8_t> tx_held{0};                      // [ops]
  std::atomic<uint8_t> cts_handshake{0};                // [ops]
  std::atomic<uint8_t> last_lsr{0}, last_msr{0};        // [svc]
  std::atomic<uint8_t> xon_xoff{0};                     // [ops]
  std::atomic<uint8_t> xoff_received{0};                // [both]
  alignas(64) std::array<uint8_t, kRingArea> buffer{};  // whole cache lines for the copies
  // [both] set when the door may wait for room (ComSend refused, or ComTxStatus asked); a drained
  // ring wakes the door only then, so a sender that never waits costs no wake-ups.
  std::atomic<uint8_t> room_wanted{0};

  uint16_t RxLast() const { return static_cast<uint16_t>(rx_start + rx_size - 1); }
  uint16_t TxLast() const { return static_cast<uint16_t>(tx_start + tx_size - 1); }
  bool RegistersKnown() const { return registers[6] != 0; }
};

// One slot: the port bound to it, its UART and the lock the service holds while it works.
struct PortSlot {
  int port = 0;  // 1..16, 0 = free
  Uart* uart = nullptr;
  uint16_t uart_address = 0;  // where uart was found
  bool ever_opened = false;   // its UART was programmed at least once: the clean-up restores it
  std::mutex lock;
  PortBlock block;
  // Who writes the ring out, when: the sender or the service thread (made with the driver).
  std::unique_ptr<TransmitPolicy> transmit;
};

// Serial driver state: port table, bindings, slots and their port blocks.
struct SerialState {
  long long last_tick_us = 0;  // [svc] steady clock when the background tick last ran
  std::array<PortEntry, kPortCount> port_table{};
  std::array<int, kPortCount + 1> binding{};  // port -> slot index + 1, 0 = none
  std::array<PortSlot, kSlotCount> slots;
  bool hooks_installed = false;  // the service has been started (first ComOpen)
  // The service thread's own record of each slot's descriptor at its last look, reused while a
  // sender's pass holds the slot's lock (read and written by that thread only).
  struct LastInterest {
    int fd = -1;
  };
  std::array<LastInterest, kSlotCount> last_interest{};
  // Interrupt-line lists: for each line 0..15 the open slots attached to it, in the order they
  // were opened. A port's interrupt (here, its descriptor turning ready) services every slot on
  // its line. Changed by the operations that open and close, read by the service thread; each
  // side holds lines_lock while it does.
  struct InterruptLine {
    std::array<int, kSlotCount> slots{};
    int count = 0;
  };
  std::array<InterruptLine, kInterruptLines> lines{};
  std::mutex lines_lock;
  bool cleaned_up = false;
  std::unique_ptr<SerialPoller> poller;  // the background service, when it runs
};
