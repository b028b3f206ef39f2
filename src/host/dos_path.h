#pragma once
#include <string>

// DOS file names on a case-sensitive system. "\" is a separator like "/". A drive prefix such as
// "C:" is replaced by the directory in the environment variable DOOR_DRIVE_C when that is set, and
// dropped otherwise (so "C:\BBS\DOOR.SYS" is /BBS/DOOR.SYS and "C:DOOR.SYS" is DOOR.SYS here).
// The name as written is used when it exists; otherwise each component that does not exist as
// written is matched against its directory's entries without regard to (ASCII) case. Wildcard
// characters are ordinary characters: "*.SYS" names a file called *.SYS, nothing else.

// The path to open: the matched one, or the converted path when nothing matches (so that the
// open then fails in the ordinary way).
std::string ResolveDosPath(const std::string& path);

// The DOS directory-search existence test: true for anything that exists under the name (file,
// directory, hidden or read-only entry). A missing directory on the way, an empty name or any
// other failure counts as missing.
bool DosFileExists(const std::string& path);
