#pragma once
#include <atomic>
#include <functional>
#include <thread>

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
  using Service = std::function<void(const PollInterest* ready, int count)>;

  SerialPoller(Interests interests, Service service, std::function<void()> tick,
               int tick_ms = 55);
  ~SerialPoller();
  SerialPoller(const SerialPoller&) = delete;
  SerialPoller& operator=(const SerialPoller&) = delete;

  void Start();  // no-op when already running
  void Stop();   // waits for the thread to finish its current pass
  void Kick();   // one more service pass soon

 private:
  void Run();
  int WaitForWork(long long tick_due_ms, PollInterest* wanted, int& count);

  Interests interests_;
  Service service_;
  std::function<void()> tick_;
  int tick_ms_;
  int event_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
