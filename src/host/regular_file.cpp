#include "host/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

int OpenRegularFile(const std::string& path) {
  // A look first, so a device is never opened at all (opening some has effects of its own); the
  // descriptor's own fstat below is what counts, should the name change in between.
  struct stat named {};
  if (stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
    errno = S_ISDIR(named.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    errno = why;
    return -1;
  }
  // O_NONBLOCK is the only status flag the open set: clearing them all clears it.
  fcntl(fd, F_SETFL, 0);
  return fd;
}

unsigned long long RegularFileBytes(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < 0) return 0;
  return static_cast<unsigned long long>(st.st_size);
}

void CloseRegularFile(int fd) { close(fd); }
