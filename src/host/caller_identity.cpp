/*
 * Collects the identities of open descriptors and device nodes into lists, which AnyMeet compares
 * pair by pair to tell whether two ends are the same object. Whatever yields no identity is left
 * out of its list, so an empty list means that nothing was found and it meets nothing.
 */
#include "host/caller_identity.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

void AddDescriptor(std::vector<FileIdentity>& out, int fd) {
  if (auto identity = IdentityOfDescriptor(fd)) out.push_back(*identity);
}

// A descriptor number as text ("5"), or -1.
int FdNumber(const std::string& text) {
  // Nine digits at most keep the value within an int, beyond which atoi is undefined. A sign or a
  // blank fails the digit test.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::atoi(text.c_str());
}

// A file that cannot be opened gives an empty string, the same as an empty first line.
std::string FirstLine(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

std::vector<FileIdentity> DoorsOwnEnds() {
  std::vector<FileIdentity> ends;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) AddDescriptor(ends, fd);
  // /dev/tty stands for the controlling terminal; opened, it shows which line that is.
  if (auto terminal = IdentityOfPath("/dev/tty");
      terminal && S_ISCHR(terminal->mode) && major(terminal->rdev) != 5)
    ends.push_back(*terminal);
  return ends;
}

std::vector<FileIdentity> LinkIdentities(const std::string& link_name) {
  // Options are cut off first: "fd:5,telnet" becomes "fd:5". Without a comma, find gives npos and
  // the whole name stays.
  const std::string base = link_name.substr(0, link_name.find(','));
  std::vector<FileIdentity> found;
  if (base.empty() || base.starts_with("tcp:")) return found;
  if (base == "stdio") {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO}) AddDescriptor(found, fd);
    return found;
  }
  if (base.starts_with("fd:")) {
    // A malformed number gives an empty list; the name is not then tried as a device path.
    if (const int fd = FdNumber(base.substr(3)); fd >= 0) AddDescriptor(found, fd);
    return found;
  }
  if (auto identity = IdentityOfPath(base)) found.push_back(*identity);
  return found;
}

std::vector<FileIdentity> SerialPortIdentities(const std::string& sysfs, const std::string& dev) {
  std::vector<FileIdentity> found;
  // With an error code, a sysfs directory that cannot be opened gives an empty loop instead of an
  // exception.
  std::error_code ec;
  const std::string dev_dir = dev + "/";
  for (const auto& entry : std::filesystem::directory_iterator(sysfs, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("ttyS")) continue;
    // Only a type of "0" rules a device out; one whose type cannot be read is kept.
    if (FirstLine(entry.path() / "type") == "0") continue;  // no UART behind this device
    struct stat st {};
    if (stat((dev_dir + name).c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
    found.push_back(FileIdentity{st.st_dev, st.st_ino, st.st_rdev, st.st_mode});
  }
  return found;
}

std::vector<FileIdentity> TerminalDescriptorIdentity(int fd) {
  std::vector<FileIdentity> found;
  if (IsTtyFd(fd)) AddDescriptor(found, fd);
  return found;
}

bool AnyMeet(const std::vector<FileIdentity>& a, const std::vector<FileIdentity>& b) {
  for (const FileIdentity& x : a) {
    for (const FileIdentity& y : b) {
      if (SameObject(x, y)) return true;
    }
  }
  return false;
}
