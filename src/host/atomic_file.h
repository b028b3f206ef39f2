#pragma once
#include <string>

// Replaces the file at path with bytes so that no reader ever sees it half-written: a new file is
// written in the same directory, flushed to disk, given the old file's permissions (and owner, where
// allowed) and renamed over the old one. A symbolic link is followed: its target is replaced.
// A file that no one may write (mode without any write bit) is left alone, as a failure.
// On any failure the temporary file is removed, the old file is left exactly as it was, and the
// result is false with error saying why.
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes, std::string& error);
