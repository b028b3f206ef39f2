// The ready-made presentation routines: a list the caller can cut short, highlighted and
// rainbow printing, question fields and a one-key read.
#include "terminal/special_io.h"

#include <algorithm>

#include "terminal/input.h"
#include "terminal/output.h"

namespace {

// Takes a blank, Ctrl-K or Ctrl-X. The whole string is compared, so the empty text that means no
// key never stops a list.
bool StopsList(const std::string& key) { return key == " " || key == "\x0b" || key == "\x18"; }

// Does not wait. The caller's ring is read only when the local keyboard has nothing, so a remote
// key stays queued while local keys arrive.
std::string AnyKey(Door& door) {
  std::string key = door.host.keyboard.ReadKey();
  return key.empty() ? RemoteKey(door) : key;
}

bool IsIn(char c, const char* set) { return std::string_view(set).find(c) != std::string_view::npos; }

}  // namespace

void DoorShowLines(Door& door, const std::vector<std::string>& lines, int centre, int count) {
  // A negative count becomes 0 before the unsigned cast, and a count beyond the list is cut to its
  // size: 10 for 3 lines shows 3.
  const size_t shown = std::min(lines.size(), static_cast<size_t>(std::max(count, 0)));
  for (size_t i = 0; i < shown; ++i) {
    std::string text = lines[i];
    if (centre == 1) {
      DoorCenter(door, text);
      // DoorOutput does no centring of its own, so the blanks go in here. Clearing CentreColumn
      // keeps the next DoorPrint from being centred as well.
      if (door.out.CentreColumn != 0) {
        text.insert(0, static_cast<size_t>(CentrePad(door)), ' ');
        door.out.CentreColumn = 0;
      }
    }
    DoorOutput(door, text);
    // One key is taken per line, and one that does not stop the list is used up. Stopping leaves
    // the cursor at the end of the line just shown.
    if (StopsList(AnyKey(door))) return;
    DoorNewLines(door, 1);
  }
}

// Unlike DoorPrint, this sets no colour, runs no time check and leaves BlinkNext pending. The
// centring blanks stay in the caller's string.
void DoorPrintText(Door& door, std::string& text, int newlines) {
  if (door.out.CentreColumn != 0) {
    text = std::string(static_cast<size_t>(CentrePad(door)), ' ') + text;
    door.out.CentreColumn = 0;
  }
  DoorOutput(door, text);
  if (newlines > 0) DoorNewLines(door, newlines);
}

namespace {

struct Highlight {
  int colour = 0;
  bool in_brackets = false;
};

// The colour of one character by its class; a character of no class keeps the colour before it.
void Classify(Highlight& h, char c, int avoid) {
  if (IsIn(c, "{(<[")) {
    // A flag, not a depth: the first closing bracket ends the state even when two were opened. In
    // "(a-b)-" the first dash gets 13, the last keeps the bracket's 15.
    h.in_brackets = true;
    h.colour = 15;
  } else if (IsIn(c, "})>]")) {
    h.in_brackets = false;
    h.colour = 15;
  } else if (IsIn(c, ":!$*&+=")) {
    h.colour = 14;
  } else if (c >= 'A' && c <= 'Z') {
    h.colour = avoid == 11 ? 14 : 11;
  } else if (c >= 'a' && c <= 'z') {
    h.colour = avoid == 10 ? 13 : 10;
  } else if (c >= '0' && c <= '9') {
    h.colour = avoid == 12 ? 9 : 12;
  } else if (h.in_brackets) {
    h.colour = 13;
  }
}

}  // namespace

void DoorPrintHighlighted(Door& door, const std::string& text, int avoid, int newlines) {
  Highlight h;
  // Matches the starting colour in Highlight, so a leading character of no class asks for no
  // colour change.
  int previous = 0;
  std::string sequence;
  for (char c : text) {
    if (c != ' ') {
      Classify(h, c, avoid);
      if (h.colour != previous) sequence = DoorColour(door, h.colour, door.out.BackColour);
    }
    previous = h.colour;
    const std::string one(1, c);
    LocalWrite(door, one, 0);
    if (!door.caller.Local()) DoorSend(door, door.caller.GraphicsMode == 0 ? one : sequence + one);
  }
  if (newlines > 0) DoorNewLines(door, newlines);
}

// Colours 0 to 8 and 15 stay; the bright ones cycle 9, 11, 10, 14, 12, 13, 9 ...
void DoorPrintRainbow(Door& door, const std::string& text, int beep, int newlines, int start) {
  // Indexed by the current colour; the letter's distance from 'A' is the next one: 9 finds 'L',
  // which is 11. The step comes before the print, so a start of 9 shows its first character in 11.
  // The range check keeps other values out of the table and passes them on unchanged.
  static constexpr char kNext[] = "ABCDEFGHILOKNJMP";
  int colour = start;
  for (char c : text) {
    if (colour >= 0 && colour <= 15) colour = kNext[colour] - 'A';
    DoorPrint(door, std::string(1, c), 0, 0, colour);
  }
  if (newlines > 0) DoorNewLines(door, newlines);
  if (beep == 1) DoorBeep(door);
}

void DoorAskField(Door& door, const std::string& label, const std::string& question, int question_colour,
                  int length, int label_colour) {
  const size_t width = static_cast<size_t>(std::max(length, 0));
  DoorPrint(door, std::string(label), 0, 0, label_colour);
  DoorPrint(door, std::string(question), 0, 0, question_colour);
  if (door.caller.GraphicsMode == 1) {
    DoorPrint(door, " (" + std::string(width, ' ') + ")", 0, 0, 15);
    // Steps back over the blanks and the closing bracket, one more than width: a length of 5 needs
    // 6 moves to reach the first blank.
    for (size_t i = 0; i <= width; ++i) DoorPrint(door, "\x1b[1D", 0, 0, 11);
  } else {
    DoorPrint(door, " ? ", 0, 0, 15);
  }
  DoorInput(door, "", 0, length, 15);
}

void DoorAskRuler(Door& door, const std::string& prompt, int length, int ruler_colour, int input_colour) {
  // BeforePrint uses this up on the ruler, so the prompt on the next line is not shifted.
  door.out.CentreColumn = static_cast<int>(prompt.size());
  DoorPrint(door, "(" + std::string(static_cast<size_t>(std::max(length, 0)), '-') + ")", 0, 1, ruler_colour);
  DoorInput(door, std::string(prompt), 0, length, input_colour);
}

// Returns at once, with empty text when no key waits, and InputText is overwritten even then. The
// remote side gives one raw byte, not a key decoded by RemoteKey. A local key replaces a remote
// byte already taken.
std::string DoorGetKey(Door& door) {
  std::string key;
  if (!door.caller.Local() && RemoteKeyCount(door) > 0) key = RemoteKeyRead(door);
  std::string local = door.host.keyboard.ReadKey();
  if (!local.empty()) key = local;
  door.in.InputText = key;
  return key;
}
