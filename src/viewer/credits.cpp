/*
 * Shows the credits screen and ends the viewer through it: LeaveViewer puts the credits on a
 * cleared screen, then closes the door.
 */
#include <string>
#include <vector>

#include "terminal/output.h"
#include "terminal/shutdown.h"
#include "terminal/special_io.h"
#include "viewer/viewer.h"

namespace {

// 27 horizontal lines of code page 437.
const std::string kRule = "@X09" + std::string(27, '\xC4');

// Built on the first call and kept, so the reference handed out stays valid between the two calls
// in ShowCredits.
const std::vector<std::string>& CreditsLines() {
  static const std::vector<std::string> lines = {
      kRule,
      "@X0FTidemark Remote  Version 1.05",
      "@X0BWritten by the Tidemark Remote authors",
      "@X09Home board: The Tidemark Harbour BBS",
      "@X0BUpdates by modem: (000) 555-0199",
      "@X0FNet mail: Tidemark Remote, node 9:999/999",
      kRule,
  };
  return lines;
}

}  // namespace

void ShowCredits(Door& door) {
  DoorCls(door);
  DoorNewLines(door, 2);
  DoorShowLines(door, CreditsLines(), 1, static_cast<int>(CreditsLines().size()));
}

void LeaveViewer(Door& door) {
  ShowCredits(door);
  DoorNewLines(door, 4);
  DoorClose(door);
}
