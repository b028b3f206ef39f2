#pragma once
#include <string>
#include <vector>

// tidmrk-watch: attaches to a running door's monitor socket, draws the door's local screen in
// this terminal and sends the sysop's keys to the door. Ctrl-] detaches; the door never sees it.

// Draws and types until the door ends (0), the sysop detaches (0), or the attach is refused or
// fails (1, with why in message). Only a door ConnectMonitor trusts is watched; `pointed`: the
// sysop named the socket or its directory (monitor/monitor_socket.h). The door's texts in message
// are made printable (ShownText). The door's request for a shell is honoured only after F5 was
// pressed here.
int WatchDoor(const std::string& socket_path, bool pointed, std::string& message);

// One line per running door in dir that ConnectMonitor trusts: node, caller, minutes left, when
// the call began, the door's texts made printable. Empty when none answers; why each socket that
// was not trusted or did not answer was passed over goes in refusals.
std::string ListDoors(const std::string& dir, bool pointed, int& answering, std::string& only_path,
                      std::vector<std::string>& refusals);
