#include "host/file_identity.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

FileIdentity FromStat(const struct stat& st) {
  return FileIdentity{st.st_dev, st.st_ino, st.st_rdev, st.st_mode};
}

}  // namespace

std::optional<FileIdentity> IdentityOfDescriptor(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return std::nullopt;
  return FromStat(st);
}

std::optional<FileIdentity> IdentityOfPath(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  // /dev/tty and /dev/console stand for another line, which only an open descriptor shows
  // (TIOCGDEV). Nothing else is opened: opening a serial line raises its DTR, and the last close
  // of one a BBS let go of would drop it and hang the caller up.
  const bool alias = st.st_rdev == makedev(5, 0) || st.st_rdev == makedev(5, 1);
  if (!S_ISCHR(st.st_mode) || !alias) return FromStat(st);
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return FromStat(st);
  unsigned int line = 0;
  if (ioctl(fd, TIOCGDEV, &line) == 0) st.st_rdev = static_cast<dev_t>(line);
  close(fd);
  return FromStat(st);
}

bool SameObject(const FileIdentity& a, const FileIdentity& b) {
  if (S_ISCHR(a.mode) && S_ISCHR(b.mode)) return a.rdev == b.rdev;
  return a.dev == b.dev && a.ino == b.ino;
}

bool IsTtyFd(int fd) {
  termios2 t{};
  return fd >= 0 && ioctl(fd, TCGETS2, &t) == 0;
}
