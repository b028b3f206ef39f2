#include "host/safe_path.h"

#include "host/regular_file.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string_view>

namespace {

// As many as the kernel follows in one path.
constexpr int kMostLinks = 40;

std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

void SplitInto(std::string_view path, std::deque<std::string>& parts) {
  std::deque<std::string> found;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty()) found.emplace_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  parts.insert(parts.begin(), found.begin(), found.end());
}

bool Trusted(uid_t owner) { return owner == geteuid() || owner == 0; }

// Why the link at name in dir is not followed, or "" when it may be.
std::string RefusalOf(int dir, const std::string& name, const struct stat& link) {
  struct stat where {};
  if (fstat(dir, &where) != 0) return Reason(name);
  if (!Trusted(link.st_uid)) {
    return name + " is a symbolic link of another user (uid " + std::to_string(link.st_uid) + ")";
  }
  if (!Trusted(where.st_uid) || (where.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return name + " is a symbolic link in a directory others may write";
  }
  return "";
}

// The link's text, taken from the very link that was checked: a link never changes, so the
// same inode before and after the read means the text is that link's.
bool ReadLinkChecked(int dir, const std::string& name, const struct stat& checked, std::string& target,
                     std::string& error) {
  // Some file systems give a link's size as 0 (/proc's): room for a whole path then.
  const auto size = static_cast<std::size_t>(checked.st_size);
  std::string text((size > 0 ? size : std::size_t{4096}) + 1, '\0');
  const ssize_t n = readlinkat(dir, name.c_str(), text.data(), text.size());
  struct stat again {};
  if (n < 0 || static_cast<std::size_t>(n) >= text.size() ||
      fstatat(dir, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 || again.st_ino != checked.st_ino ||
      again.st_dev != checked.st_dev) {
    error = name + " changed while it was looked at";
    return false;
  }
  target.assign(text.data(), static_cast<std::size_t>(n));
  return true;
}

FileDescriptor OpenDirectory(int at, const char* name) {
  return FileDescriptor(openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The directory the path's last name is in, opened in one call when no symbolic link lies on the
// way to it (RESOLVE_NO_SYMLINKS): where the walk would stand after its directories, without a
// system call or three for each of them. Invalid on any failure (a link on the way, a missing
// directory, a kernel without openat2): the walk then goes from the start and gives its answer.
FileDescriptor OpenParentWithoutLinks(const std::string& path, std::string& last) {
  const auto slash = path.rfind('/');
  last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return FileDescriptor();
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  return FileDescriptor(static_cast<int>(syscall(SYS_openat2, AT_FDCWD, parent.c_str(), &how, sizeof how)));
}

// The regular file at a resolved name opened for reading, never blocking and never a device: it
// is looked at first, and the descriptor must be the same file.
FileDescriptor OpenRegularAt(const SafeName& at, struct stat& info, std::string& error) {
  struct stat named {};
  if (fstatat(at.dir.Get(), at.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    error = Reason("cannot read it");
    return FileDescriptor();
  }
  if (!S_ISREG(named.st_mode)) {
    error = kNotARegularFile;
    return FileDescriptor();
  }
  FileDescriptor fd(
      openat(at.dir.Get(), at.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid()) {
    error = Reason("cannot read it");
    return fd;
  }
  if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_ino != named.st_ino ||
      info.st_dev != named.st_dev) {
    error = "it changed while it was opened";
    return FileDescriptor();
  }
  return fd;
}

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

bool ResolveSafely(const std::string& path, SafeName& out, std::string& error) {
  error.clear();
  if (path.empty()) {
    error = "no file name";
    return false;
  }
  std::deque<std::string> parts;
  std::string last_name;
  FileDescriptor dir = OpenParentWithoutLinks(path, last_name);
  if (dir.Valid()) {
    parts.push_back(std::move(last_name));
  } else {
    dir = OpenDirectory(AT_FDCWD, path[0] == '/' ? "/" : ".");
    SplitInto(path, parts);
  }
  // "name/" stands for a directory; so do "/", "." and ".." at the end.
  const bool names_directory = path.back() == '/';
  int links = 0;
  while (dir.Valid() && !parts.empty()) {
    const std::string part = std::move(parts.front());
    parts.pop_front();
    const bool last = parts.empty();
    if (last && (names_directory || part == "." || part == "..")) break;
    if (part == ".") continue;
    struct stat info {};
    if (fstatat(dir.Get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT && last) {  // a file still to be made
        out.dir = std::move(dir);
        out.name = part;
        return true;
      }
      error = Reason(part);
      return false;
    }
    if (S_ISLNK(info.st_mode)) {
      if (++links > kMostLinks) {
        error = "too many symbolic links on the way";
        return false;
      }
      if (error = RefusalOf(dir.Get(), part, info); !error.empty()) return false;
      std::string target;
      if (!ReadLinkChecked(dir.Get(), part, info, target, error)) return false;
      if (target.empty()) {
        error = part + " is an empty symbolic link";
        return false;
      }
      if (target[0] == '/') dir = OpenDirectory(AT_FDCWD, "/");
      if (target.back() == '/' && last) {
        error = "it names a directory";
        return false;
      }
      SplitInto(target, parts);
      continue;
    }
    if (last) {
      out.dir = std::move(dir);
      out.name = part;
      return true;
    }
    if (!S_ISDIR(info.st_mode)) {
      error = part + " is not a directory";
      return false;
    }
    dir = OpenDirectory(dir.Get(), part.c_str());
  }
  if (!dir.Valid()) {
    error = Reason("cannot open a directory on the way");
  } else {
    error = "it names a directory";
  }
  return false;
}

bool ReadFileSafely(const std::string& path, std::size_t limit, std::string& bytes, FileIdentity& identity,
                    std::string& error) {
  bytes.clear();
  SafeName at;
  return ResolveSafely(path, at, error) && ReadFileAt(at, limit, bytes, identity, error);
}

bool ReadFileAt(const SafeName& at, std::size_t limit, std::string& bytes, FileIdentity& identity,
                std::string& error) {
  bytes.clear();
  struct stat info {};
  const FileDescriptor fd = OpenRegularAt(at, info, error);
  if (!fd.Valid()) return false;
  if (static_cast<unsigned long long>(info.st_size) > limit) {
    error = "it is larger than " + SizeInWords(limit);
    return false;
  }
  identity = FileIdentity{info.st_dev, info.st_ino, info.st_rdev, info.st_mode};
  // Back to blocking: a regular file never waits, and a read must not stop short with EAGAIN.
  // O_NONBLOCK is the only status flag the open set.
  fcntl(fd.Get(), F_SETFL, 0);
  // Read straight into bytes, with room for the whole file and one byte more, so that the
  // second read sees the end.
  std::size_t have = 0;
  bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
  for (;;) {
    if (have == bytes.size()) bytes.resize(have + 65536);
    const ssize_t n = read(fd.Get(), bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = Reason("cannot read it");
      bytes.clear();
      return false;
    }
    if (n == 0) {
      bytes.resize(have);
      return true;
    }
    have += static_cast<std::size_t>(n);
    // A file that grows while it is read is held to the same limit.
    if (have > limit) {
      error = "it is larger than " + SizeInWords(limit);
      bytes.clear();
      return false;
    }
  }
}

std::string SizeInWords(std::size_t bytes) {
  constexpr std::size_t kMegabyte = std::size_t{1024} * 1024;
  if (bytes >= kMegabyte && bytes % kMegabyte == 0) return std::to_string(bytes / kMegabyte) + " MB";
  return std::to_string(bytes) + " bytes";
}

std::string RegularFileStart(const std::string& path, std::size_t most) {
  const FileDescriptor fd(OpenRegularFile(path));
  std::string bytes(most, '\0');
  std::size_t have = 0;
  while (fd.Valid() && have < most) {
    const ssize_t n = read(fd.Get(), bytes.data() + have, most - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  return bytes;
}

long long RegularFileSize(const std::string& path) {
  const FileDescriptor fd(OpenRegularFile(path));
  struct stat info {};
  if (!fd.Valid() || fstat(fd.Get(), &info) != 0) return -1;
  return static_cast<long long>(info.st_size);
}

bool RemoveFileSafely(const std::string& path, const FileIdentity& expected) {
  SafeName at;
  std::string error;
  struct stat info {};
  if (!ResolveSafely(path, at, error) ||
      fstatat(at.dir.Get(), at.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  if (!SameObject(FileIdentity{info.st_dev, info.st_ino, info.st_rdev, info.st_mode}, expected)) return false;
  return unlinkat(at.dir.Get(), at.name.c_str(), 0) == 0;
}
