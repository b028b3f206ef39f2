// The sysop shell: F5 at any prompt, the caller told to wait, the screen saved and put back.
#include "terminal/sysop_shell.h"

#include "driver/serial.h"
#include "terminal/input.h"
#include "terminal/output.h"

namespace {

constexpr int kMessageColour = 11;
// The "please wait" should reach the caller before the port pauses; a line that takes nothing
// for this long does not keep the sysop from the shell.
constexpr int kMessageStallSeconds = 2;

}  // namespace

void SysopShell(Door& door, int& deadline) {
  DoorNewLines(door, 2);
  DoorPrint(door, "Sysop has exited to DOS, please wait...", 0, 1, kMessageColour);
  DrainTransmit(door, kMessageStallSeconds);
  const std::string image = ScreenImage(door);
  ScreenSave(door, image);  // a file that cannot be written still leaves the door's own copy
  // Local mode has no port: the driver refuses both, as it should.
  int err = 0;
  ComSuspend(door.driver, CallerPort(door), err);
  // On the sysop's terminal: the door's own, or a watcher's whose key asked for the shell.
  door.host.console.RunShell(door.host.system);
  ComResume(door.driver, CallerPort(door), err);
  ScreenRestore(door, image);
  DoorNewLines(door, 2);
  DoorPrint(door, "Thank you for waiting!", 0, 1, kMessageColour);
  deadline = KeyboardDeadline(door);
}
