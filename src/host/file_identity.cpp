#include "host/file_identity.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
  // /dev/tty names the caller's controlling terminal: stat would show the alias itself (5,0), so it
  // is opened to find the line it stands for. Opening never blocks and takes no terminal.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    auto identity = IdentityOfDescriptor(fd);
    // The descriptor still shows the alias node (5,0 for /dev/tty, 5,1 for /dev/console); the
    // terminal driver tells which line is behind it.
    unsigned int line = 0;
    if (identity && S_ISCHR(identity->mode) && major(identity->rdev) == 5 && ioctl(fd, TIOCGDEV, &line) == 0)
      identity->rdev = static_cast<dev_t>(line);
    close(fd);
    return identity;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FromStat(st);
}

bool SameObject(const FileIdentity& a, const FileIdentity& b) {
  if (S_ISCHR(a.mode) && S_ISCHR(b.mode)) return a.rdev == b.rdev;
  return a.dev == b.dev && a.ino == b.ino;
}
