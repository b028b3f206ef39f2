// Placeholder until this format is written.
#include "dropfiles/formats.h"

void LoadPcboard14(CallerRecord&) {}
bool WritePcboard14(const CallerRecord&, int, std::string& error) { error = "format not available"; return false; }
void LoadPcboard12(CallerRecord&) {}
bool WritePcboard12(const CallerRecord&, int, std::string& error) { error = "format not available"; return false; }
