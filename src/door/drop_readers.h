#pragma once
#include <string>

#include "dropfiles/drop_file_kinds.h"
#include "terminal/door_context.h"

// The drop-file reader: fills door.caller from the file named by DropFilePath with the kind's
// Load and, for a remote call, opens the port with DoorOpenComm, handing it the two command-line
// tokens. A drop file that cannot be found (or opened) ends the program with a message on the
// local screen. The kind must have a Load: LOCAL has no drop file (LocalLogin).
void ReadDropFile(Door& door, const DropFileKind& kind, const std::string& irq_token,
                  const std::string& address_token);

// The same for one format by name, for a caller that knows which file it reads.
void ReadPcboard14(Door& door, const std::string& irq_token, const std::string& address_token);
void ReadPcboard12(Door& door, const std::string& irq_token, const std::string& address_token);
void ReadDoorSys(Door& door, const std::string& irq_token, const std::string& address_token);
void ReadCallinfo(Door& door, const std::string& irq_token, const std::string& address_token);
void ReadDorinfo(Door& door, const std::string& irq_token, const std::string& address_token);
