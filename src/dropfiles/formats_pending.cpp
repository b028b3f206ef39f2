// Placeholder definitions so the layers above link while the formats are being written.
// Each one is removed as its format lands.
#include "dropfiles/formats.h"

void LoadPcboard14(CallerRecord&) {}
void LoadPcboard12(CallerRecord&) {}
void LoadDoorSys(CallerRecord&) {}
void LoadCallinfo(CallerRecord&) {}
void LoadDorinfo(CallerRecord&) {}
static bool Pending(std::string& error) { error = "format not available"; return false; }
bool WritePcboard14(const CallerRecord&, int, std::string& e) { return Pending(e); }
bool WritePcboard12(const CallerRecord&, int, std::string& e) { return Pending(e); }
bool WriteDoorSys(const CallerRecord&, int, std::string& e) { return Pending(e); }
bool WriteCallinfo(const CallerRecord&, int, std::string& e) { return Pending(e); }
bool WriteDorinfo(const CallerRecord&, int, std::string& e) { return Pending(e); }
