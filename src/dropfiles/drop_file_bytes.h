#pragma once
#include <cstddef>
#include <string>

#include "host/file_identity.h"
#include "host/safe_path.h"

// A drop file is a few hundred bytes; anything past this is not one, and is neither read whole
// nor carried back (a 2 GB tail after DOOR.SYS's 31 lines would otherwise be copied at shutdown).
constexpr std::size_t kMostDropFileBytes = std::size_t{1024} * 1024;

// A drop file read for its write-back: where it was found, its bytes, and which file they are.
struct DropFileRead {
  SafeName at;
  std::string bytes;
  FileIdentity identity{};
};

// The whole drop file, found the DOS way and then by the door's link rule (host/safe_path.h): a
// regular file of at most kMostDropFileBytes. False, with error saying why, otherwise.
bool ReadDropFileBytes(const std::string& dos_path, DropFileRead& read, std::string& error);

// Replaces the file read with bytes (ReplaceFileAtomically), from the directory it was found in
// and only while it is still the file read.
bool WriteDropFileBack(const DropFileRead& read, const std::string& bytes, std::string& error);
