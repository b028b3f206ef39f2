#include "link/transmit_policy.h"

TransmitPolicy::Path TransmitPolicy::AfterQueue(bool thread, size_t queued, size_t ring, bool was_empty) {
  if (!thread) return was_empty ? Path::kSender : Path::kLeave;
  if (queued >= ring) return Path::kSenderGathered;
  if (was_empty && SenderMayPass(clock_.NowUs())) return Path::kSender;
  return Path::kThread;
}

TransmitPolicy::Wake TransmitPolicy::AfterSenderPass(Path path, bool left) {
  last_sender_pass_us_.store(clock_.NowUs());
  Wake wake;
  // What the device would not take is the thread's once it has room; what it keeps back for a
  // larger write goes out in the thread's next gathered pass, once the sender stops.
  wake.now = left;
  wake.soon = path == Path::kSenderGathered;
  return wake;
}

bool TransmitPolicy::SenderStreaming() const {
  return clock_.NowUs() - last_sender_pass_us_.load() < kGatherUs;
}

// A text right after the sender's own last pass, or past a few such passes a window, belongs to
// a stream. Every text that gets this far counts against the window, allowed or not.
bool TransmitPolicy::SenderMayPass(long long now) {
  if (now - last_sender_pass_us_.load() < kQuietUs) return false;
  if (now - window_start_us_ >= kWindowUs) {
    window_start_us_ = now;
    window_passes_ = 0;
  }
  return window_passes_++ < kSenderPassesPerWindow;
}
