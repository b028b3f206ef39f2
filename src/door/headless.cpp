#include "door/headless.h"

#include <cstdlib>
#include <optional>

#include "door/config.h"
#include "door/door_start.h"
#include "dropfiles/drop_file_kinds.h"
#include "dropfiles/formats.h"
#include "host/caller_identity.h"
#include "host/remote_login.h"
#include "host/tty_link.h"

namespace {

constexpr int kPorts = 16;
constexpr int kDoor32Local = 0, kDoor32Serial = 1, kDoor32Telnet = 2;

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

std::vector<std::string> LinkNames(const StartCommand& command, const std::optional<CallerRecord>& door32) {
  std::vector<std::string> names;
  if (!command.Link.empty()) names.push_back(command.Link);
  for (int port = 1; port <= kPorts; ++port) {
    const char* link = std::getenv(("DOOR_COM" + std::to_string(port)).c_str());
    if (link && *link) names.emplace_back(link);
  }
  // A serial handle that is no open tty is a COM port number, as the opening reads it.
  if (door32 && (door32->CommType == kDoor32Telnet || (door32->CommType == kDoor32Serial && IsTtyFd(door32->CommHandle))))
    names.push_back("fd:" + std::to_string(door32->CommHandle));
  return names;
}

// Any of the names may be the caller's (which DOOR_COM<n> hangs on the drop file, not read yet);
// a COM port found on a ttyS device may be any of them, so one that is the door's own line counts.
bool CallerMayBeOnTheDoorsEnds(const std::vector<std::string>& names) {
  const std::vector<FileIdentity> ends = DoorsOwnEnds();
  for (const std::string& name : names) {
    if (name.starts_with("stdio") || AnyMeet(LinkIdentities(name), ends)) return true;
  }
  return AnyMeet(SerialPortIdentities(), ends);
}

std::string LoginNotice(TerminalSide side) {
  const std::string why = side == TerminalSide::kNetwork
                              ? "this terminal serves a network login"
                              : "cannot find out whether this terminal serves a network login";
  return why + ", so the call runs without a local console (no key typed here counts as the "
               "sysop's); give LOGINCONSOLE to have the console on it, or watch the call with tidmrk-watch";
}

// The terminals a console would draw on and read from: standard input and output.
TerminalSide OtherSideOfTheConsole() {
  TerminalSide worst = TerminalSide::kLocal;
  for (int fd : {0, 1}) {
    const std::vector<FileIdentity> terminal = TerminalDescriptorIdentity(fd);
    if (terminal.empty()) continue;
    const TerminalSide side = WhoIsAtTheOtherSide(terminal.front());
    if (side == TerminalSide::kNetwork) return side;
    if (side == TerminalSide::kUnknown) worst = side;
  }
  return worst;
}

}  // namespace

std::vector<std::string> CallerLinkNames(const std::vector<std::string>& args) {
  const StartCommand command = ParseCommandLine(args);
  return LinkNames(command, Door32Call(command));
}

ConsoleChoice ChooseConsole(const std::vector<std::string>& args) {
  const StartCommand command = ParseCommandLine(args);
  const std::optional<CallerRecord> door32 = Door32Call(command);
  ConsoleChoice choice;
  // A host that hands the door its caller on the command line runs it as a service.
  const bool local =
      command.Link.empty() && (command.BbsType == "LOCAL" || (door32 && door32->CommType == kDoor32Local));
  const bool door32_socket = door32 && door32->CommType == kDoor32Telnet;
  if (!command.Link.empty() || door32_socket || (!local && CallerMayBeOnTheDoorsEnds(LinkNames(command, door32)))) {
    choice.Headless = true;
    return choice;
  }
  if (local || command.LoginConsole) return choice;
  if (const TerminalSide side = OtherSideOfTheConsole(); side != TerminalSide::kLocal) {
    choice.Headless = true;
    choice.Notice = LoginNotice(side);
  }
  return choice;
}
