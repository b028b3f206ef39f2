#pragma once
#include <string>

#include "terminal/door_context.h"

// F5: the sysop leaves for the command interpreter while the caller waits; the local screen
// and the keyboard deadline come back afterwards.
void SysopShell(Door& door, int& deadline);

// The local screen in the screen-save file's layout: FDh, the segment (VideoSegment) and the
// offset 0 and length 4000 as little-endian words, then page 0's 25 rows of 80 character and
// attribute pairs. 4007 bytes.
std::string ScreenImage(Door& door);
// Writes the image to ScreenSaveFile, whole or not at all; false when it could not be written.
bool ScreenSave(Door& door, const std::string& image);
// Puts the image back where it was taken from and deletes the screen-save file. The door's own
// copy is what comes back: the file may hold another door's screen (two nodes in one directory),
// or be gone, and then it is left alone.
void ScreenRestore(Door& door, const std::string& image);
