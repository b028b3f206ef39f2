// Placeholder until this format is written.
#include "dropfiles/formats.h"

void LoadCallinfo(CallerRecord&) {}
bool WriteCallinfo(const CallerRecord&, int, std::string& error) { error = "format not available"; return false; }
