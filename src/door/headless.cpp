#include "door/headless.h"

#include <cstdlib>

#include "door/config.h"
#include "door/door_start.h"
#include "dropfiles/drop_file_kinds.h"
#include "dropfiles/formats.h"
#include "host/fd_link.h"

namespace {

constexpr int kPorts = 16;

bool EnvironmentNamesStandardIo() {
  for (int port = 1; port <= kPorts; ++port) {
    const char* link = std::getenv(("DOOR_COM" + std::to_string(port)).c_str());
    if (link && *link && LinkIsStandardIo(link)) return true;
  }
  return false;
}

bool Door32TelnetCall(const StartCommand& command) {
  std::unique_ptr<LineReader> config = LineReader::Open(command.ConfigName);
  if (!config) return false;
  const ConfigHead head = ReadConfigHead(*config);
  const bool door32 = command.BbsType.empty() ? DropFileKindForLineOne(head.DropFilePath).BbsType == "DOOR32"
                                              : command.BbsType == "DOOR32";
  if (!door32) return false;
  CallerRecord caller;
  caller.DropFilePath = head.DropFilePath;
  LoadDoor32Sys(caller);
  return caller.CommType == 2;
}

}  // namespace

bool RunsHeadless(const std::vector<std::string>& args) {
  const StartCommand command = ParseCommandLine(args);
  return !command.Link.empty() || EnvironmentNamesStandardIo() || Door32TelnetCall(command);
}
