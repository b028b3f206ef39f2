#include "host/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/safe_path.h"

namespace {

constexpr int kNameTries = 64;

std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

// Random without a descriptor of its own, so a door at its descriptor limit still gets one.
uint64_t RandomNumber() {
  uint64_t value = 0;
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) == sizeof value) return value;
  return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
         (static_cast<uint64_t>(getpid()) << 40);
}

// A new file beside the old one, made here and nowhere else: O_EXCL follows no link.
int MakeTemporary(int dir, const std::string& base, std::string& name) {
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(RandomNumber()));
    name = "." + base + "." + std::string(suffix, 6);
    const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool WriteAll(int fd, const std::string& bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

// What stands at the name now, and whether it may be replaced; error says why not.
bool MayReplace(int dir, const std::string& name, const FileIdentity* expected, bool& had_old,
                struct stat& old_info, std::string& error) {
  had_old = fstatat(dir, name.c_str(), &old_info, AT_SYMLINK_NOFOLLOW) == 0;
  if (!had_old && errno != ENOENT) {
    error = Reason("cannot look at it");
    return false;
  }
  if (had_old && !S_ISREG(old_info.st_mode)) {
    error = kNotARegularFile;
    return false;
  }
  // A file nobody may write is the BBS's way of keeping it: the rename would replace it anyway.
  if (had_old && (old_info.st_mode & 0222) == 0) {
    error = "it is read-only";
    return false;
  }
  const FileIdentity now{old_info.st_dev, old_info.st_ino, old_info.st_rdev, old_info.st_mode};
  if (expected != nullptr && (!had_old || !SameObject(now, *expected))) {
    error = "it was replaced by another file during the call";
    return false;
  }
  return true;
}

// The old file's permissions, less set-user-ID, set-group-ID and sticky: a drop file never needs
// them, and a hard link planted in its place must not hand them on. A new file gets 0666 less the
// umask, as any file the program makes.
mode_t ModeFor(bool had_old, const struct stat& old_info) {
  if (had_old) return old_info.st_mode & 0777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool ReplaceFileAtomically(const std::string& path, const std::string& bytes, std::string& error,
                           const FileIdentity* expected) {
  SafeName at;
  return ResolveSafely(path, at, error) && ReplaceFileAtomically(at, bytes, error, expected);
}

bool ReplaceFileAtomically(const SafeName& at, const std::string& bytes, std::string& error,
                           const FileIdentity* expected) {
  error.clear();
  const int dir = at.dir.Get();
  bool had_old = false;
  struct stat old_info {};
  if (!MayReplace(dir, at.name, expected, had_old, old_info, error)) return false;

  std::string temp;
  const int fd = MakeTemporary(dir, at.name, temp);
  if (fd < 0) {
    error = Reason("cannot create a new file beside it");
    return false;
  }
  auto fail = [&](const std::string& what) {
    error = Reason(what);
    close(fd);
    unlinkat(dir, temp.c_str(), 0);
    return false;
  };

  if (!WriteAll(fd, bytes)) return fail("cannot write the new file");
  if (had_old && fchown(fd, old_info.st_uid, old_info.st_gid) != 0) {
    // Not permitted: the file stays the door user's, which still works for the BBS's group.
  }
  if (fchmod(fd, ModeFor(had_old, old_info)) != 0) return fail("cannot set the new file's permissions");
  if (fsync(fd) != 0) return fail("cannot flush the new file");
  if (close(fd) != 0) {
    error = Reason("cannot close the new file");
    unlinkat(dir, temp.c_str(), 0);
    return false;
  }
  if (renameat(dir, temp.c_str(), dir, at.name.c_str()) != 0) {
    error = Reason("cannot replace it");
    unlinkat(dir, temp.c_str(), 0);
    return false;
  }
  // Make the rename itself durable; a failure here no longer endangers the old or new content.
  const int dir_fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
  return true;
}
