#pragma once
#include <string>

#include "terminal/door_context.h"

// The drop-file readers: each fills door.caller from the file named by DropFilePath and, for a
// remote call, opens the port with DoorOpenComm, handing it the two command-line tokens. A drop
// file that cannot be found (or opened) ends the program with a message on the local screen.
void ReadPcboard14(Door& door, const std::string& irq_token, const std::string& address_token);
void ReadPcboard12(Door& door, const std::string& irq_token, const std::string& address_token);
void ReadDoorSys(Door& door, const std::string& irq_token, const std::string& address_token);
void ReadCallinfo(Door& door, const std::string& irq_token, const std::string& address_token);
void ReadDorinfo(Door& door, const std::string& irq_token, const std::string& address_token);
