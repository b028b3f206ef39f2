#pragma once
#include <cstddef>
#include <string>

#include "host/file_identity.h"

// A drop file is a few hundred bytes; anything past this is not one, and is neither read whole
// nor carried back (a 2 GB tail after DOOR.SYS's 31 lines would otherwise be copied at shutdown).
constexpr std::size_t kMostDropFileBytes = std::size_t{1024} * 1024;

// The whole drop file, found the DOS way and then by the door's link rule (host/safe_path.h): a
// regular file of at most kMostDropFileBytes. identity is the file read, for the write-back to
// replace only that one. False, with error saying why, otherwise.
bool ReadDropFileBytes(const std::string& dos_path, std::string& bytes, FileIdentity& identity,
                       std::string& error);

// False, with error saying why, when the drop file is there but is no regular file or is larger
// than kMostDropFileBytes; true otherwise, a missing file included (for the text formats, whose
// lines the line reader takes from the file itself and whose absence it reports).
bool DropFileWithinLimit(const std::string& dos_path, std::string& error);
