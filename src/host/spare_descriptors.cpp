/*
 * Occupies descriptor slots with /dev/null until they are needed; a slot at -1, from a failed open
 * or Release, is neither counted nor closed.
 */
#include "host/spare_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

SpareDescriptors::SpareDescriptors() {
  for (int& fd : fds_) fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

SpareDescriptors::~SpareDescriptors() { Release(); }

void SpareDescriptors::Release() {
  for (int& fd : fds_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

int SpareDescriptors::Held() const {
  int held = 0;
  for (int fd : fds_) held += fd >= 0;
  return held;
}
