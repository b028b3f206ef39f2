#pragma once
#include <string>

#include "driver/errors.h"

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

// Attribute byte from a colour 0..31 (16..31 blinking) and a background 0..7.
int ColourAttribute(int foreground, int background);
