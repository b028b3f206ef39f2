#include <algorithm>
#include <cstring>

#include "driver/serial.h"
#include "driver/serial_internal.h"
#include "link/transmit_policy.h"
#include "link/uart.h"

namespace {

// Queues the bytes whole or not at all.
void Queue(Driver& d, PortSlot& slot, const char* data, size_t length, int& err) {
  err = kOk;
  if (length == 0) return;
  PortBlock& b = slot.block;
  size_t waiting = b.tx_count.load(std::memory_order_acquire);
  if (waiting + length > b.tx_size) {
    // A sender that outruns the service thread moves the ring to the device itself, in one
    // batch, rather than waiting for the thread to wake and do it.
    if (SenderPass(d, slot, TransmitPolicy::WhenFull(ServiceThreadRuns(d))))
      waiting = b.tx_count.load(std::memory_order_acquire);
    if (waiting + length > b.tx_size) {
      // Asked for before the last look: a drain that ends after it wakes the sender, one that
      // ended before it shows in the count.
      b.room_wanted = 1;
      waiting = b.tx_count.load(std::memory_order_seq_cst);
    }
    if (waiting + length > b.tx_size) {
      err = ComErrTxFull;
      return;
    }
  }
  // Copied first, then counted in one step: the service sees the whole text or none of it.
  const size_t to_end = static_cast<size_t>(b.TxLast() - b.tx_write) + 1;  // the ring's contiguous part
  size_t first = std::min(length, to_end);
  std::memcpy(&b.buffer[b.tx_write], data, first);
  std::memcpy(&b.buffer[b.tx_start], data + first, length - first);
  b.tx_write = first == to_end ? static_cast<uint16_t>(b.tx_start + (length - first))
                               : static_cast<uint16_t>(b.tx_write + first);
  b.tx_count.fetch_add(static_cast<uint16_t>(length), std::memory_order_release);
  ServiceAfterSend(d, slot, waiting + length, waiting == 0);
}

// Takes up to limit bytes from the receive ring into out.
int Take(Driver& d, PortSlot& slot, int limit, char* out) {
  PortBlock& b = slot.block;
  int waiting = b.rx_count.load(std::memory_order_acquire);
  int n = std::max(0, std::min(waiting, limit));
  int first = std::min(n, b.RxLast() - b.rx_read + 1);
  std::memcpy(out, &b.buffer[b.rx_read], static_cast<size_t>(first));
  std::memcpy(out + first, &b.buffer[b.rx_start], static_cast<size_t>(n - first));
  b.rx_read = first == b.RxLast() - b.rx_read + 1 ? static_cast<uint16_t>(b.rx_start + (n - first))
                                                  : static_cast<uint16_t>(b.rx_read + first);
  // A device may have held bytes back while the ring was full: let the service fetch them. The
  // count just before this take says so, not the one read above: the service may have filled
  // the ring since, and then stopped watching the device.
  const int before = b.rx_count.fetch_sub(static_cast<uint16_t>(n), std::memory_order_acq_rel);
  if (n > 0 && before >= b.rx_size) WakeService(d);
  return n;
}

}  // namespace

void ComSend(Driver& d, int port, const std::string& text, int& err) {
  if (PortSlot* slot = CheckPort(d, port, PortNeed::kOpen, err))
    Queue(d, *slot, text.data(), text.size(), err);
}

void ComSendBlock(Driver& d, int port, const char* data, int count, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kOpen, err);
  if (slot && count > 0) Queue(d, *slot, data, static_cast<size_t>(count), err);
}

std::string ComRead(Driver& d, int port, int max_count, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kOpen, err);
  if (!slot) return "";
  char bytes[kReadLimit];
  int n = Take(d, *slot, std::min(max_count, kReadLimit), bytes);
  return std::string(bytes, static_cast<size_t>(n));
}

void ComReadInto(Driver& d, int port, std::string& text, int& count, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kOpen, err);
  if (slot) count = Take(d, *slot, static_cast<int>(std::min<size_t>(text.size(), kRingArea)), text.data());
}

void ComReadInto(Driver& d, int port, int max_count, char* data, int& count, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kOpen, err);
  if (slot) count = Take(d, *slot, max_count, data);
}

void ComRxCount(Driver& d, int port, int& count, int& err) {
  if (PortSlot* slot = CheckPort(d, port, PortNeed::kOpen, err)) count = slot->block.rx_count.load();
}

void ComTxStatus(Driver& d, int port, int& sent, int& waiting, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kOpen, err);
  if (!slot) return;
  sent = slot->block.sent_count.exchange(0);  // one step: a byte sent meanwhile is not lost
  slot->block.room_wanted = 1;                // before the count: a drain after this look wakes the door
  waiting = slot->block.tx_count.load();
}

void ComPushOut(Driver& d, int port, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kOpen, err);
  if (!slot || !slot->uart) return;
  if (slot->block.tx_count.load() == 0 && !slot->uart->HoldsSent()) return;
  SenderPass(d, *slot, TransmitPolicy::BeforeWait(ServiceThreadRuns(d)));
}

void ComClearTx(Driver& d, int port, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kOpen, err);
  if (!slot) return;
  std::lock_guard<std::mutex> hold(slot->lock);
  PortBlock& b = slot->block;
  b.tx_read = b.tx_write = b.tx_start;
  b.tx_count = 0;
}

void ComClearRx(Driver& d, int port, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kOpen, err);
  if (!slot) return;
  std::unique_lock<std::mutex> hold(slot->lock);
  PortBlock& b = slot->block;
  b.rx_read = b.rx_write = b.rx_start;
  b.rx_count = 0;
  slot->uart->Read(uart_reg::kData);
  hold.unlock();
  WakeService(d);  // a full ring's device was not being watched
}

void ComFindInRx(Driver& d, int port, int value, int& position, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kOpen, err);
  if (!slot) return;
  const PortBlock& b = slot->block;
  int waiting = b.rx_count.load(std::memory_order_acquire);
  uint16_t at = b.rx_read;
  position = 0;
  for (int i = 0; i < waiting; ++i) {
    if (b.buffer[at] == static_cast<uint8_t>(value)) {
      position = i + 1;
      return;
    }
    at = at == b.RxLast() ? b.rx_start : static_cast<uint16_t>(at + 1);
  }
}

void ComGetBufferSizes(Driver& d, int port, int& rx_size, int& tx_size, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kBound, err);
  if (!slot) return;
  rx_size = slot->block.rx_size;
  tx_size = slot->block.tx_size;
}

void ComSetBufferSplit(Driver& d, int port, int rx_size, int& err) {
  PortSlot* slot = CheckPort(d, port, PortNeed::kBound, err);
  if (!slot) return;
  std::lock_guard<std::mutex> hold(slot->lock);
  PortBlock& b = slot->block;
  int total = b.rx_size + b.tx_size;
  if (rx_size < 128 || rx_size >= total || total - rx_size < 128) {
    err = ComErrBadSplit;
    return;
  }
  b.rx_size = static_cast<uint16_t>(rx_size);
  b.tx_start = static_cast<uint16_t>(b.rx_start + rx_size);
  b.tx_size = static_cast<uint16_t>(total - rx_size);
  EmptyRings(b);
}
