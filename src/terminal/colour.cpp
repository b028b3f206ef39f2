// Colours: the ANSI sequence the caller gets and the window colour the sysop sees.
#include "driver/windows.h"
#include "terminal/output.h"

int AnsiColourCode(int colour) {
  // PC colour order (blue before red) against ANSI order (red before blue).
  static constexpr int kAnsi[8] = {30, 34, 32, 36, 31, 35, 33, 37};
  return colour >= 0 && colour <= 7 ? kAnsi[colour] : colour;
}

std::string AnsiColour(int foreground, int background) {
  int bold = 0;
  if (foreground > 7) {
    bold = 1;
    foreground -= 8;
  }
  return "\x1b[" + std::to_string(bold) + ";" + std::to_string(AnsiColourCode(foreground)) + ";" +
         std::to_string(AnsiColourCode(background) + 10) + "m";
}

std::string DoorColour(Door& door, int foreground, int background) {
  if (foreground == KeepColour) return "";
  std::string sequence = AnsiColour(foreground, background);
  int local_foreground = foreground;
  if (door.out.BlinkNext == 1) {
    sequence += "\x1b[5m";
    local_foreground = foreground + 16;
  }
  LocalColour(door, local_foreground, background);
  if (door.caller.GraphicsMode == 0) sequence.clear();
  door.out.ForeColour = foreground;
  door.out.BackColour = background;
  return sequence;
}
