#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/door_context.h"

// The command line as the BBS gave it, taken apart: the first word names the configuration file,
// the options are found anywhere in the rest, in a fixed order, each taken out once found.
struct StartCommand {
  std::string ConfigName;    // upper-cased, as the command line is
  std::string IrqToken;      // "IRQ=5" as typed, or empty
  std::string AddressToken;  // "ADDR=&H2E8" as typed, or empty
  bool Ps2 = false;
  int32_t LockedRate = 0;  // 0: not locked
  // The last of LOCAL, PCB121, PCB122, DOORSYS, RBBS, WILDCAT, DOOR32 given (the order of
  // DropFileKinds, not the order typed); else empty.
  std::string BbsType;
  bool Network = false;
  bool NoShell = false;       // NOSHELL: no sysop shell from this door
  bool NoMonitor = false;     // NOMONITOR: no watchers
  bool LoginConsole = false;  // LOGINCONSOLE: a console even on a terminal that serves a network login
  // Where the caller is when the command line says so: "stdio" (STDIO), "fd:N" (SOCKET=N),
  // "tcp:HOST:PORT" (CONNECT=PORT or CONNECT=HOST:PORT, HOST 127.0.0.1 unless given); else "".
  std::string Link;
  int Telnet = -1;     // TELNET 1, RAW 0, neither -1: sockets speak telnet, the rest raw
  bool Utf8 = false;   // UTF8
  bool Cp437 = false;  // CP437: never ask the caller's terminal whether it speaks UTF-8
  int CharMode = -1;   // CHARMODE=ON 1, CHARMODE=OFF 0, neither -1: offer telnet character mode
  std::string Rest;    // the option text left when every option is taken out
};

// Joins the words with blanks, drops leading blanks, turns a-z into capitals and takes it apart.
StartCommand ParseCommandLine(const std::vector<std::string>& args);

// The drop-file kind that configuration line 1 names (exact, case-sensitive tests of its ending,
// DORINFO anywhere); "PCB14" when nothing matches.
std::string BbsTypeForPath(const std::string& drop_file_path);

// Sets the door up for one call: local windows, command line, configuration lines 1 to 4, the
// framework defaults, then one drop-file reader (or the local login). Returns only when the door
// is ready, with door.settings.ConfigFile open after line 4; otherwise a message on the local
// screen and the program ends.
void DoorStart(Door& door, const std::vector<std::string>& args);

// A message for the sysop from a call that cannot start: on the local screen in the current
// colour (or on standard error when the door has no screen) and in the system log, with the node
// once the drop file has named it. The caller gets nothing: the port is not open, or would not open.
void ReportBeforeCall(Door& door, const std::string& message);
