#include <algorithm>
#include <string>

#include "terminal/door_context.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "viewer/viewer.h"

namespace {

constexpr int kPageLength = 21;
constexpr std::size_t kShownWidth = 78;

bool Is(const std::string& answer, char letter) {
  return answer.size() == 1 && (answer[0] == letter || answer[0] == letter - 'A' + 'a');
}

// The first entry of the screen before the one just shown. Screens begin at 1, 22, 43, ...; at
// the end of a pass the counter holds the entries of the last screen (0 when it was answered).
int PreviousScreenStart(int index, int counter) {
  const int start = counter < kPageLength ? index - (counter + kPageLength) : index - 41;
  return std::max(start, 1);
}

// The list is full and the log goes on: said after its last entry, once per pass, right above
// the prompt where C reads on.
void CutNotice(Door& door) {
  DoorPrint(door, "The log goes on past these 1000 entries: press C to read on from here.", 0, 1, 12);
}

bool ReadsOn(const ViewerState& state, const std::string& answer) { return state.Cut && Is(answer, 'C'); }

// One pass from start to the last entry. Returns the new start when the caller went back.
std::optional<int> RunPass(Door& door, ViewerState& state, int start) {
  const int last = static_cast<int>(state.ActivityLines.size());
  for (int i = start; i <= last; ++i) {
    const std::string& entry = state.ActivityLines[static_cast<std::size_t>(i - 1)];
    // The log as written: an "@" in an address or a remote system's name is no code.
    DoorPrintLiteral(door, entry.substr(0, kShownWidth), 0, 1, EntryColour(entry));
    if (++state.PageLineCounter == kPageLength) {
      if (auto back = PagePrompt(door, state, i)) return back;
    }
  }
  if (state.Cut) CutNotice(door);
  auto back = PagePrompt(door, state, last + 1);
  if (!back && ReadsOn(state, door.in.InputText)) {
    ReadOn(door, state);
    return 1;
  }
  return back;
}

}  // namespace

int EntryColour(const std::string& entry) {
  if (entry.starts_with("----")) return 15;
  switch (entry.empty() ? '\0' : entry[0]) {
    case '+': return 11;
    case '=':
    case '!':
    case '?': return 12;
    case '#':
    case '%': return 13;
    case '*':
    case ':': return 15;
    case '~': return 14;
    case '-': return 10;
    case '$': return 9;
    default: return 7;
  }
}

std::optional<int> PagePrompt(Door& door, ViewerState& state, int index) {
  DoorNewLines(door, 1);
  if (index <= kPageLength) {
    DoorInput(door, "Press @X0F[@X0EEnter@X0F] @X09to continue. ", 0, 0, 9);
  } else {
    DoorInput(door,
              "Press @X0F[@X0EB@X0F] @X09for previous screen, @X0F[@X0EE@X0F] @X09to end, or "
              "@X0F[@X0EEnter@X0F] @X09to continue. @X0F=> ",
              0, 0, 9);
  }
  const std::string answer = door.in.InputText;
  if (Is(answer, 'E')) LeaveViewer(door);
  if (index > kPageLength && Is(answer, 'B')) {
    DoorCls(door);
    const int start = PreviousScreenStart(index, state.PageLineCounter);
    state.PageLineCounter = 0;
    return start;
  }
  state.PageLineCounter = 0;
  DoorCls(door);
  return std::nullopt;
}

void ShowActivity(Door& door, ViewerState& state, int start) {
  // A loop of passes: going back and forth never deepens the stack.
  for (;;) {
    if (auto back = RunPass(door, state, start)) {
      start = *back;
      continue;
    }
    DoorCls(door);
    DoorPrint(door, "Press the @X0F[@X0ER@X0F] @X09key to re-display activities", 0, 1, 9);
    DoorInput(door, "Press any @X0F[@X0EEnter@X0F] @X09to end. => ", 0, 0, 9);
    if (!Is(door.in.InputText, 'R')) LeaveViewer(door);
    DoorCls(door);
    state.PageLineCounter = 0;
    start = 1;
  }
}

void NoActivity(Door& door, ViewerState& state) {
  DoorPrint(door,
            "There was no activity in @X0F" + state.LogPath + "@X0B for@X0F " + state.MonthName + " " +
                state.DayText,
            0, 1, 11);
  PagePrompt(door, state, 0);
  LeaveViewer(door);
}
