#pragma once
#include <string>

#include "host/file_identity.h"
#include "host/safe_path.h"

// Replaces the file at path with bytes so that no reader ever sees it half-written: a new file is
// written in the same directory, flushed to disk, given the old file's permissions (and owner, where
// allowed) and renamed over the old one. The name is found by ResolveSafely (host/safe_path.h): a
// symbolic link is followed, and its target replaced, only when the door's user or root made it in
// a directory nobody else may write; any other link is left alone, as a failure. Once found, the
// name is replaced from its directory's descriptor, and a rename never follows a link: one swapped
// in meanwhile is replaced itself, its target untouched.
// A file that no one may write (mode without any write bit) is left alone, as a failure; so is one
// that is no longer `expected` (when given): the file read before the write-back.
// On any failure the temporary file is removed, the old file is left exactly as it was, and the
// result is false with error saying why.
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes, std::string& error,
                           const FileIdentity* expected = nullptr);
// The same for a name ResolveSafely already found (the one an old file was read from with
// ReadFileAt), replaced from that directory without walking the path again.
bool ReplaceFileAtomically(const SafeName& at, const std::string& bytes, std::string& error,
                           const FileIdentity* expected = nullptr);
