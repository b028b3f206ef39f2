// The sysop's function keys at the input line. Only the local keyboard ever reaches SysopKey.
#include "host/keyboard.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/shutdown.h"
#include "terminal/status_line.h"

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
  DoorClose(door);
}

}  // namespace

void SysopKey(Door& door, const std::string& key, int& /*deadline*/) {
  if (key.size() < 2 || key[0] != '\0') return;
  CallerRecord& caller = door.caller;
  switch (static_cast<unsigned char>(key[1])) {
    case pc_key::kF3: ToggleAndShow(door, caller.PrinterOn); break;
    case pc_key::kF4: ToggleAndShow(door, caller.PageBell); break;
    case pc_key::kF7: ToggleAndShow(door, caller.CallerAlarm); break;
    case pc_key::kF8: ReturnToBoard(door);
    case pc_key::kAltX: ToggleAndShow(door, caller.ExitToDos, &caller.SysopNext); break;
    case pc_key::kAltN: ToggleAndShow(door, caller.SysopNext, &caller.ExitToDos); break;
    default: break;  // every other extended key, the shell and chat keys included for now
  }
}
