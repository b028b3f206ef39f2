// The sysop's function keys at the input line (F10, the chat, is the input loop's own). Only the local keyboard ever reaches SysopKey.
#include "host/keyboard.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/shutdown.h"
#include "terminal/status_line.h"
#include "terminal/sysop_shell.h"

namespace {

// A caller-record switch flips between on (-1) and off (0); any other value is left alone.
bool Toggle(int& flag) {
  if (flag == kOn) {
    flag = kOff;
  } else if (flag == kOff) {
    flag = kOn;
  } else {
    return false;
  }
  return true;
}

void ToggleAndShow(Door& door, int& flag, int* cleared = nullptr) {
  if (!Toggle(flag)) return;
  if (cleared) *cleared = kOff;
  StatusLine(door);
}

[[noreturn]] void ReturnToBoard(Door& door) {
  DoorNewLines(door, 3);
  DoorPrint(door, "Sysop requested you return to " + door.caller.BoardName + "...", 1, 1, 12);
  DoorClose(door, CallEnd::kSysop);
}

// The shell runs on the sysop's own terminal; a door with none, or told NOSHELL because its
// terminal may not be the sysop's, has no shell key.
void ShellKey(Door& door, int& deadline) {
  if (door.settings.NoShell || !door.host.console.HasTerminal()) return;
  SysopShell(door, deadline);
}

}  // namespace

void SysopKey(Door& door, const std::string& key, int& deadline) {
  if (key.size() < 2 || key[0] != '\0') return;
  CallerRecord& caller = door.caller;
  switch (static_cast<unsigned char>(key[1])) {
    case pc_key::kF3: ToggleAndShow(door, caller.PrinterOn); break;
    case pc_key::kF4: ToggleAndShow(door, caller.PageBell); break;
    case pc_key::kF5: ShellKey(door, deadline); break;
    case pc_key::kF7: ToggleAndShow(door, caller.CallerAlarm); break;
    case pc_key::kF8: ReturnToBoard(door);
    case pc_key::kAltX: ToggleAndShow(door, caller.ExitToDos, &caller.SysopNext); break;
    case pc_key::kAltN: ToggleAndShow(door, caller.SysopNext, &caller.ExitToDos); break;
    default: break;  // every other extended key, and F10 during a chat
  }
}
