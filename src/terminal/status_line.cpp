// The sysop's two status rows in window 2: the call at a glance, redrawn on every call.
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "driver/driver.h"
#include "driver/windows.h"
#include "dropfiles/numbers.h"
#include "host/video_memory.h"
#include "terminal/output.h"
#include "terminal/status_line.h"

// Everything the two rows show, read once per redraw.
struct StatusFields {
  bool node = false;  // network mode: the node number in its own colours
  std::string node_text, caller, switches, mode, time_left, program, entry_time, requests, clock;
  // The minutes time_left was printed from, bit for bit, so an unchanged value is not printed again.
  uint32_t minutes_bits = 0;
  bool operator==(const StatusFields&) const = default;
};

// What the last redraw found in window 2 and left there, and whether drawing the same fields
// over what it left would change nothing.
struct StatusDrawn {
  StatusFields fields, reading;  // what the last redraw showed; the fields read for this one
  WindowImage found, left;
  bool settled = false;
};

namespace {

constexpr int kBody = 0, kBodyBack = 7;

// The last cell a status write may fill: writing column 80 of row 25 would scroll window 2 and
// lose row 24, so a row pushed that far by a long field is cut there.
constexpr int kLastColumn = 79;

void Write(Door& door, const std::string& text) {
  int row = 0, column = 0, err = 0;
  WinGetCursor(door.driver, 2, row, column, err);
  int room = kLastColumn - column + 1;
  if (room <= 0) return;
  LocalWrite(door, text.substr(0, static_cast<size_t>(room)), 0);
}

// Blanks that take the cursor to the column; none when it is there or beyond, so a long field
// pushes the rest to the right.
void BlanksTo(Door& door, int column) { LocalTab(door, column); }

std::string RateText(const Door& door) {
  return door.caller.Local() ? "Local" : std::to_string(door.caller.BaudRate);
}

std::string NodeText(const Door& door) {
  std::string node = PrintedSingle(door.caller.NodeNumber);
  if (!node.empty() && node[0] == ' ') node.erase(0, 1);
  return node.size() == 1 ? node + " " : node;
}

std::string Switches(const Door& door) {
  std::string s = "(";
  if (door.caller.PrinterOn == -1) s += "P";
  if (door.caller.PageBell == -1) s += "B";
  if (door.caller.CallerAlarm == -1) s += "A";
  return s + ")";
}

std::string ModeText(const Door& door) {
  if (door.caller.GraphicsMode == 2) return "AVT";
  return door.caller.GraphicsMode == 1 ? "GR" : "NGR";
}

// Into the strings of a previous reading, whose room they reuse: most redraws change nothing,
// and building the fields is then most of their cost.
void ReadFields(Door& door, StatusFields& f) {
  f.node = door.settings.NetworkMode == 1;
  f.node_text.clear();
  if (f.node) f.node_text = NodeText(door);
  f.caller.assign(" (").append(RateText(door)).append(") ").append(door.caller.UserName);
  f.switches = Switches(door);
  f.mode.assign("(").append(ModeText(door)).append(")");
  const uint32_t minutes = std::bit_cast<uint32_t>(door.caller.MinutesRemaining);
  if (f.time_left.empty() || minutes != f.minutes_bits) {
    f.time_left.assign("Timeleft : ").append(PrintedSingle(door.caller.MinutesRemaining));
    f.minutes_bits = minutes;
  }
  f.program.assign(door.settings.ProgramFile).append(" ").append(door.settings.ProgramVersion);
  f.entry_time = door.caller.EntryTime;
  f.requests.clear();
  if (door.caller.ExitToDos == -1) f.requests += "X";
  if (door.caller.SysopNext == -1) f.requests += "N";
  f.clock.assign(door.host.clock.TimeOfDay(), 0, 5);
}

// Whether drawing the fields over what they drew changes nothing, seen before drawing: in the
// door's own window 2 (rows 24 and 25, 80 columns), starting outside an ANSI sequence, fields
// without a byte the window acts on (BEL, BS, TAB, LF, FF, CR, ESC) fill columns 1 to 79 of both
// rows and move the cursor, set the colour and nothing else, all from the fields alone.
bool DrawnOverItself(const StatusFields& f, const WindowRecord& w) {
  if (w.top != 23 || w.bottom != 24 || w.left != 0 || w.right != 79 || w.columns < 80) return false;
  if (w.ansi_state != AnsiState::kNormal) return false;
  for (const std::string* text : {&f.node_text, &f.caller, &f.switches, &f.mode, &f.time_left, &f.program,
                                  &f.entry_time, &f.requests, &f.clock})
    for (char c : *text)
      if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

void UpperRow(Door& door, const StatusFields& f) {
  LocalLocate(door, 24, 1);
  if (f.node) {
    LocalColour(door, 14, 4);
    Write(door, f.node_text);
  } else {
    LocalColour(door, kBody, kBodyBack);
    Write(door, "  ");
  }
  LocalColour(door, kBody, kBodyBack);
  Write(door, f.caller);
  BlanksTo(door, 40);
  Write(door, f.switches);
  BlanksTo(door, 46);
  Write(door, f.mode);
  BlanksTo(door, 62);
  Write(door, f.time_left);
  BlanksTo(door, 80);
}

void LowerRow(Door& door, const StatusFields& f) {
  LocalLocate(door, 25, 1);
  LocalColour(door, 1, kBodyBack);
  Write(door, " Porchlight 4.0B");
  LocalColour(door, kBody, kBodyBack);
  int pad = (48 - static_cast<int>(f.program.size())) / 2;
  if (pad > 0) Write(door, std::string(static_cast<size_t>(pad), ' '));
  Write(door, f.program);
  BlanksTo(door, 68);
  Write(door, f.entry_time);
  if (!f.requests.empty()) {
    LocalColour(door, 23, 0);
    Write(door, f.requests);
    LocalColour(door, kBody, kBodyBack);
  } else {
    Write(door, " ");
  }
  Write(door, f.clock);
  BlanksTo(door, 80);
}

// Both rows into window 2. Every print redraws them, and nearly always over the same rows with
// the same fields: a redraw that finds window 2 exactly as the last one left it, when that one
// is known to change nothing drawn over itself (it changed nothing and rang no bell, or its
// fields and window say so), would change nothing again, so only the hardware cursor goes where
// its last move would put it.
void DrawRows(Door& door) {
  std::shared_ptr<StatusDrawn>& drawn = door.out.StatusRows;
  if (!drawn) drawn = std::make_shared<StatusDrawn>();
  StatusFields& fields = drawn->reading;
  ReadFields(door, fields);
  int err = 0;
  WinImage(door.driver, 2, drawn->found, err);
  const WindowRecord& w = drawn->left.record;
  if (drawn->settled && fields == drawn->fields && drawn->found == drawn->left) {
    if (w.Defined() && w.page == 0) door.driver.video.SetCursor(w.cursor_row, w.cursor_column);
    return;
  }
  const unsigned bells = door.driver.video.Bells();
  const bool over_itself = DrawnOverItself(fields, drawn->found.record);
  UpperRow(door, fields);
  LowerRow(door, fields);
  WinImage(door.driver, 2, drawn->left, err);
  const bool unchanged = drawn->left == drawn->found && door.driver.video.Bells() == bells;
  drawn->settled = drawn->left.whole && (over_itself || unchanged);
  std::swap(drawn->fields, drawn->reading);
}

}  // namespace

void StatusLine(Door& door) {
  // Window 1's cursor is what comes back at the end, so it is the one noted.
  int row = 0, column = 0, err = 0;
  WinGetCursor(door.driver, 1, row, column, err);
  door.host.video.SetCursorVisible(false);
  door.out.ActiveWindow = 2;
  DrawRows(door);
  door.host.video.SetCursorVisible(true);
  door.out.ActiveWindow = 1;
  WinSetCursor(door.driver, 1, row, column, err);
}
