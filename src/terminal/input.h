#pragma once
#include <string>

#include "terminal/door_context.h"

// The input line: shows a prompt and collects one answer from the caller and the sysop's keyboard
// into door.in.InputText. maxlen 0 = no limit, n > 0 = at most n characters, -1 = single key.
void DoorInput(Door& door, std::string& prompt, int lines, int maxlen, int colour);
void DoorInput(Door& door, std::string&& prompt, int lines, int maxlen, int colour);

// One byte from the caller, or "" (nothing waiting, or local mode). Carrier loss ends the call.
std::string RemoteKey(Door& door);
int RemoteKeyCount(Door& door);
std::string RemoteKeyRead(Door& door);
void EchoKey(Door& door, const std::string& key);
void BackspaceKey(Door& door);
// Acts on an extended key (0 + scan code) from the local keyboard.
void SysopKey(Door& door, const std::string& key, int& deadline);
