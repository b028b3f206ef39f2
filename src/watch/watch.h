#pragma once
#include <string>

// tidmrk-watch: attaches to a running door's monitor socket, draws the door's local screen in
// this terminal and sends the sysop's keys to the door. Ctrl-] detaches; the door never sees it.

// Draws and types until the door ends (0), the sysop detaches (0), or the attach is refused or
// fails (1, with why in message).
int WatchDoor(const std::string& socket_path, std::string& message);

// One line per running door in dir: node, caller, minutes left, when the call began. Empty when
// none answers.
std::string ListDoors(const std::string& dir, int& answering, std::string& only_path);
