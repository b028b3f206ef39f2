#include "link/fd_link.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "link/link_restore.h"

namespace {

bool IsSocket(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

bool IsTcp(int fd) {
  int protocol = 0;
  socklen_t length = sizeof protocol;
  return getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &length) == 0 && protocol == IPPROTO_TCP;
}

// TCP_NODELAY as it is (0 or 1), or -1 for no TCP socket.
int NoDelay(int fd) {
  int value = 0;
  socklen_t length = sizeof value;
  if (!IsTcp(fd) || getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length) != 0) return -1;
  return value != 0 ? 1 : 0;
}

int Moved(ssize_t n) {
  if (n > 0) return static_cast<int>(n);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  return ByteLink::kHungUp;  // end of file, EIO (a pty's other side closed), a reset, a broken pipe
}

}  // namespace

LinkFds::LinkFds(int in_fd, int out_fd, FdOwnership ownership)
    : in_(in_fd), out_(out_fd), ownership_(ownership), socket_out_(IsSocket(out_fd)) {
  // A program the door runs (the sysop's shell) must never hold the caller's link. The flag is
  // the descriptor's own, not shared with the BBS's copy.
  if (ownership_ == FdOwnership::kInherited) {
    for (int fd : {in_, out_}) {
      if (const int flags = fcntl(fd, F_GETFD); flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
  }
  Prepare(saved_in_, in_);
  if (out_ != in_) Prepare(saved_out_, out_);
}

LinkFds::~LinkFds() {
  RestoreFlags();
  for (Saved* saved : {&saved_in_, &saved_out_}) link_restore::Release(saved->entry);
  if (ownership_ == FdOwnership::kBorrowed) return;
  close(in_);
  if (out_ != in_) close(out_);
}

// O_NONBLOCK lives in the open file description and TCP_NODELAY in the socket, both shared with
// the BBS on an inherited descriptor: what was found is kept to be put back, also by a
// fatal-signal path.
void LinkFds::Prepare(Saved& saved, int fd) {
  saved.fd = fd;
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) saved.flags = flags;
  if (NoDelay(fd) == 0) saved.nodelay = 0;
  if (ownership_ != FdOwnership::kOpened && (saved.flags >= 0 || saved.nodelay >= 0)) {
    saved.entry = link_restore::Claim(fd);
    if (saved.flags >= 0) link_restore::SetFlags(saved.entry, saved.flags);
    if (saved.nodelay >= 0) link_restore::SetNoDelay(saved.entry, saved.nodelay);
  }
  if (saved.flags >= 0) fcntl(fd, F_SETFL, saved.flags | O_NONBLOCK);
  if (saved.nodelay >= 0) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
}

void LinkFds::RestoreFlags() {
  if (ownership_ == FdOwnership::kOpened) return;  // closed at the end: nobody else sees it
  for (const Saved* saved : {&saved_in_, &saved_out_}) {
    if (saved->flags >= 0) fcntl(saved->fd, F_SETFL, saved->flags);
    if (saved->nodelay >= 0)
      setsockopt(saved->fd, IPPROTO_TCP, TCP_NODELAY, &saved->nodelay, sizeof saved->nodelay);
  }
}

int LinkFds::Read(uint8_t* out, int max) { return Moved(read(in_, out, static_cast<size_t>(max))); }

int LinkFds::Write(const uint8_t* data, int count) {
  if (count <= 0) return 0;
  const ssize_t n = socket_out_ ? send(out_, data, static_cast<size_t>(count), MSG_NOSIGNAL)
                                : write(out_, data, static_cast<size_t>(count));
  if (n == 0) return 0;
  return Moved(n);
}

int ConnectTcp(const std::string& host, const std::string& port, int timeout_ms, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    error = gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  error = "no address";
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    int rc = connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int soerr = 0;
      socklen_t len = sizeof soerr;
      rc = poll(&p, 1, timeout_ms) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len) == 0 &&
                   soerr == 0
               ? 0
               : -1;
      if (soerr) errno = soerr;
      if (rc != 0 && soerr == 0) errno = ETIMEDOUT;
    }
    if (rc != 0) {
      error = std::strerror(errno);
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}
