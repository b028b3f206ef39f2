/*
 * Keeps a fixed table of what must be put back on shared descriptors, so a fatal-signal path can
 * walk it without locks or allocation. Claim takes a place, the setters store values in it, and
 * Release frees it on the normal path. A negative entry is ignored by the setters and Release, so
 * a full table costs the emergency copy and nothing else.
 */
#include "link/link_restore.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>

namespace {

struct Entry {
  std::atomic<int> fd{-1};
  std::atomic<bool> has_termios{false};
  std::atomic<bool> has_flags{false};
  std::atomic<bool> has_nodelay{false};
  termios2 settings{};
  int flags = 0;
  int nodelay = 0;
};
constexpr int kEntries = 16;
Entry g_entries[kEntries];

}  // namespace

namespace link_restore {

int Claim(int fd) {
  for (int i = 0; i < kEntries; ++i) {
    int free_fd = -1;
    if (g_entries[i].fd.compare_exchange_strong(free_fd, fd)) return i;
  }
  return -1;
}

void SetTermios(int entry, const termios2& settings) {
  if (entry < 0) return;
  // The flag is down while the settings are copied, so a signal arriving midway skips them instead
  // of applying a half-written structure.
  g_entries[entry].has_termios = false;
  g_entries[entry].settings = settings;
  g_entries[entry].has_termios = true;
}

void SetFlags(int entry, int flags) {
  if (entry < 0) return;
  g_entries[entry].has_flags = false;
  g_entries[entry].flags = flags;
  g_entries[entry].has_flags = true;
}

void SetNoDelay(int entry, int nodelay) {
  if (entry < 0) return;
  g_entries[entry].has_nodelay = false;
  g_entries[entry].nodelay = nodelay;
  g_entries[entry].has_nodelay = true;
}

void Release(int entry) {
  if (entry < 0) return;
  // The flags go down before fd becomes -1: once the place is free, a new Claim must not inherit
  // the old values.
  g_entries[entry].has_termios = false;
  g_entries[entry].has_flags = false;
  g_entries[entry].has_nodelay = false;
  g_entries[entry].fd = -1;
}

void EmergencyRestore() {
  for (Entry& entry : g_entries) {
    const int fd = entry.fd.load();
    if (fd < 0) continue;
    if (entry.has_termios.load()) {
      termios2 t = entry.settings;
      t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
      ioctl(fd, TCSETS2, &t);
    }
    if (entry.has_flags.load()) fcntl(fd, F_SETFL, entry.flags);
    if (entry.has_nodelay.load())
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &entry.nodelay, sizeof entry.nodelay);
  }
}

}  // namespace link_restore
