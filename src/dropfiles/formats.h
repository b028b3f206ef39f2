#pragma once
#include <string>

#include "dropfiles/caller_record.h"

// The drop-file formats; drop_file_kinds.h says which BbsType each serves. Each Load reads
// caller.DropFilePath (found the DOS way) and fills the fields its format gives, with the
// format's own steps: the port and rate decision (BaudRate 1 and PortNumber 0 for a local call),
// the name split, the switch and node defaults. The steps all readers share (existence test,
// port opening, logoff minute, entry time) are the door's.
// Each Write rewrites the file from the record at shutdown, replacing it atomically: on failure
// the old file is left as it was, false is returned and error says why. DOOR32.SYS has no Write:
// it tells the door about a link the BBS goes on using, and is left as the BBS wrote it.

// The minutes left as a write-back gives them to the BBS: a time already past is 0, never less.
inline int MinutesToWrite(int minutes_left) { return minutes_left > 0 ? minutes_left : 0; }

void LoadPcboard14(CallerRecord& caller);
void LoadPcboard12(CallerRecord& caller);
void LoadDoorSys(CallerRecord& caller);
void LoadCallinfo(CallerRecord& caller);
void LoadDorinfo(CallerRecord& caller);
void LoadDoor32Sys(CallerRecord& caller);

bool WritePcboard14(const CallerRecord& caller, int minutes_left, std::string& error);
bool WritePcboard12(const CallerRecord& caller, int minutes_left, std::string& error);
bool WriteDoorSys(const CallerRecord& caller, int minutes_left, std::string& error);
bool WriteCallinfo(const CallerRecord& caller, int minutes_left, std::string& error);
bool WriteDorinfo(const CallerRecord& caller, int minutes_left, std::string& error);
