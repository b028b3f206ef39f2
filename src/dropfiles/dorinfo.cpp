// Placeholder until this format is written.
#include "dropfiles/formats.h"

void LoadDorinfo(CallerRecord&) {}
bool WriteDorinfo(const CallerRecord&, int, std::string& error) { error = "format not available"; return false; }
