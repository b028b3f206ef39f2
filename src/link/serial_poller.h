#pragma once
#include <atomic>
#include <functional>
#include <thread>

#include "link/transmit_policy.h"

// What the service thread should wait for on one descriptor.
struct PollInterest {
  int fd = -1;
  bool input = false;
  bool output = false;
  int tag = 0;            // the caller's own mark (the driver's slot)
  bool readable = false;  // filled in after the wait: input, hang-up or error seen
  bool writable = false;
};

// The serial driver's background thread: waits in poll() on the ports' descriptors and an eventfd,
// runs a service pass whenever one of them is ready (or Kick is called) and tells it which were,
// and runs a tick every tick_ms.
// The callbacks run on the thread only; Kick and Stop may be called from any thread.
class SerialPoller {
 public:
  static constexpr int kMaxInterests = 4;
  using Interests = std::function<int(PollInterest* out, int max)>;
  // Why a pass runs: only descriptors are ready (their interests say which), a Kick or KickSoon
  // came (perhaps with descriptors ready too), or a KickSoon's gathering time is up and nothing else.
  enum class Cause { kDescriptors, kKick, kGathered };
  using Service = std::function<void(const PollInterest* ready, int count, Cause cause)>;

  // soon_us: how long KickSoon lets texts gather.
  SerialPoller(Interests interests, Service service, std::function<void()> tick, int tick_ms = 55,
               int soon_us = TransmitPolicy::kGatherUs);
  ~SerialPoller();
  SerialPoller(const SerialPoller&) = delete;
  SerialPoller& operator=(const SerialPoller&) = delete;

  // Asked after every pass and tick: false when no port needs the tick now. The thread then
  // waits for its descriptors and kicks alone, and ticks again once a pass says they are needed.
  // Set before Start; without it the tick always runs.
  void SetTickNeeded(std::function<bool()> needed) { tick_needed_ = std::move(needed); }
  void Start();  // no-op when already running
  void Stop();   // waits for the thread to finish its current pass
  // One more service pass soon. A burst of kicks before the thread gets to it costs one eventfd
  // write: the pass that follows sees everything the kickers did before kicking.
  void Kick();
  // A service pass within soon_us, gathering what more is queued meanwhile into the same pass.
  // While such requests keep coming the thread runs a pass every soon_us without being woken.
  void KickSoon();

 private:
  void Run();
  int WaitForWork(long long tick_due_us, long long gather_due_us, PollInterest* wanted, int& count,
                  bool& kicked);
  bool TakeSoonRequest();

  Interests interests_;
  Service service_;
  std::function<void()> tick_;
  std::function<bool()> tick_needed_;
  int tick_ms_;
  int soon_us_;
  int event_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> kick_pending_{false};  // the eventfd was written and the pass has not begun
  std::atomic<bool> soon_wanted_{false};   // KickSoon called since the last pass began
  std::atomic<bool> gathering_{false};     // the thread wakes every soon_us by itself
  std::thread thread_;
};
