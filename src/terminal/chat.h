#pragma once
#include <string>

#include "terminal/door_context.h"

// A chat between the sysop and the caller: a mode of the running DoorInput, which keeps this
// state for it. What the chat put aside comes back when it ends.
struct ChatState {
  bool on = false;
  int start = 0;  // seconds since midnight when the chat began
  std::string saved_text;
  int saved_maxlen = 0;
  std::string saved_allowed;
};

// F10: the greeting on both sides; the answer so far, maxlen and AllowedKeys put aside, no
// length limit and every byte 1-255 in force.
void ChatStart(Door& door, ChatState& chat, int& maxlen);
// Local Esc: the closing line, the chat's minutes given back, the answer, maxlen and AllowedKeys
// put back. The input then shows its prompt again.
void ChatEnd(Door& door, ChatState& chat, int& maxlen);
// Enter from either side: a new line on both sides that the paging count does not see.
void ChatNewLine(Door& door);
// The typist's colour (the caller's InputColour, the sysop's light green), set locally and sent
// to the caller before the key is echoed.
void ChatKeyColour(Door& door, bool from_caller);
// Run when the cursor stands in column 79: the word being typed moves to the next line.
void ChatWrap(Door& door);
// Each pass of a chat: wraps the line at column 79 (true: the pass starts again). A line that
// something else ended (a time warning, the shell's messages) starts the chat line afresh.
bool KeepChatLine(Door& door);
// The whole minutes since start (seconds since midnight, across midnight) added to the caller's
// time: LogoffMinute and TimeCredit.
void ChatTimeCredit(Door& door, int start);
// The column (1-based) of the active window's cursor.
int ActiveCursorColumn(Door& door);
