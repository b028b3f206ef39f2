/*
 * Takes a call from the command line to the point where the door can run, with each step leaving
 * its results in the shared Door for the next. The configuration gives the drop file's path, the
 * path gives a BBS type, and that type picks the reader, which opens the port for a remote call.
 * The options must therefore be stored before the reader runs. A missing configuration ends the
 * program here, before a port is touched.
 */
#include "door/door_start.h"

#include "door/config.h"
#include "door/drop_readers.h"
#include "door/local_login.h"
#include "door/utf8_detect.h"
#include "driver/serial.h"
#include "dropfiles/numbers.h"
#include "host/dos_path.h"
#include "host/program_end.h"
#include "terminal/output.h"
#include "terminal/shutdown.h"

namespace {

// Start-up failures go to the local screen and the system log, never to the caller (the port is
// not open yet); then the program ends.
[[noreturn]] void StartFailure(Door& door, const std::string& message, bool with_examples) {
  LocalColour(door, 12, 0);
  ReportBeforeCall(door, message);
  if (with_examples) {
    LocalColour(door, 14, 0);
    LocalWrite(door, "Example: DOOR DOORCONF.CFG        (for local or remote use)", 1);
    LocalWrite(door, "         DOOR DOORCONF.CFG LOCAL  (for local mode use)", 1);
  }
  door.host.console.Refresh(door.host.video);
  EndProgram(0);
}

void OpenConfiguration(Door& door, const std::string& name) {
  if (name.empty()) StartFailure(door, "No configuration file given!", true);
  // The command line is already in capitals, so "local" typed as the first word lands here too
  // instead of being looked up as a file.
  if (name == "LOCAL")
    StartFailure(door, "Must still include a configuration file for local mode use!", true);
  // A name that exists but will not open as a file (a directory) is as good as missing.
  std::unique_ptr<LineReader> file = DosFileExists(name) ? LineReader::Open(name) : nullptr;
  if (!file) StartFailure(door, "Configuration file ( " + name + " ) not found!", false);

  const ConfigHead head = ReadConfigHead(*file);
  door.caller.DropFilePath = head.DropFilePath;
  door.caller.BoardName = head.BoardName;
  door.caller.SysopFirstName = head.SysopFirstName;
  door.caller.SysopLastName = head.SysopLastName;
  door.settings.ConfigFile = std::move(file);
}

void ApplyOptions(Door& door, const StartCommand& command) {
  door.settings.IrqToken = command.IrqToken;
  door.settings.AddressToken = command.AddressToken;
  if (command.Ps2) ComUsePs2Ports(door.driver);
  door.settings.LockedRate = command.LockedRate;
  door.settings.NoShell = command.NoShell;
  door.settings.LinkSpec = command.Link;
  // Only the default: SOCKET=5 gives "fd:5" and so telnet, while "stdio" and "tcp:" links start
  // raw. TelnetOption, when not -1, overrides it as the port opens.
  door.settings.LinkTelnetByDefault = command.Link.starts_with("fd:");
  door.settings.TelnetOption = command.Telnet;
  door.settings.Utf8 = command.Utf8;
  door.settings.Cp437 = command.Cp437;
  door.settings.CharModeOption = command.CharMode;
  // Replaces the type found from the drop file's path, so this has to run after that lookup.
  if (!command.BbsType.empty()) door.caller.BbsType = command.BbsType;

  door.settings.NetworkMode = 0;
  if (door.host.system.ShareInstalled()) {
    door.settings.NetworkMode = 1;
    door.host.system.SetShareRetry(5, 2);
  }
  if (command.Network) door.settings.NetworkMode = 1;
}

void SetDefaults(Door& door) {
  door.settings.InputColour = 11;
  std::string keys;
  // Codes 1 to 255, without NUL. The counter is an int because an 8-bit one could never pass 255
  // and end the loop.
  for (int c = 1; c <= 255; ++c) keys += static_cast<char>(c);
  door.settings.AllowedKeys = keys;
  door.settings.DefaultAllowedKeys = keys;
  door.settings.InputTimeout = 300;
  door.caller.WcLine10 = door.host.clock.TimeOfDay().substr(0, 5);
}

void CallReader(Door& door) {
  const DropFileKind* kind = FindDropFileKind(door.caller.BbsType);
  if (kind == nullptr) return;
  if (kind->Load == nullptr) {
    LocalLogin(door);  // LOCAL: no drop file
  } else {
    ReadDropFile(door, *kind, door.settings.IrqToken, door.settings.AddressToken);
  }
}

}  // namespace

void ReportBeforeCall(Door& door, const std::string& message) {
  LocalWrite(door, message, 1);
  door.host.console.Report(message);
  door.host.system.SystemLog(LogPriority::kError, SystemLogNode(door.caller) + message);
}

void DoorStart(Door& door, const std::vector<std::string>& args) {
  door.time.StartSecond = door.host.clock.SecondsSinceMidnight();
  // Both bits of the equipment word's video field set means a monochrome adapter, whose text
  // memory is at B000 instead of B800.
  const bool mono = (door.host.system.EquipmentWord() & 0x30) == 0x30;
  door.settings.VideoSegment = mono ? 0xB000 : 0xB800;
  DefineDoorWindows(door);
  door.caller.BbsType = "PCB14";

  const StartCommand command = ParseCommandLine(args);
  OpenConfiguration(door, command.ConfigName);
  door.caller.BbsType = BbsTypeForPath(door.caller.DropFilePath);
  ApplyOptions(door, command);
  SetDefaults(door);
  CallReader(door);
  // AskUtf8 is decided while the port is being opened, so this test must follow CallReader.
  if (door.settings.AskUtf8) DetectUtf8(door);
  door.caller.TimeCredit = 0;
  // Comes after the drop file is read, since that can supply the node number.
  if (!command.NoMonitor) door.host.console.ServeWatchers(ToInt16(door.caller.NodeNumber));
}
