#pragma once
#include <optional>
#include <string>
#include <vector>

#include "terminal/door_context.h"
#include "viewer/log_scan.h"
#include "viewer/viewer_state.h"

// The log viewer: the program's own job once the door is started.

// The program: DoorStart with the command line's words, then RunViewer. Never returns; every way
// out ends in DoorClose.
[[noreturn]] void ViewerMain(Door& door, const std::vector<std::string>& args);
// Everything after DoorStart: settings, credits, the date prompt, the log scan and the display.
// The configuration file must be open after its fourth line (door.settings.ConfigFile).
[[noreturn]] void RunViewer(Door& door);

// The scan's looks at the line (hang-up, signals) and its local notes, for this call.
ScanHooks DoorScanHooks(Door& door);
// The next list of a log longer than one: what did not fit, then the log from where it stopped.
void ReadOn(Door& door, ViewerState& state);

// The failure path for the log: "Cannot find" when missing, the Enter prompt, DoorClose.
[[noreturn]] void LogErrorHandler(Door& door, const ViewerState& state, bool missing);

// The credits screen.
void ShowCredits(Door& door);
// Credits, four line ends, DoorClose.
[[noreturn]] void LeaveViewer(Door& door);

// Nothing was kept: the message, the Enter prompt, LeaveViewer.
[[noreturn]] void NoActivity(Door& door, ViewerState& state);
// The paged display from entry start (1-based), with B, E and R; ends in LeaveViewer.
[[noreturn]] void ShowActivity(Door& door, ViewerState& state, int start);
// The prompt at the end of a screen, after entry index (N + 1 after the last entry, 0 when
// nothing was kept). Returns the first entry of the screen before on B, nothing to go on.
std::optional<int> PagePrompt(Door& door, ViewerState& state, int index);
// The colour of an entry, from its first character.
int EntryColour(const std::string& entry);
