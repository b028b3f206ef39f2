/*
 * Runs one thread that alternates between a poll() wait and the callbacks it was given. Each pass
 * asks afresh which descriptors to watch, waits for one of them, the eventfd or the tick's due
 * time, then services and ticks as needed. Other threads reach the loop through stop_ and the
 * eventfd.
 */
#include "host/serial_poller.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

namespace {

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

SerialPoller::SerialPoller(Interests interests, Service service, std::function<void()> tick,
                           int tick_ms)
    : interests_(std::move(interests)), service_(std::move(service)), tick_(std::move(tick)), tick_ms_(tick_ms) {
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
  // Set before the kick, so the woken thread sees it and leaves.
  stop_ = true;
  Kick();
  thread_.join();
}

void SerialPoller::Kick() {
  uint64_t one = 1;
  if (event_fd_ >= 0) (void)!write(event_fd_, &one, sizeof one);
}

// Returns >0 when a descriptor or a kick asks for a service pass, 0 on timeout; wanted[] says which.
int SerialPoller::WaitForWork(long long tick_due_ms, PollInterest* wanted, int& count) {
  count = interests_(wanted, kMaxInterests);
  pollfd fds[kMaxInterests + 1];
  // Maps a poll slot back to wanted, since negative descriptors are skipped: with wanted[0].fd at
  // -1, wanted[1] lands in fds[1] and index[1] is 1.
  int index[kMaxInterests + 1];
  fds[0] = {event_fd_, POLLIN, 0};
  int used = 1;
  for (int i = 0; i < count; ++i) {
    if (wanted[i].fd < 0) continue;
    short events = static_cast<short>((wanted[i].input ? POLLIN : 0) | (wanted[i].output ? POLLOUT : 0));
    index[used] = i;
    fds[used++] = {wanted[i].fd, events, 0};
  }
  // Negative once the tick is overdue, which poll would take as no time limit, hence the 0 below.
  long long timeout = tick_due_ms - NowMs();
  int ready = poll(fds, static_cast<nfds_t>(used), timeout > 0 ? static_cast<int>(timeout) : 0);
  if (ready <= 0) return ready;
  if (fds[0].revents & POLLIN) {
    // Reading resets the counter, so kicks that piled up cost one pass and the next poll can wait
    // again.
    uint64_t value;
    (void)!read(event_fd_, &value, sizeof value);
  }
  for (int f = 1; f < used; ++f) {
    wanted[index[f]].readable = (fds[f].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    wanted[index[f]].writable = (fds[f].revents & POLLOUT) != 0;
  }
  return ready;
}

void SerialPoller::Run() {
  long long tick_due = NowMs() + tick_ms_;
  while (!stop_) {
    PollInterest wanted[kMaxInterests];
    int count = 0;
    int ready = WaitForWork(tick_due, wanted, count);
    if (stop_) break;
    if (ready > 0) service_(wanted, count);
    long long now = NowMs();
    if (now >= tick_due) {
      tick_();
      tick_due += tick_ms_;
      // With 55 ms ticks, one due at 100 but reached at 180 would next be due at 155, already
      // past, so it moves to 235.
      if (tick_due <= now) tick_due = now + tick_ms_;  // fell behind: do not run ticks back to back
    }
  }
}
