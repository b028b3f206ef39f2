// The sysop shell: F5 at any prompt, the caller told to wait, the screen saved and put back.
#include "terminal/sysop_shell.h"

#include "driver/serial.h"
#include "driver/windows.h"
#include "terminal/input.h"
#include "terminal/output.h"

namespace {

constexpr int kMessageColour = 11;
// The "please wait" should reach the caller before the port pauses; a line that takes nothing
// for this long does not keep the sysop from the shell.
constexpr int kMessageStallSeconds = 2;

constexpr int kNoticeColour = 12, kNoticeBack = 0;
constexpr int kNoticeRow = 25, kNoticeWidth = 79;  // the last cell would scroll the status rows

// A line for the sysop alone: over the lower status row, until the status line is next drawn.
// The caller's area and its cursor are left as they are.
void NoticeForTheSysop(Door& door, const std::string& text) {
  int row = 0, column = 0, err = 0;
  WinGetCursor(door.driver, 1, row, column, err);
  door.out.ActiveWindow = 2;
  LocalLocate(door, kNoticeRow, 1);
  LocalColour(door, kNoticeColour, kNoticeBack);
  std::string line = text.substr(0, kNoticeWidth);
  line.resize(kNoticeWidth, ' ');
  LocalWrite(door, line, 0);
  door.out.ActiveWindow = 1;
  WinSetCursor(door.driver, 1, row, column, err);
  door.host.console.Refresh(door.host.video);
}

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
  if (const std::string failure = door.host.system.TakeShellFailure(); !failure.empty())
    NoticeForTheSysop(door, failure);
  deadline = KeyboardDeadline(door);
}
