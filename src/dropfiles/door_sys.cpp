// Placeholder until this format is written.
#include "dropfiles/formats.h"

void LoadDoorSys(CallerRecord&) {}
bool WriteDoorSys(const CallerRecord&, int, std::string& error) { error = "format not available"; return false; }
