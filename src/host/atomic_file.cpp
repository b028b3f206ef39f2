#include "host/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

// The file a name finally stands for, so replacing a symbolic link replaces its target.
std::string FinalTarget(const std::string& path) {
  struct stat link_info {};
  if (lstat(path.c_str(), &link_info) != 0 || !S_ISLNK(link_info.st_mode)) return path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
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

}  // namespace

bool ReplaceFileAtomically(const std::string& path, const std::string& bytes, std::string& error) {
  error.clear();
  if (path.empty()) {
    error = "no file name";
    return false;
  }
  const std::string target = FinalTarget(path);
  const std::string directory = DirectoryOf(target);

  struct stat old_info {};
  const bool had_old = stat(target.c_str(), &old_info) == 0;
  if (had_old && !S_ISREG(old_info.st_mode)) {
    error = target + " is not a regular file";
    return false;
  }
  // A file nobody may write is the BBS's way of keeping it: the rename would replace it anyway.
  if (had_old && (old_info.st_mode & 0222) == 0) {
    error = target + " is read-only";
    return false;
  }

  std::string name = directory + "/." + BaseOf(target) + ".XXXXXX";
  std::vector<char> temp(name.begin(), name.end());
  temp.push_back('\0');
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = Reason("cannot create a new file in " + directory);
    return false;
  }
  const std::string temp_path(temp.data());

  auto fail = [&](const std::string& what) {
    error = Reason(what);
    close(fd);
    unlink(temp_path.c_str());
    return false;
  };

  if (!WriteAll(fd, bytes)) return fail("cannot write " + temp_path);
  mode_t mode;
  if (had_old) {
    mode = old_info.st_mode & 07777;
    // Keep the BBS's ownership when the door runs as another user that may give it away (root).
    if (fchown(fd, old_info.st_uid, old_info.st_gid) != 0) {
      // Not permitted: the file stays the door user's, which still works for the BBS's group.
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(fd, mode) != 0) return fail("cannot set the permissions of " + temp_path);
  if (fsync(fd) != 0) return fail("cannot flush " + temp_path);
  if (close(fd) != 0) {
    error = Reason("cannot close " + temp_path);
    unlink(temp_path.c_str());
    return false;
  }
  if (rename(temp_path.c_str(), target.c_str()) != 0) {
    error = Reason("cannot replace " + target);
    unlink(temp_path.c_str());
    return false;
  }
  // Make the rename itself durable; a failure here no longer endangers the old or new content.
  const int dir_fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
  return true;
}
