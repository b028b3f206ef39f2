// tidmrk-watch [NODE | PATH | --list]: the sysop's console of a running door.
#include <cstdio>
#include <iostream>
#include <string>

#include "host/monitor_socket.h"
#include "watch/watch.h"

namespace {

constexpr const char* kUsage =
    "usage: tidmrk-watch [NODE | PATH | --list]\n"
    "  NODE    attach to the door of this node\n"
    "  PATH    attach to the door listening at this socket\n"
    "  --list  list the running doors\n"
    "Without NODE: the only running door, or the list when there are several.\n"
    "Ctrl-] detaches. The full manual: man tidmrk-watch.\n";

bool IsNumber(const std::string& text) {
  return !text.empty() && text.size() < 6 && text.find_first_not_of("0123456789") == std::string::npos;
}

int Attach(const std::string& path) {
  std::string message;
  const int code = WatchDoor(path, message);
  if (!message.empty()) std::cerr << "tidmrk-watch: " << message << "\n";
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = MonitorDirectory();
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
    return Attach(IsNumber(arg) ? MonitorSocketPath(dir, std::stoi(arg)) : arg);
  }
  int answering = 0;
  std::string only;
  const std::string list = ListDoors(dir, answering, only);
  if (arg.empty() && answering == 1) return Attach(only);
  if (answering == 0) {
    std::cerr << "tidmrk-watch: no door is running (" << dir << ")\n";
    return 1;
  }
  std::cout << list;
  return 0;
}
