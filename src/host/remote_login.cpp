#include "host/remote_login.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The slave side's majors (UNIX98_PTY_SLAVE_MAJOR and the seven after it); newer kernels put
// every slave under the first with a wide minor.
constexpr unsigned kFirstSlaveMajor = 136, kSlaveMajors = 8, kMinorsPerMajor = 256;

std::string LinkTarget(const fs::path& path) {
  std::error_code ec;
  return fs::read_symlink(path, ec).string();
}

// The inode in a descriptor's link text such as "socket:[123]" or "pipe:[45]"; 0 for another kind.
unsigned long InodeOf(const std::string& target, const std::string& kind) {
  if (!target.starts_with(kind + ":[")) return 0;
  try {
    return std::stoul(target.substr(kind.size() + 2));
  } catch (...) {
    return 0;
  }
}

// The tty-index line of a ptmx descriptor's fdinfo, or -1.
int TtyIndex(const fs::path& fdinfo) {
  std::ifstream in(fdinfo);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("tty-index:")) continue;
    try {
      return std::stoi(line.substr(10));
    } catch (...) {
      return -1;
    }
  }
  return -1;
}

// Socket inodes of a /proc/<pid>/net/{tcp,tcp6,udp,udp6} table (the tenth column).
void AddNetworkInodes(const fs::path& table, std::set<unsigned long>& inodes) {
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string field;
    for (int column = 0; column < 10 && fields >> field; ++column) {
    }
    try {
      inodes.insert(std::stoul(field));
    } catch (...) {
    }
  }
}

// What one readable process holds, as far as the question needs.
struct Process {
  fs::path dir;
  bool holds_master = false;
  std::set<unsigned long> sockets, pipes;
  unsigned long stdin_socket = 0, stdin_pipe = 0;  // its standard input, when one of those
};

// False when the process's descriptors cannot be read (gone, or another user's).
bool LookAt(const fs::path& dir, int index, Process& process) {
  std::error_code ec;
  fs::directory_iterator fds(dir / "fd", ec);
  if (ec) return false;
  process.dir = dir;
  for (const auto& entry : fds) {
    const std::string target = LinkTarget(entry.path());
    const bool is_stdin = entry.path().filename() == "0";
    if (target == "/dev/ptmx" || target == "/dev/pts/ptmx") {
      if (TtyIndex(dir / "fdinfo" / entry.path().filename()) == index) process.holds_master = true;
    } else if (const unsigned long socket = InodeOf(target, "socket")) {
      process.sockets.insert(socket);
      if (is_stdin) process.stdin_socket = socket;
    } else if (const unsigned long pipe = InodeOf(target, "pipe")) {
      process.pipes.insert(pipe);
      if (is_stdin) process.stdin_pipe = pipe;
    }
  }
  return true;
}

bool HoldsNetworkSocket(const Process& process) {
  if (process.sockets.empty()) return false;
  std::set<unsigned long> network;
  for (const char* table : {"tcp", "tcp6", "udp", "udp6"})
    AddNetworkInodes(process.dir / "net" / table, network);
  for (unsigned long inode : process.sockets) {
    if (network.count(inode)) return true;
  }
  return false;
}

bool IsProcessEntry(const std::string& name) {
  return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

// The inode of a Unix socket's peer, from the kernel's socket diagnostics; 0 when unknown.
unsigned long UnixPeer(unsigned long inode) {
  const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return 0;
  struct {
    nlmsghdr header;
    unix_diag_req request;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST;
  ask.request.sdiag_family = AF_UNIX;
  ask.request.udiag_states = ~0U;
  ask.request.udiag_ino = static_cast<unsigned>(inode);
  ask.request.udiag_show = UDIAG_SHOW_PEER;
  ask.request.udiag_cookie[0] = ask.request.udiag_cookie[1] = INET_DIAG_NOCOOKIE;
  alignas(nlmsghdr) char answer[1024];
  const ssize_t got = send(fd, &ask, sizeof ask, 0) == static_cast<ssize_t>(sizeof ask)
                          ? recv(fd, answer, sizeof answer, 0)
                          : -1;
  close(fd);
  if (got < static_cast<ssize_t>(NLMSG_LENGTH(sizeof(unix_diag_msg)))) return 0;
  const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
  if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || !NLMSG_OK(header, got)) return 0;
  int room = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof(unix_diag_msg)));
  const auto* attribute = reinterpret_cast<const rtattr*>(static_cast<const char*>(NLMSG_DATA(header)) +
                                                          NLMSG_ALIGN(sizeof(unix_diag_msg)));
  unsigned long peer = 0;
  for (; RTA_OK(attribute, room); attribute = RTA_NEXT(attribute, room)) {
    if (attribute->rta_type == UNIX_DIAG_PEER && RTA_PAYLOAD(attribute) >= sizeof(uint32_t)) {
      uint32_t value = 0;
      std::memcpy(&value, RTA_DATA(attribute), sizeof value);
      peer = value;
    }
  }
  return peer;
}

// A terminal server run inetd style has its connection on standard input; one run by a relay
// (socat's EXEC over a socket pair or pipes) has the relay there, which holds the connection.
// Only standard input is followed: a terminal emulator's other sockets (the display, the
// journal) lead to programs that may well listen on the network without serving this terminal.
bool StdinReachesTheNetwork(const Process& holder, const std::vector<Process>& all) {
  const unsigned long peer = holder.stdin_socket ? UnixPeer(holder.stdin_socket) : 0;
  for (const Process& other : all) {
    if (other.dir == holder.dir) continue;
    const bool relay =
        (peer && other.sockets.count(peer)) || (holder.stdin_pipe && other.pipes.count(holder.stdin_pipe));
    if (relay && HoldsNetworkSocket(other)) return true;
  }
  return false;
}

}  // namespace

int PtsNumber(const FileIdentity& terminal) {
  if (!S_ISCHR(terminal.mode)) return -1;
  const unsigned major_number = major(terminal.rdev);
  if (major_number < kFirstSlaveMajor || major_number >= kFirstSlaveMajor + kSlaveMajors) return -1;
  return static_cast<int>((major_number - kFirstSlaveMajor) * kMinorsPerMajor + minor(terminal.rdev));
}

TerminalSide WhoIsAtTheOtherSide(const FileIdentity& terminal, const std::string& proc) {
  const int index = PtsNumber(terminal);
  if (index < 0) return TerminalSide::kLocal;
  // A process that has gone meanwhile, or another user's that /proc will not show, is left out:
  // the master may be there, so the answer is only known when some process is seen to hold it.
  std::vector<Process> seen;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(proc, ec)) {
    if (!IsProcessEntry(entry.path().filename().string())) continue;
    Process process;
    if (LookAt(entry.path(), index, process)) seen.push_back(std::move(process));
  }
  bool found = false;
  for (const Process& holder : seen) {
    if (!holder.holds_master) continue;
    if (HoldsNetworkSocket(holder) || StdinReachesTheNetwork(holder, seen)) return TerminalSide::kNetwork;
    found = true;
  }
  return found ? TerminalSide::kLocal : TerminalSide::kUnknown;
}
