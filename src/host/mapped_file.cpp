#include "host/mapped_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

namespace {

// The windows the SIGBUS handler answers for: a reader has one at a time, and a door a reader or
// two; with every slot taken a file is simply read instead.
constexpr int kSlots = 16;
struct Slot {
  std::atomic<std::uintptr_t> start{0};
  std::atomic<std::uintptr_t> end{0};  // 0: free
  std::atomic<bool> cut{false};
};
Slot slots[kSlots];
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free);

struct sigaction previous {};
std::mutex installing;

std::uintptr_t PageSize() {
  static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// The fault's page and the rest of its window become zero pages, and the touch is tried again.
bool ZeroRestOfWindow(std::uintptr_t at) {
  for (Slot& slot : slots) {
    const std::uintptr_t start = slot.start.load(), end = slot.end.load();
    if (end == 0 || at < start || at >= end) continue;
    const std::uintptr_t page = at & ~(PageSize() - 1);
    void* zeros = mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) return false;
    slot.cut.store(true);
    return true;
  }
  return false;
}

extern "C" void OnBusError(int number, siginfo_t* info, void* context) {
  if (ZeroRestOfWindow(reinterpret_cast<std::uintptr_t>(info->si_addr))) return;
  // Not a window's: what was there before, so the signal ends the process as it would have.
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(number, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(number);
  } else {
    signal(number, SIG_DFL);
    // A fault's touch runs again and ends the process; a SIGBUS sent by someone is sent again.
    if (info->si_code <= 0) raise(number);
  }
}

// Checked at every window, not once: a crash handler installed later (the door's own, a
// sanitizer's, a fuzzer's) would otherwise take SIGBUS from this one; it is kept as the previous.
void InstallHandler() {
  std::lock_guard<std::mutex> lock(installing);
  struct sigaction now {};
  if (sigaction(SIGBUS, nullptr, &now) != 0) return;
  if ((now.sa_flags & SA_SIGINFO) != 0 && now.sa_sigaction == OnBusError) return;
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  previous = now;
  sigaction(SIGBUS, &action, nullptr);
}

int TakeSlot(std::uintptr_t start, std::uintptr_t end) {
  for (int n = 0; n < kSlots; ++n) {
    std::uintptr_t free = 0;
    if (!slots[n].end.compare_exchange_strong(free, ~std::uintptr_t{0})) continue;
    slots[n].cut.store(false);
    slots[n].start.store(start);
    slots[n].end.store(end);
    return n;
  }
  return -1;
}

}  // namespace

std::size_t FileWindowAlignment() { return static_cast<std::size_t>(PageSize()); }

FileWindow FileWindow::Map(int fd, unsigned long long offset, std::size_t length) {
  FileWindow window;
  if (length == 0 || offset % PageSize() != 0) return window;
  InstallHandler();
  void* at = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(offset));
  if (at == MAP_FAILED) return window;
  const auto start = reinterpret_cast<std::uintptr_t>(at);
  window.slot_ = TakeSlot(start, start + length);
  if (window.slot_ < 0) {
    munmap(at, length);
    return window;
  }
  // Read once from start to end: the kernel reads ahead and maps more at each fault.
  madvise(at, length, MADV_SEQUENTIAL);
  window.data_ = static_cast<const char*>(at);
  window.size_ = length;
  return window;
}

FileWindow::FileWindow(FileWindow&& other) noexcept { *this = std::move(other); }

FileWindow& FileWindow::operator=(FileWindow&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = other.data_;
    size_ = other.size_;
    slot_ = other.slot_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.slot_ = -1;
  }
  return *this;
}

bool FileWindow::Cut() const { return slot_ >= 0 && slots[slot_].cut.load(); }

void FileWindow::Drop(std::size_t from, std::size_t length) {
  if (data_ == nullptr || from >= size_ || length == 0) return;
  madvise(const_cast<char*>(data_) + from, std::min(length, size_ - from), MADV_DONTNEED);
}

void FileWindow::Release() {
  if (data_ == nullptr) return;
  // Nothing touches the window from here on: its slot goes first, so no fault at an address the
  // kernel hands out again is ever taken for this window's.
  slots[slot_].end.store(0);
  slots[slot_].start.store(0);
  munmap(const_cast<char*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
  slot_ = -1;
}
