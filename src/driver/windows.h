#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "driver/errors.h"
#include "driver/window_state.h"

struct Driver;

// The two local text windows (1 caller's area, 2 status area). Each takes the window number
// first and reports through err: -1 for a window other than 1 or 2, -10 bad page, -11 undefined.
// Coordinates are 1-based screen rows and columns.

void WinDefine(Driver& d, int window, int page, int top, int left, int bottom, int right, int& err);
void WinAnsiOn(Driver& d, int window, int& err);
void WinAnsiOff(Driver& d, int window, int& err);
void WinWrite(Driver& d, int window, const std::string& text, int& err);
void WinGetCursor(Driver& d, int window, int& row, int& column, int& err);
void WinSetCursor(Driver& d, int window, int row, int column, int& err);
void WinClear(Driver& d, int window, int& err);
void WinSetColour(Driver& d, int window, int attribute, int& err);
void WinSetVideoSegment(Driver& d, int window, int segment, int& err);
void WinWordWrapOn(Driver& d, int window, int& err);
void WinWordWrapOff(Driver& d, int window, int& err);
void WinSetTabWidth(Driver& d, int window, int width, int& err);
// 0 BIOS beep, 1 two-tone speaker beep (the initial mode), 0xFF silent; applies to both windows.
void WinBellMode(Driver& d, int window, int mode, int& err);

// A window as it stands: its record, the bell mode and the video-memory bytes from its first
// cell to its last. Whatever is written to a window reads and changes nothing else of the screen
// (the hardware cursor and the bells aside), so two equal whole images take any write the same
// way. A rectangle wider than the screen's rows, or turned inside out, is not whole: its cells
// do not all lie between its corners.
struct WindowImage {
  WindowRecord record;
  uint8_t bell_mode = 0;
  bool whole = false;
  std::vector<uint8_t> bytes;
  bool operator==(const WindowImage&) const = default;
};
// Fills image, reusing its storage.
void WinImage(Driver& d, int window, WindowImage& image, int& err);

// Attribute byte from a colour 0..31 (16..31 blinking) and a background 0..7.
int ColourAttribute(int foreground, int background);
