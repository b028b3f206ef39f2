#pragma once
#include <atomic>
#include <cstddef>

#include "host/monotonic_clock.h"

// How the caller's output travels from the driver's transmit ring to the link, for one port: the
// numbers and the decisions side by side. A text into an idle line is written by the sender
// itself, so an echo costs no thread hand-over; texts that follow each other closely are a
// stream, gathered into the service thread's passes and into large writes; a full ring is written
// by the sender in one batch rather than waiting for the thread.
// The sender (the door's one thread, in ComSend and ComPushOut) asks AfterQueue, WhenFull,
// BeforeWait and AfterSenderPass; the service thread asks SenderStreaming.
class TransmitPolicy {
 public:
  // How long the service thread lets texts gather before its pass. A stream costs the thread one
  // wake-up per period, and its last texts wait at most this long, which no one at a terminal notices.
  static constexpr int kGatherUs = 2000;
  // A text this soon after the sender's own last pass belongs to a stream.
  static constexpr long long kQuietUs = 50;
  // Passes the sender may run itself per window; past them it is streaming too.
  static constexpr int kSenderPassesPerWindow = 8;
  static constexpr long long kWindowUs = 1000;
  // The 8250 model's write buffer: a whole transmit ring in one write() ...
  static constexpr int kBatchBytes = 8192;
  // ... and a streaming sender's batches, which the model keeps back until they fill one write().
  static constexpr int kGatherBytes = 131072;
  // Encoded bytes (telnet, UTF-8) a layer holds for a link that has not taken them yet, past
  // which it takes no new text.
  static constexpr size_t kMostHeldBytes = 16384;

  // The 8250 model's batching over its link. It gathers only when asked to (the sender is
  // streaming), only on a link without modem lines (a real line is too slow for batching to
  // matter, and bytes kept back past its buffer could not be taken back) and only while the link
  // takes what it is given; then it keeps bytes back until a whole batch is there.
  static bool MayGather(bool asked, bool modem_lines, bool link_takes) {
    return asked && !modem_lines && link_takes;
  }
  static constexpr int BatchBytes(bool gathering) { return gathering ? kGatherBytes : kBatchBytes; }
  static bool KeepsBack(bool gathering, int held) { return gathering && held < kGatherBytes; }
  // Whether a layer holding this many encoded bytes takes more (a text, a negotiation answer).
  static bool LayerTakesMore(size_t held) { return held <= kMostHeldBytes; }

  // Where a send's bytes go.
  enum class Path {
    kLeave,           // nowhere now: a later pass or tick takes them (no service thread)
    kThread,          // the service thread's next gathered pass, within kGatherUs
    kSender,          // a pass on the sender's thread, everything written out
    kSenderGathered,  // a pass on the sender's thread; the device may keep the bytes for one larger write
  };
  // Whom to wake after a pass on the sender's thread.
  struct Wake {
    bool now = false;   // the service thread, for what the pass left
    bool soon = false;  // the service thread's gathered pass, for what the device kept back
  };

  explicit TransmitPolicy(const MonotonicClock& clock = SteadyClock()) : clock_(clock) {}

  // Once a text is queued. thread: the service thread runs; queued: the transmit count now;
  // ring: the transmit ring's size; was_empty: nothing waited before the text. Without the
  // thread a text into an empty ring is serviced at once, so its first byte need not wait for
  // the tick.
  Path AfterQueue(bool thread, size_t queued, size_t ring, bool was_empty);
  // A text that does not fit the ring: with the thread the sender moves the ring itself first.
  static Path WhenFull(bool thread) { return thread ? Path::kSenderGathered : Path::kLeave; }
  // The sender is about to wait for an answer: what is queued or kept back goes out now, so an
  // echo never waits for gathering. Without the thread nothing is kept back, and the pass that
  // runs while the sender waits takes what is queued.
  static Path BeforeWait(bool thread) { return thread ? Path::kSender : Path::kLeave; }
  // After the sender's own pass on the given path; left: bytes still in the ring or in the device.
  Wake AfterSenderPass(Path path, bool left);
  // For a gathered pass of the service thread: true while the sender is streaming and writing
  // its batches itself; the thread then leaves the port and looks again within kGatherUs.
  bool SenderStreaming() const;

 private:
  bool SenderMayPass(long long now);

  const MonotonicClock& clock_;
  std::atomic<long long> last_sender_pass_us_{0};  // written by the sender, read by the thread
  long long window_start_us_ = 0;                  // the sender's current window of own passes
  int window_passes_ = 0;                          // passes it was allowed in that window
};
