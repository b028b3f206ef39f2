#include "host/signals.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>

#include <atomic>

namespace {

// Lock-free atomics are safe to store from a signal handler.
std::atomic<int> hang_up{0};
std::atomic<int> end_request{0};
std::atomic<int> wake_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void RecordSignal(int number) {
  if (number == SIGHUP) {
    hang_up.store(1);
  } else {
    end_request.store(1);
  }
  // write(2) is async-signal-safe; the errno it may change is the interrupted code's.
  const int saved = errno;
  if (const int fd = wake_fd.load(); fd >= 0) {
    const uint64_t one = 1;
    if (write(fd, &one, sizeof one) < 0) {
      // A full counter wakes the waiter anyway.
    }
  }
  errno = saved;
}

void Handle(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking wait returns early so the door sees the signal at once.
  action.sa_flags = 0;
  sigaction(number, &action, nullptr);
}

std::atomic<void (*)()> crash_restore{nullptr};

extern "C" void RestoreAndDie(int number) {
  if (void (*restore)() = crash_restore.exchange(nullptr)) restore();
  signal(number, SIG_DFL);
  raise(number);
}

}  // namespace

void InstallCrashRestore(void (*restore)()) {
  crash_restore.store(restore);
  for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) Handle(number, RestoreAndDie);
}

void InstallSignalHandlers() {
  Handle(SIGHUP, RecordSignal);
  Handle(SIGTERM, RecordSignal);
  Handle(SIGINT, RecordSignal);
  Handle(SIGPIPE, SIG_IGN);
  // A file-size limit (RLIMIT_FSIZE) makes the write-back fail with EFBIG, which leaves the old
  // drop file as it was; the signal would kill the door with the temporary file left behind.
  Handle(SIGXFSZ, SIG_IGN);
}

void WakeOnSignal(int event_fd) { wake_fd.store(event_fd); }

PendingSignal TakePendingSignal() {
  const bool hung_up = hang_up.exchange(0) != 0;
  const bool ended = end_request.exchange(0) != 0;
  if (hung_up) return PendingSignal::HangUp;
  if (ended) return PendingSignal::End;
  return PendingSignal::None;
}
