#pragma once
#include <string>

#include "terminal/door_context.h"

// The input line: shows a prompt and collects one answer from the caller and the sysop's keyboard
// into door.in.InputText. maxlen 0 = no limit, n > 0 = at most n characters, -1 = single key.
void DoorInput(Door& door, std::string& prompt, int lines, int maxlen, int colour);
void DoorInput(Door& door, std::string&& prompt, int lines, int maxlen, int colour);

// One key from the caller, or "" (nothing waiting, or local mode): the bytes decoded as
// CallerKeys says (DEL erases, every Enter form is CR, escape sequences give nothing). Carrier
// loss ends the call.
std::string RemoteKey(Door& door);
// The receive ring as it is: bytes waiting, and one raw byte.
int RemoteKeyCount(Door& door);
std::string RemoteKeyRead(Door& door);
void EchoKey(Door& door, const std::string& key);
void BackspaceKey(Door& door);
// Acts on an extended key (0 + scan code) from the local keyboard.
void SysopKey(Door& door, const std::string& key, int& deadline);

// The keyboard deadline: InputTimeout seconds from now, in seconds since midnight. It wraps at
// midnight, and KeyboardTimeUp compares across it (time-outs up to twelve hours).
int KeyboardDeadline(Door& door);
bool KeyboardTimeUp(Door& door, int deadline);

// Acts on a signal that arrived since the last look: a hang-up is a carrier loss, an end request
// ends the call through DoorClose. Nothing happens while the door is already closing.
void ActOnPendingSignal(Door& door);
