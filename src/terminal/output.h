#pragma once
#include <string>

#include "terminal/door_context.h"

// The output pipeline: every text the door shows goes through here, to the caller through the
// serial driver and to the active local window. Texts may carry @X colour codes and @NAME@ macros.
// Where a routine takes std::string&, it writes back into the caller's text (centring blanks, the
// appended reset); the by-value overloads are for literals.

void DoorPrint(Door& door, std::string& text, int beep, int newlines, int colour);
void DoorPrint(Door& door, std::string&& text, int beep, int newlines, int colour);
// Like DoorPrint, but the text is shown as written: an "@" in it is an ordinary character (text
// from outside, such as a log entry a remote system's name went into).
void DoorPrintLiteral(Door& door, const std::string& text, int beep, int newlines, int colour);
void DoorNewLines(Door& door, int n);
void DoorCls(Door& door);
void DoorCenter(Door& door, const std::string& text);
void DoorOutput(Door& door, const std::string& text);
void DoorSend(Door& door, const std::string& text);
std::string DoorColour(Door& door, int foreground, int background);
std::string AnsiColour(int foreground, int background);
int AnsiColourCode(int colour);
std::string PlainText(Door& door, const std::string& text);
int CentrePad(Door& door);
void DoorBeep(Door& door);
int CarrierPresent(Door& door);
[[noreturn]] void CarrierLost(Door& door);
void DoorDelay(Door& door, int seconds);
// The caller's port number as the driver takes it.
int CallerPort(const Door& door);
// Bytes waiting in the caller's transmit ring (0 when the driver cannot say).
int TxWaiting(Door& door);

// Sends at once what waits to be gathered into a larger write: the door is about to wait.
void PushOutput(Door& door);
// Waits while the caller's transmit ring empties: until it is empty, the carrier is gone, or the
// line has taken nothing for stall_seconds.
void DrainTransmit(Door& door, int stall_seconds);

// Watches the transmit ring drain across waits: Look() after each wait gives the whole seconds
// passed since it last took a byte.
class DrainWatch {
 public:
  explicit DrainWatch(Door& door);
  int Look();
  int Waiting() const { return waiting_; }

 private:
  Door& door_;
  int waiting_;
  int last_second_;
  int stalled_ = 0;
};

// The door's two local windows: window 1 rows 1-23 for the caller's screen, window 2 rows 24-25
// for the status line, both on page 0 with ANSI on; window 1 becomes the active one.
void DefineDoorWindows(Door& door);
// Local-screen helpers on the active window.
void LocalColour(Door& door, int foreground, int background);
void LocalWrite(Door& door, const std::string& text, int newline);
void LocalLocate(Door& door, double row, double column);
void LocalTab(Door& door, int column);
void EraseLine(Door& door);
void EraseBack(Door& door, int column);
