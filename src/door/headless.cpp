#include "door/headless.h"

#include <cstdlib>
#include <optional>

#include "door/config.h"
#include "door/door_start.h"
#include "dropfiles/drop_file_kinds.h"
#include "dropfiles/formats.h"
#include "host/fd_link.h"
#include "host/tty_link.h"

namespace {

constexpr int kPorts = 16;

bool EnvironmentNamesStandardIo() {
  for (int port = 1; port <= kPorts; ++port) {
    const char* link = std::getenv(("DOOR_COM" + std::to_string(port)).c_str());
    if (link && *link && LinkIsStandardIo(link)) return true;
  }
  return false;
}

// The DOOR32.SYS the configuration names, read ahead of the start-up; none for other kinds.
std::optional<CallerRecord> Door32Call(const StartCommand& command) {
  std::unique_ptr<LineReader> config = LineReader::Open(command.ConfigName);
  if (!config) return std::nullopt;
  const ConfigHead head = ReadConfigHead(*config);
  const bool door32 = command.BbsType.empty() ? DropFileKindForLineOne(head.DropFilePath).BbsType == "DOOR32"
                                              : command.BbsType == "DOOR32";
  if (!door32) return std::nullopt;
  CallerRecord caller;
  caller.DropFilePath = head.DropFilePath;
  LoadDoor32Sys(caller);
  return caller;
}

bool Door32TelnetCall(const StartCommand& command) {
  const std::optional<CallerRecord> caller = Door32Call(command);
  return caller && caller->CommType == 2;
}

}  // namespace

std::vector<std::string> CallerLinkNames(const std::vector<std::string>& args) {
  const StartCommand command = ParseCommandLine(args);
  std::vector<std::string> names;
  if (!command.Link.empty()) names.push_back(command.Link);
  for (int port = 1; port <= kPorts; ++port) {
    const char* link = std::getenv(("DOOR_COM" + std::to_string(port)).c_str());
    if (link && *link) names.emplace_back(link);
  }
  const std::optional<CallerRecord> door32 = Door32Call(command);
  // A serial handle that is no open tty is a COM port number, as the opening reads it.
  if (door32 && (door32->CommType == 2 || (door32->CommType == 1 && IsTtyFd(door32->CommHandle))))
    names.push_back("fd:" + std::to_string(door32->CommHandle));
  return names;
}

bool RunsHeadless(const std::vector<std::string>& args) {
  const StartCommand command = ParseCommandLine(args);
  return !command.Link.empty() || EnvironmentNamesStandardIo() || Door32TelnetCall(command);
}
