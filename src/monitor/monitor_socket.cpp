#include "monitor/monitor_socket.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr int kBacklog = 16;

std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string Joined(std::string dir, const std::string& name) {
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  return dir + "/" + name;
}

bool FillAddress(const std::string& path, sockaddr_un& address, std::string& error) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    error = "the socket path " + path + " is too long for a Unix socket";
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

const sockaddr* AsAddress(const sockaddr_un& address) { return reinterpret_cast<const sockaddr*>(&address); }

int NewSocket() { return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

// Held while a node's socket is looked at, replaced, made or removed: two doors with one node
// number starting together could otherwise both find the old socket stale, and the later would
// take the place of the earlier one's fresh socket. flock works on a directory, so no lock file.
void LockDirectory(int dir_fd) {
  while (flock(dir_fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

int OpenDirectoryNoFollow(const std::string& dir) {
  return open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The monitor directory opened for the lock (made first when missing) once it has passed every
// check, or -1 with error saying why. Opened without following a symbolic link, and checked on
// the open descriptor rather than by name again, so nothing can be swapped in between the checks
// and the lock; lstat says whether to make it and finds the words for a refusal.
int OpenMonitorDirectory(const std::string& dir, std::string& error) {
  struct stat named {};
  if (lstat(dir.c_str(), &named) != 0) {
    if (errno != ENOENT) {
      error = Reason("cannot look at the monitor directory " + dir);
      return -1;
    }
    if (mkdir(dir.c_str(), 0700) == 0) {
      // mkdir's mode went through the umask, which may have taken the owner's own bits as well
      // (and then not even the owner could open it). A symbolic link put in its place is left be.
      fchmodat(AT_FDCWD, dir.c_str(), 0700, AT_SYMLINK_NOFOLLOW);
    } else if (errno != EEXIST) {  // EEXIST: another door made it just now
      error = Reason("cannot make the monitor directory " + dir);
      if (errno == ENOENT) error += " (only its last part is made: the directory above must exist)";
      return -1;
    }
  }
  const int fd = OpenDirectoryNoFollow(dir);
  if (fd < 0) {
    const int open_errno = errno;
    if (lstat(dir.c_str(), &named) == 0 && S_ISLNK(named.st_mode)) {
      error = "the monitor directory " + dir + " is a symbolic link; it must be a directory of its own";
    } else if (open_errno == ENOTDIR) {
      error = dir + " is in the way of the monitor directory: it is not a directory";
    } else {
      errno = open_errno;
      error = Reason("cannot open the monitor directory " + dir);
    }
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    error = Reason("cannot look at the monitor directory " + dir);
  } else if (info.st_uid != geteuid()) {
    error = "the monitor directory " + dir + " belongs to uid " + std::to_string(info.st_uid) +
            ", not to this door's uid " + std::to_string(geteuid());
  } else if (info.st_mode & 077) {
    error = "the monitor directory " + dir + " is open to other users (mode " + Octal(info.st_mode) +
            "); it must be 0700";
  } else {
    return fd;
  }
  close(fd);
  return -1;
}

// Who answers at an existing socket file.
enum class Answer {
  kLiveDoor,  // it connected, or its queue of waiting connections is full
  kNobody,    // a crashed door's leftover: connect is refused
  kUnknown,   // no telling (errno says why)
};

Answer Probe(const sockaddr_un& address) {
  const int fd = NewSocket();
  if (fd < 0) return Answer::kUnknown;
  const int rc = connect(fd, AsAddress(address), sizeof address);
  const int saved = errno;
  close(fd);  // the live door sees a connection that ends at once
  errno = saved;
  if (rc == 0 || errno == EAGAIN) return Answer::kLiveDoor;
  return errno == ECONNREFUSED ? Answer::kNobody : Answer::kUnknown;
}

// Clears the way at path and listens there; the descriptor, with made describing the new file, or
// -1 with error saying why. The directory's lock is held.
int ListenAt(const std::string& path, const sockaddr_un& address, int node, struct stat& made,
             std::string& error) {
  struct stat existing {};
  if (lstat(path.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode)) {
      error = path + " is in the way of the monitor socket: it is not a socket";
      return -1;
    }
    switch (Probe(address)) {
      case Answer::kLiveDoor:
        error = "another door with node " + std::to_string(node) + " is listening at " + path;
        return -1;
      case Answer::kUnknown: error = Reason("cannot tell whether a door still listens at " + path); return -1;
      case Answer::kNobody:
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
          error = Reason("cannot remove the stale socket " + path);
          return -1;
        }
        break;
    }
  } else if (errno != ENOENT) {
    error = Reason("cannot look at " + path);
    return -1;
  }

  const int fd = NewSocket();
  if (fd < 0) {
    error = Reason("cannot make a socket");
    return -1;
  }
  // bind gives the new file the socket's own mode less the umask. Setting that mode to 0600 first
  // means no other user could ever connect, without touching the umask, which is the whole
  // process's and would reach the door's other threads. Only where the kernel refuses the mode on a
  // socket does the umask do it.
  const bool preset = fchmod(fd, 0600) == 0;
  const mode_t old_mask = preset ? 0 : umask(0177);
  const int bound = bind(fd, AsAddress(address), sizeof address);
  const int bind_errno = errno;
  if (!preset) umask(old_mask);
  if (bound != 0) {
    errno = bind_errno;
    error = Reason("cannot make the monitor socket " + path);
    close(fd);
    return -1;
  }
  // Exactly 0600: the umask may also have taken the owner's own bits.
  if (chmod(path.c_str(), 0600) != 0 || lstat(path.c_str(), &made) != 0 || listen(fd, kBacklog) != 0) {
    error = Reason("cannot listen at " + path);
    unlink(path.c_str());
    close(fd);
    return -1;
  }
  return fd;
}

std::optional<int> NodeOfName(std::string_view name) {
  constexpr std::string_view kPrefix = "node", kSuffix = ".sock";
  if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix)) {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  // One name per node: "node01.sock" would be a second name for node 1.
  if (digits.size() > 9 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  int node = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    node = node * 10 + (c - '0');
  }
  return node;
}

int OpenSpare() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

// Descriptors are handed out lowest first: one at or above the limit less the headroom means
// every one below it is taken, so fewer than the headroom are left.
bool WithinHeadroom(int fd) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  return static_cast<rlim_t>(fd) + MonitorListener::kDescriptorHeadroom >= limit.rlim_cur;
}

std::string DirectoryPart(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The monitor directory opened and checked for a watcher, or -1 with error saying why.
int OpenWatchedDirectory(const std::string& dir, bool pointed, uid_t& owner, std::string& error) {
  const int fd = OpenDirectoryNoFollow(dir);
  if (fd < 0) {
    struct stat named {};
    if (lstat(dir.c_str(), &named) == 0 && S_ISLNK(named.st_mode)) {
      error = "the monitor directory " + dir + " is a symbolic link";
    } else {
      error = Reason("cannot open the monitor directory " + dir);
    }
    return -1;
  }
  struct stat info {};
  const uid_t me = geteuid();
  if (fstat(fd, &info) != 0) {
    error = Reason("cannot look at the monitor directory " + dir);
  } else if (info.st_mode & 077) {
    error = "the monitor directory " + dir + " is open to other users (mode " + Octal(info.st_mode) + ")";
  } else if (info.st_uid != me && (me != 0 || !pointed)) {
    error = "the monitor directory " + dir + " belongs to uid " + std::to_string(info.st_uid) +
            ", not to this watcher's uid " + std::to_string(me);
    if (me == 0) error += " (name it, as a path or TIDMRK_MONITOR_DIR, to watch that user's door)";
  } else {
    owner = info.st_uid;
    return fd;
  }
  close(fd);
  return -1;
}

}  // namespace

bool CheckWatchedDirectory(const std::string& dir, bool pointed, uid_t& owner, std::string& error) {
  const int fd = OpenWatchedDirectory(dir, pointed, owner, error);
  if (fd < 0) return false;
  close(fd);
  return true;
}

std::string MonitorDirectory(const EnvLookup& env) {
  const auto lookup = [&env](const std::string& name) -> std::optional<std::string> {
    if (env) return env(name);
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  if (auto own = lookup("TIDMRK_MONITOR_DIR"); own && !own->empty()) return *own;
  // The runtime directory is the user's own and goes at log-out. A relative one is ignored, as
  // the convention for it asks.
  if (auto runtime = lookup("XDG_RUNTIME_DIR"); runtime && runtime->starts_with('/'))
    return Joined(*runtime, "tidmrk");
  return "/tmp/tidmrk-" + std::to_string(geteuid());
}

std::string MonitorSocketPath(const std::string& dir, int node) {
  return Joined(dir, "node" + std::to_string(node) + ".sock");
}

MonitorListener::MonitorListener(const std::string& dir, int node)
    : dir_(dir), path_(MonitorSocketPath(dir, node)) {
  if (dir.empty()) {
    error_ = "no monitor directory";
    return;
  }
  if (node < 0) {
    error_ = "no monitor socket for node " + std::to_string(node);
    return;
  }
  sockaddr_un address;
  if (!FillAddress(path_, address, error_)) return;
  const int dir_fd = OpenMonitorDirectory(dir_, error_);
  if (dir_fd < 0) return;
  LockDirectory(dir_fd);
  struct stat made {};
  fd_ = ListenAt(path_, address, node, made, error_);
  dev_ = made.st_dev;
  ino_ = made.st_ino;
  close(dir_fd);
  if (fd_ >= 0) spare_ = OpenSpare();
}

MonitorListener::~MonitorListener() {
  if (fd_ < 0) return;
  const int dir_fd = OpenDirectoryNoFollow(dir_);
  if (dir_fd >= 0) LockDirectory(dir_fd);
  // The inode number cannot have gone to another file: the listening socket holds on to its own
  // file's inode even after someone else unlinks the name. Unlinked before the socket closes, so
  // no other door ever finds it stale and replaces it in between.
  struct stat now {};
  if (lstat(path_.c_str(), &now) == 0 && S_ISSOCK(now.st_mode) && now.st_dev == dev_ && now.st_ino == ino_) {
    unlink(path_.c_str());
  }
  close(fd_);
  if (dir_fd >= 0) close(dir_fd);
  if (spare_ >= 0) close(spare_);
}

int MonitorListener::Accept() {
  if (fd_ < 0) return -1;
  starved_ = false;
  if (spare_ < 0) spare_ = OpenSpare();  // given up at the limit once, taken again when there is room
  for (;;) {
    const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if ((errno == EMFILE || errno == ENFILE) && ShedOne()) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) starved_ = true;
      return -1;  // EAGAIN: nobody waiting now
    }
    if (PeerAllowed(fd) && !WithinHeadroom(fd)) return fd;
    close(fd);
    ++refused_;
  }
}

// The spare descriptor given up for one waiting connection, which is closed at once, and taken
// again. False when there is no spare, or nobody was waiting after all.
bool MonitorListener::ShedOne() {
  if (spare_ < 0) return false;
  close(spare_);
  const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  const int accept_errno = errno;
  if (fd >= 0) {
    close(fd);
    ++refused_;
  }
  spare_ = OpenSpare();
  errno = fd >= 0 ? 0 : accept_errno;
  return fd >= 0;
}

int ConnectMonitor(const std::string& path, std::string& error, bool pointed) {
  error.clear();
  sockaddr_un address;
  // A path a door could not have listened at.
  if (!FillAddress(path, address, error)) return -1;
  uid_t owner = 0;
  const int dir_fd = OpenWatchedDirectory(DirectoryPart(path), pointed, owner, error);
  if (dir_fd < 0) return -1;
  const std::string name = path.substr(path.find_last_of('/') + 1);
  struct stat info {};
  // The socket as it stands in the directory just checked, reached through that directory's
  // descriptor: a name swapped on the way there cannot lead anywhere else.
  const std::string via = "/proc/self/fd/" + std::to_string(dir_fd) + "/" + name;
  int fd = -1;
  // A missing name and a refused connect are told the same way, as connect would tell either.
  // NOLINTNEXTLINE(bugprone-branch-clone): the same message at two different steps
  if (fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    error = Reason("cannot connect to " + path);
  } else if (!S_ISSOCK(info.st_mode)) {
    error = path + " is not a socket";
  } else if (FillAddress(via, address, error) && (fd = NewSocket()) < 0) {
    error = Reason("cannot make a socket");
  } else if (fd >= 0 && connect(fd, AsAddress(address), sizeof address) != 0) {
    // A Unix socket connects at once or not at all: EAGAIN is a door whose queue is full, not a
    // connection still on its way.
    error = Reason("cannot connect to " + path);
  } else if (fd >= 0) {
    ucred door{};
    socklen_t size = sizeof door;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &door, &size) != 0 || size != sizeof door) {
      error = Reason("cannot tell who serves " + path);
    } else if (door.uid != owner) {
      // Only the directory's owner could have made a door there: whatever accepted is not one.
      error = path + " is served by uid " + std::to_string(door.uid) + ", not by a door of uid " +
              std::to_string(owner);
    } else {
      close(dir_fd);
      return fd;
    }
  }
  if (fd >= 0) close(fd);
  close(dir_fd);
  return -1;
}

std::vector<std::pair<int, std::string>> ListMonitorSockets(const std::string& dir) {
  std::vector<std::pair<int, std::string>> found;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return found;
  while (const dirent* entry = readdir(listing)) {
    const std::optional<int> node = NodeOfName(entry->d_name);
    if (!node) continue;
    const std::string path = Joined(dir, entry->d_name);
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) found.emplace_back(*node, path);
  }
  closedir(listing);
  std::sort(found.begin(), found.end());
  return found;
}

bool PeerAllowed(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // A failed look leaves uid 0 in peer: that must not pass for root.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return false;
  return peer.uid == geteuid() || peer.uid == 0;
}
