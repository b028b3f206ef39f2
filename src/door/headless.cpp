#include "door/headless.h"

#include <cstdlib>

#include "door/config.h"
#include "door/door_start.h"
#include "dropfiles/drop_file_kinds.h"
#include "dropfiles/formats.h"
#include "host/caller_identity.h"
#include "host/remote_login.h"

namespace {

constexpr int kPorts = 16;
constexpr int kDoor32Local = 0, kDoor32Serial = 1, kDoor32Telnet = 2;

bool MeetsTheDoor(const std::vector<FileIdentity>& link) { return AnyMeet(link, DoorsOwnEnds()); }

// Any port's DOOR_COM<n> may be the caller's: the drop file that says which is not read yet.
bool EnvironmentLinkMeetsTheDoor() {
  for (int port = 1; port <= kPorts; ++port) {
    const char* link = std::getenv(("DOOR_COM" + std::to_string(port)).c_str());
    if (!link || !*link) continue;
    if (std::string(link).starts_with("stdio") || MeetsTheDoor(LinkIdentities(link))) return true;
  }
  return false;
}

// The DOOR32.SYS comm type and handle when the call is a DOOR32.SYS one; type -1 otherwise.
CallerRecord Door32Link(const StartCommand& command) {
  CallerRecord caller;
  std::unique_ptr<LineReader> config = LineReader::Open(command.ConfigName);
  if (!config) return caller;
  const ConfigHead head = ReadConfigHead(*config);
  const bool door32 = command.BbsType.empty() ? DropFileKindForLineOne(head.DropFilePath).BbsType == "DOOR32"
                                              : command.BbsType == "DOOR32";
  if (!door32) return caller;
  caller.DropFilePath = head.DropFilePath;
  LoadDoor32Sys(caller);
  return caller;
}

bool CallerMayBeOnTheDoorsEnds(const CallerRecord& door32) {
  if (door32.CommType == kDoor32Telnet) return true;
  if (EnvironmentLinkMeetsTheDoor()) return true;
  if (door32.CommType == kDoor32Serial && MeetsTheDoor(TerminalDescriptorIdentity(door32.CommHandle)))
    return true;
  // A COM port is found on a ttyS device; which one hangs on the drop file and the port table,
  // so any of them that is the door's own line counts.
  return MeetsTheDoor(SerialPortIdentities());
}

std::string LoginNotice(TerminalSide side) {
  const std::string why = side == TerminalSide::kNetwork
                              ? "this terminal serves a network login"
                              : "cannot find out whether this terminal serves a network login";
  return why +
         ", so the call runs without a local console (no key typed here counts as the "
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

ConsoleChoice ChooseConsole(const std::vector<std::string>& args) {
  const StartCommand command = ParseCommandLine(args);
  const CallerRecord door32 = Door32Link(command);
  ConsoleChoice choice;
  // A host that hands the door its caller on the command line runs it as a service.
  const bool local = command.Link.empty() && (command.BbsType == "LOCAL" || door32.CommType == kDoor32Local);
  if (!command.Link.empty() || (!local && CallerMayBeOnTheDoorsEnds(door32))) {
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

std::vector<std::string> CallerLinkNames(const std::vector<std::string>& args) {
  const StartCommand command = ParseCommandLine(args);
  std::vector<std::string> names;
  if (!command.Link.empty()) names.push_back(command.Link);
  for (int port = 1; port <= kPorts; ++port) {
    const char* link = std::getenv(("DOOR_COM" + std::to_string(port)).c_str());
    if (link && *link) names.emplace_back(link);
  }
  const CallerRecord door32 = Door32Link(command);
  // A serial handle that is no open tty is a COM port number, as the opening reads it.
  if (door32.CommType == kDoor32Telnet ||
      (door32.CommType == kDoor32Serial && !TerminalDescriptorIdentity(door32.CommHandle).empty()))
    names.push_back("fd:" + std::to_string(door32.CommHandle));
  return names;
}
