// DoorInput: the door's one way to read an answer, and the echo and backspace it uses.
#include "terminal/input.h"

#include <algorithm>

#include "host/keyboard.h"
#include "terminal/chat.h"
#include "terminal/output.h"
#include "terminal/shutdown.h"
#include "terminal/status_line.h"
#include "terminal/time_limit.h"

namespace {

constexpr int kDay = 86400;
constexpr size_t kLongestAnswer = 4096;

// What a pass remembers of the status line it last drew.
struct ShownStatus {
  int clock_minute = -1;  // minutes since midnight when the rows were last drawn
  float minutes_left = 0;
};

void ShowPrompt(Door& door, std::string& prompt, int lines, int colour) {
  door.out.LineCount = 0;
  DoorPrint(door, prompt, 0, 0, colour);
  if (lines > 0) DoorNewLines(door, lines);
  std::string typed = door.in.InputText;  // DoorPrint writes back into its text; keep the answer
  DoorPrint(door, typed, 0, 0, door.settings.InputColour);
  DoorSend(door, DoorColour(door, door.settings.InputColour, door.out.BackColour));
}

void KeepTime(Door& door) {
  door.caller.MinutesRemaining = static_cast<float>(MinutesLeft(door));
  if (door.caller.MinutesRemaining < 7) TimeCheck(door, static_cast<int>(door.caller.MinutesRemaining));
  if (KeyboardTimeUp(door, door.in.Deadline)) {
    DoorPrint(door, "Sorry, but your keyboard time has expired!", 1, 1, 12);
    DoorClose(door, CallEnd::kKeyboardTimeOut);
  }
}

void ShowStatus(Door& door, ShownStatus& shown) {
  // Looked at on every pass of the loop: the minute as a number, not as the text the rows print.
  const int minute = door.host.clock.SecondsSinceMidnight() / 60;
  if (minute != shown.clock_minute || door.caller.MinutesRemaining != shown.minutes_left) {
    shown.clock_minute = minute;
    shown.minutes_left = door.caller.MinutesRemaining;
    StatusLine(door);
    door.host.console.DescribeCall(door.caller.UserName, static_cast<int>(door.caller.MinutesRemaining),
                                   door.caller.EntryTime);
  }
}

// The next instant the clock matters to this input: the minute turns (the status line's clock,
// the minutes left and the time warnings change only then), the keyboard deadline comes, or a
// caller's ESC has waited long enough to be a key.
int MsToNextEvent(Door& door) {
  Clock& clock = door.host.clock;
  const int now = clock.SecondsSinceMidnight();
  const int ms = clock.Millis();
  const int to_minute = (60 - now % 60) * 1000 - ms;
  const int to_deadline = ((door.in.Deadline - now) % kDay + kDay) % kDay * 1000 - ms;
  int next = std::min(to_minute, to_deadline);
  // A lone ESC from the caller becomes a key once its pause is over.
  const int to_key = door.in.Keys.MsToPauseEnd(now * 1000 + ms);
  if (to_key >= 0) next = std::min(next, to_key);
  return std::clamp(next, 1, 60000);
}

// Nothing to do this pass: what is still queued for the caller goes out, the screen is drawn,
// and the door sleeps until a key, a received byte, a hang-up, a signal or the next instant
// the clock matters, so an idle prompt costs no processor time and few wake-ups.
void WaitForWork(Door& door) {
  PushOutput(door);
  door.host.console.Refresh(door.host.video);
  door.host.waiter.Wait(MsToNextEvent(door));
}

void EndLine(Door& door) {
  if (door.in.NoEnterLineEnd == 0) {
    DoorNewLines(door, 1);
  } else {
    door.in.NoEnterLineEnd = 0;
  }
}

bool Allowed(const Door& door, char key) { return door.settings.AllowedKeys.find(key) != std::string::npos; }

// One key from either keyboard; true when it ends the input.
bool TakeKey(Door& door, const std::string& key, int maxlen, const ChatState& chat, bool from_caller) {
  const char c = key[0];
  if (c == '\r') {
    if (chat.on) {
      ChatNewLine(door);
      return false;
    }
    EndLine(door);
    return true;
  }
  if (c == '\b') {
    BackspaceKey(door);
    return false;
  }
  if (!Allowed(door, c)) return false;
  if (maxlen == -1) {
    door.in.InputText = key;
    EchoKey(door, key);
    EndLine(door);
    return true;
  }
  // An answer without a limit (and a chat line of keys that never move the cursor) still keeps
  // no more than kLongestAnswer characters: a caller's flood must not take the door's memory.
  const size_t limit = maxlen > 0 ? static_cast<size_t>(maxlen) : kLongestAnswer;
  if (door.in.InputText.size() >= limit) return false;
  door.in.InputText += c;
  if (chat.on) ChatKeyColour(door, from_caller);
  door.in.Deadline = KeyboardDeadline(door);
  EchoKey(door, key);
  return false;
}

}  // namespace

void DoorInput(Door& door, std::string& prompt, int lines, int maxlen, int colour) {
  door.in.InputText.clear();
  ShowPrompt(door, prompt, lines, colour);
  door.in.Deadline = KeyboardDeadline(door);
  ShownStatus shown;
  ChatState chat;
  for (;;) {
    ActOnPendingSignal(door);
    KeepTime(door);
    if (chat.on && KeepChatLine(door)) continue;
    ShowStatus(door, shown);
    std::string key = door.host.keyboard.ReadKey();
    if (key == pc_key::Extended(pc_key::kF10) && !chat.on) {
      ChatStart(door, chat, maxlen);
      continue;
    }
    if (!key.empty() && key[0] == '\0') {
      // Only the local keyboard reaches here: a caller's byte 0 is an ordinary character.
      SysopKey(door, key, door.in.Deadline);
      continue;
    }
    if (key == "\x1b" && chat.on) {
      ChatEnd(door, chat, maxlen);
      ShowPrompt(door, prompt, lines, colour);
      continue;
    }
    const bool from_caller = key.empty();
    if (from_caller) key = RemoteKey(door);
    if (key.empty()) {
      WaitForWork(door);
      continue;
    }
    const bool ended = TakeKey(door, key, maxlen, chat, from_caller);
    if (ended) return;
  }
}

void DoorInput(Door& door, std::string&& prompt, int lines, int maxlen, int colour) {
  DoorInput(door, prompt, lines, maxlen, colour);
}

void EchoKey(Door& door, const std::string& key) {
  LocalWrite(door, key, 0);
  DoorSend(door, key);
}

void BackspaceKey(Door& door) {
  if (door.in.InputText.empty()) return;
  door.in.InputText.pop_back();
  const std::string erase = "\b \b";
  LocalWrite(door, erase, 0);
  DoorSend(door, erase);
}
