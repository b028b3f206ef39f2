// tidmrk-watch [NODE | PATH | --list]: the sysop's console of a running door.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "monitor/monitor_socket.h"
#include "watch/watch.h"

namespace {

constexpr const char* kUsage =
    "usage: tidmrk-watch [NODE | PATH | --list]\n"
    "  NODE    attach to the door of this node\n"
    "  PATH    attach to the door listening at this socket\n"
    "  --list  list the running doors\n"
    "Without NODE: the only running door, or the list when there are several.\n"
    "Ctrl-] detaches. The full manual: man tidmrk-watch.\n";

// Limits the text to five digits, so std::stoi in main cannot overflow: "12" is a node, while
// "123456" is taken as a socket path.
bool IsNumber(const std::string& text) {
  return !text.empty() && text.size() < 6 && text.find_first_not_of("0123456789") == std::string::npos;
}

// The message goes to standard error whatever the code is, so a detach, which ends with 0, is
// reported there too.
int Attach(const std::string& path, bool pointed) {
  std::string message;
  const int code = WatchDoor(path, pointed, message);
  if (!message.empty()) std::cerr << "tidmrk-watch: " << message << "\n";
  return code;
}

// Named by the sysop: the directory of another user's door may be watched (as root) only so.
bool DirectoryNamed() {
  // A variable that is set but empty counts as not set.
  const char* named = std::getenv("TIDMRK_MONITOR_DIR");
  return named != nullptr && *named != '\0';
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = MonitorDirectory();
  const bool pointed = DirectoryNamed();
  const std::string arg = argc > 1 ? argv[1] : "";
  if (arg == "--version") {
    std::cout << "tidmrk-watch (Tidemark Remote) " << TIDMRK_VERSION << "\n";
    return 0;
  }
  if (argc > 2 || arg == "--help" || arg == "-h") {
    std::cout << kUsage;
    return argc > 2 ? 2 : 0;
  }
  if (!arg.empty() && arg != "--list") {
    // A node number is looked up in the monitor directory, so it counts as pointed only when the
    // environment named that directory; a path typed here always does.
    if (IsNumber(arg)) return Attach(MonitorSocketPath(dir, std::stoi(arg)), pointed);
    return Attach(arg, true);
  }
  uid_t owner = 0;
  std::string refusal;
  std::error_code ignored;
  // symlink_status does not follow a link, so a dangling link still goes through the check below.
  // A missing directory skips it and ends as "no door is running".
  const bool there = std::filesystem::exists(std::filesystem::symlink_status(dir, ignored));
  if (there && !CheckWatchedDirectory(dir, pointed, owner, refusal)) {
    std::cerr << "tidmrk-watch: " << refusal << "\n";
    return 1;
  }
  int answering = 0;
  std::string only;
  std::vector<std::string> refusals;
  const std::string list = ListDoors(dir, pointed, answering, only, refusals);
  // Only a bare command attaches by itself; with --list a single door is still listed. The path in
  // only is that of the last door that answered, so it is used only when the count is 1.
  if (arg.empty() && answering == 1) return Attach(only, pointed);
  if (answering == 0) {
    for (const std::string& why : refusals) std::cerr << "tidmrk-watch: " << why << "\n";
    std::cerr << "tidmrk-watch: no door is running (" << dir << ")\n";
    return 1;
  }
  std::cout << list;
  return 0;
}
