// The sysop's chat with the caller, inside the running DoorInput.
#include "terminal/chat.h"

#include "driver/windows.h"
#include "terminal/output.h"

namespace {

constexpr int kDay = 86400;
constexpr int kMessageColour = 15;
constexpr int kSysopColour = 10;
constexpr int kWrapColumn = 79;

int WholeSeconds(Door& door) { return door.host.clock.SecondsSinceMidnight(); }

std::string ClockMinute(Door& door) { return door.host.clock.TimeOfDay().substr(0, 5); }

}  // namespace

int ActiveCursorColumn(Door& door) {
  int row = 0, column = 0, err = 0;
  WinGetCursor(door.driver, door.out.ActiveWindow, row, column, err);
  return column;
}

void ChatStart(Door& door, ChatState& chat, int& maxlen) {
  DoorNewLines(door, 3);
  DoorPrint(door, "Sysop started chat at " + ClockMinute(door), 0, 1, kMessageColour);
  DoorNewLines(door, 1);
  std::string greeting = "Hello, " + door.caller.UserName + ". This is " + door.caller.SysopFullName + ". ";
  DoorPrint(door, greeting, 0, 0, kSysopColour);
  // The greeting begins the chat line, so the first wrap counts it.
  chat.saved_text = door.in.InputText;
  door.in.InputText = greeting;
  chat.saved_maxlen = maxlen;
  // maxlen is DoorInput's own variable, taken by reference, so the change holds from the next key.
  // Left at -1, the first allowed key typed in the chat would end the input.
  maxlen = 0;
  chat.saved_allowed = door.settings.AllowedKeys;
  door.settings.AllowedKeys = door.settings.DefaultAllowedKeys;
  chat.on = true;
  chat.start = WholeSeconds(door);
}

void ChatEnd(Door& door, ChatState& chat, int& maxlen) {
  chat.on = false;
  DoorNewLines(door, 3);
  DoorPrint(door, "Sysop ended chat at " + ClockMinute(door), 0, 1, kMessageColour);
  door.in.InputText.clear();
  DoorNewLines(door, 2);
  door.settings.AllowedKeys = chat.saved_allowed;
  maxlen = chat.saved_maxlen;
  ChatTimeCredit(door, chat.start);
  // Put back last, after the closing lines are printed and the chat text is cleared, so ChatEnd's
  // caller can show the prompt with the answer as it stood.
  door.in.InputText = chat.saved_text;
}

void ChatNewLine(Door& door) {
  door.in.InputText.clear();
  // Lowered first because DoorNewLines tests the count before adding its line: 24 becomes 23,
  // which raises no pause, and ends at 24 again.
  --door.out.LineCount;
  DoorNewLines(door, 1);
}

void ChatKeyColour(Door& door, bool from_caller) {
  const int colour = from_caller ? door.settings.InputColour : kSysopColour;
  // DoorColour sets the local colour itself and returns the caller's sequence, empty when
  // GraphicsMode is 0.
  DoorSend(door, DoorColour(door, colour, door.out.BackColour));
}

void ChatWrap(Door& door) {
  std::string& line = door.in.InputText;
  const size_t blank = line.find_last_of(' ');
  if (blank == std::string::npos) {
    line.clear();
    ChatNewLine(door);
    return;
  }
  // With the cursor in column 79 and the blank at index 70, this erases back to column 71: the
  // blank and the seven letters after it.
  EraseBack(door, static_cast<int>(blank) + 1);
  // Copied before ChatNewLine, which empties the InputText that line refers to.
  std::string carried = line.substr(blank + 1);
  ChatNewLine(door);
  // The carried word is typed text: shown as typed, like every echo, never read for codes.
  line = carried;
  LocalWrite(door, carried, 0);
  DoorSend(door, carried);
}

bool KeepChatLine(Door& door) {
  const int column = ActiveCursorColumn(door);
  if (column == 1) door.in.InputText.clear();
  if (column != kWrapColumn) return false;
  ChatWrap(door);
  return true;
}

void ChatTimeCredit(Door& door, int start) {
  int now = WholeSeconds(door);
  if (start > now) now += kDay;  // the chat went past midnight
  // Part minutes are dropped. From 86340 to 120, now becomes 86520, and 180 seconds give 3
  // minutes.
  const int minutes = (now - start) / 60;
  door.caller.LogoffMinute += static_cast<float>(minutes);
  door.caller.TimeCredit += static_cast<float>(minutes);
}
