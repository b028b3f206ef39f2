/*
 * Holds the master side of a pseudo-terminal so a test can play the far end of a line, and reads a
 * tty's settings back for checking. The constructor leaves either an open master with its slave
 * path, or a descriptor of -1.
 */
#include "fakes/pty_peer.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

PtyPeer::PtyPeer() {
  fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return;
  if (grantpt(fd_) != 0 || unlockpt(fd_) != 0 || !ptsname(fd_)) {
    Close();
    return;
  }
  slave_path_ = ptsname(fd_);
}

PtyPeer::~PtyPeer() { Close(); }

// Resetting fd_ to -1 keeps the destructor from closing the same descriptor number again after an
// explicit hang-up.
void PtyPeer::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool PtyPeer::Write(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return false;
    }
  }
  return true;
}

// The timeout starts afresh for each chunk, so it limits silence and not the total time. The last
// chunk may carry the result past want bytes.
std::string PtyPeer::Read(size_t want, int timeout_ms) {
  std::string got;
  char chunk[4096];
  while (got.size() < want) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN)) break;
    ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n <= 0) break;
    got.append(chunk, static_cast<size_t>(n));
  }
  return got;
}

std::optional<std::string> TtySettingsSnapshot(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the tty from becoming
  // the controlling terminal.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  termios2 t{};
  bool ok = ioctl(fd, TCGETS2, &t) == 0;
  close(fd);
  if (!ok) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(&t), sizeof t);
}

std::optional<TtyFacts> TtyDescribe(const std::string& path) {
  auto bytes = TtySettingsSnapshot(path);
  if (!bytes || bytes->size() != sizeof(termios2)) return std::nullopt;
  termios2 t{};
  std::copy(bytes->begin(), bytes->end(), reinterpret_cast<char*>(&t));
  TtyFacts facts;
  // termios2 carries the speed as a plain number, so no table of B constants is needed.
  facts.speed = t.c_ospeed;
  switch (t.c_cflag & CSIZE) {
    case CS5: facts.data_bits = 5; break;
    case CS6: facts.data_bits = 6; break;
    case CS7: facts.data_bits = 7; break;
    default: facts.data_bits = 8; break;
  }
  facts.parity = (t.c_cflag & PARENB) != 0;
  facts.parity_odd = (t.c_cflag & PARODD) != 0;
  facts.raw = !(t.c_lflag & (ICANON | ECHO)) && !(t.c_oflag & OPOST);
  facts.hang_up_on_close = (t.c_cflag & HUPCL) != 0;
  return facts;
}
