#pragma once
#include <cstdint>

#include "driver/driver.h"

// Cell-level primitives shared by the window operations and the ANSI interpreter. All of them
// keep the cursor inside the window's rectangle and write only through VideoMemory.

// The plain writer: stores the byte in the window's attribute at the cursor and moves on,
// wrapping (or word-wrapping) at the right edge.
void PlainWrite(Driver& d, WindowRecord& w, uint8_t byte);
// Row down one, or the rectangle scrolled up one when already on the bottom row.
void LineFeed(Driver& d, WindowRecord& w);
// The rectangle filled with blanks in the window's attribute, cursor to the top-left corner.
void ClearWindow(Driver& d, WindowRecord& w);
// Blanks in the window's attribute from the cursor to the right edge; the cursor stays.
void ClearToRightEdge(Driver& d, WindowRecord& w);
// Moves the cursor (0-based screen cell) and recomputes the output position.
void PlaceCursor(WindowRecord& w, int row, int column);
// Screen coordinate clamped into [low, high] (low wins should the rectangle be degenerate).
int ClampInto(int value, int low, int high);

// The ANSI interpreter in front of the plain writer: takes the byte as part of a sequence,
// or hands it on.
void AnsiWrite(Driver& d, WindowRecord& w, uint8_t byte);
