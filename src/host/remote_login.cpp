#include "host/remote_login.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The slave side's majors (UNIX98_PTY_SLAVE_MAJOR and the seven after it); newer kernels put
// every slave under the first with a wide minor.
constexpr unsigned kFirstSlaveMajor = 136, kSlaveMajors = 8, kMinorsPerMajor = 256;

std::string LinkTarget(const fs::path& path) {
  std::error_code ec;
  return fs::read_symlink(path, ec).string();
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

struct Holder {
  bool holds_master = false;
  std::set<unsigned long> sockets;
};

// What one process holds: whether a descriptor is the master of pts number `index`, and the
// inodes of its sockets. False when its descriptors cannot be read.
bool LookAt(const fs::path& process, int index, Holder& holder) {
  std::error_code ec;
  fs::directory_iterator fds(process / "fd", ec);
  if (ec) return false;
  for (const auto& entry : fds) {
    const std::string target = LinkTarget(entry.path());
    if (target == "/dev/ptmx" || target == "/dev/pts/ptmx") {
      if (TtyIndex(process / "fdinfo" / entry.path().filename()) == index) holder.holds_master = true;
    } else if (target.starts_with("socket:[")) {
      try {
        holder.sockets.insert(std::stoul(target.substr(8)));
      } catch (...) {
      }
    }
  }
  return true;
}

bool HoldsNetworkSocket(const fs::path& process, const Holder& holder) {
  if (holder.sockets.empty()) return false;
  std::set<unsigned long> network;
  for (const char* table : {"tcp", "tcp6", "udp", "udp6"}) AddNetworkInodes(process / "net" / table, network);
  for (unsigned long inode : holder.sockets) {
    if (inode != 0 && network.count(inode)) return true;
  }
  return false;
}

bool IsProcessEntry(const std::string& name) {
  return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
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
  bool found = false;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(proc, ec)) {
    if (!IsProcessEntry(entry.path().filename().string())) continue;
    Holder holder;
    // A process that has gone meanwhile, or another user's that /proc will not show: the
    // master may be there, so it only counts when some other process is found to hold it.
    if (!LookAt(entry.path(), index, holder) || !holder.holds_master) continue;
    if (HoldsNetworkSocket(entry.path(), holder)) return TerminalSide::kNetwork;
    found = true;
  }
  return found ? TerminalSide::kLocal : TerminalSide::kUnknown;
}
