#include "link/serial_poller.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "host/monotonic_clock.h"

SerialPoller::SerialPoller(Interests interests, Service service, std::function<void()> tick, int tick_ms,
                           int soon_us)
    : interests_(std::move(interests)),
      service_(std::move(service)),
      tick_(std::move(tick)),
      tick_ms_(tick_ms),
      soon_us_(soon_us) {
  event_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

SerialPoller::~SerialPoller() {
  Stop();
  if (event_fd_ >= 0) close(event_fd_);
}

void SerialPoller::Start() {
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

void SerialPoller::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  Kick();
  thread_.join();
}

void SerialPoller::Kick() {
  if (kick_pending_.exchange(true, std::memory_order_acq_rel)) return;
  uint64_t one = 1;
  if (event_fd_ >= 0) (void)!write(event_fd_, &one, sizeof one);
}

void SerialPoller::KickSoon() {
  if (soon_wanted_.exchange(true, std::memory_order_seq_cst)) return;
  // The thread leaves gathering only after looking at soon_wanted_ once more, so one of the two
  // always sees the other: either it is still gathering or this kick wakes it.
  if (!gathering_.load(std::memory_order_seq_cst)) Kick();
}

// True when a KickSoon came since the last pass; the request is taken.
bool SerialPoller::TakeSoonRequest() { return soon_wanted_.exchange(false, std::memory_order_seq_cst); }

// Returns >0 when a descriptor or a kick asks for a service pass, 0 on timeout; wanted[] says which
// descriptors and kicked whether a kick did. gather_due_us is 0 when not gathering.
int SerialPoller::WaitForWork(long long tick_due_us, long long gather_due_us, PollInterest* wanted,
                              int& count, bool& kicked) {
  kicked = false;
  count = interests_(wanted, kMaxInterests);
  pollfd fds[kMaxInterests + 1];
  int index[kMaxInterests + 1];
  fds[0] = {event_fd_, POLLIN, 0};
  int used = 1;
  for (int i = 0; i < count; ++i) {
    if (wanted[i].fd < 0) continue;
    short events = static_cast<short>((wanted[i].input ? POLLIN : 0) | (wanted[i].output ? POLLOUT : 0));
    index[used] = i;
    fds[used++] = {wanted[i].fd, events, 0};
  }
  // Every port waits for room: the ready descriptors bring the next pass, and a gathering
  // timer would only wake the thread to find the device still full.
  bool all_want_room = used > 1 && std::all_of(wanted, wanted + count,
                                               [](const PollInterest& w) { return w.fd < 0 || w.output; });
  // A due time of 0 is none: with neither a tick nor a gathering window, nothing but a
  // descriptor or a kick wakes the thread.
  long long due_us = tick_due_us;
  if (gather_due_us && !all_want_room) due_us = due_us ? std::min(due_us, gather_due_us) : gather_due_us;
  long long left_us = due_us - NowUs();
  timespec timeout{static_cast<time_t>(left_us > 0 ? left_us / 1000000 : 0),
                   static_cast<long>(left_us > 0 ? left_us % 1000000 * 1000 : 0)};
  int ready = ppoll(fds, static_cast<nfds_t>(used), due_us ? &timeout : nullptr, nullptr);
  if (ready <= 0) return ready;
  if (fds[0].revents & POLLIN) {
    kicked = true;
    uint64_t value;
    (void)!read(event_fd_, &value, sizeof value);
    // Cleared before the pass, so a kick from now on writes the eventfd again. The exchange pairs
    // with the kicker's: what it queued before kicking is seen by this pass.
    kick_pending_.exchange(false, std::memory_order_acq_rel);
  }
  for (int f = 1; f < used; ++f) {
    wanted[index[f]].readable = (fds[f].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    wanted[index[f]].writable = (fds[f].revents & POLLOUT) != 0;
  }
  return ready;
}

void SerialPoller::Run() {
  const long long tick_us = tick_ms_ * 1000LL;
  long long tick_due = NowUs() + tick_us;
  long long gather_due = 0;
  bool ticking = true;
  while (!stop_) {
    PollInterest wanted[kMaxInterests];
    int count = 0;
    bool kicked = false;
    bool gathering = gathering_.load();
    int ready = WaitForWork(ticking ? tick_due : 0, gathering ? gather_due : 0, wanted, count, kicked);
    if (stop_) break;
    long long now = NowUs();
    bool soon = false;
    if (ready > 0 || (gathering && now >= gather_due)) {
      soon = TakeSoonRequest();
      if (!soon && ready <= 0) {
        gathering_.store(false);  // a quiet gathering period ends it, unless a request just came
        soon = TakeSoonRequest();
      }
      if (soon) {
        gathering_.store(true);
        gather_due = now + soon_us_;
      }
    }
    if (ready <= 0 && soon) {
      service_(wanted, 0, Cause::kGathered);
    } else if (ready > 0) {
      service_(wanted, count, kicked || soon ? Cause::kKick : Cause::kDescriptors);
    }
    if (ticking && now >= tick_due) {
      tick_();
      tick_due += tick_us;
      if (tick_due <= now) tick_due = now + tick_us;  // fell behind: do not run ticks back to back
    }
    const bool needed = !tick_needed_ || tick_needed_();
    if (needed && !ticking) tick_due = NowUs() + tick_us;
    ticking = needed;
  }
}
