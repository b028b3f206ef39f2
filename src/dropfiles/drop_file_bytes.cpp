/*
 * Reads a drop file and later replaces it, with DropFileRead carrying location and identity
 * between the two calls.
 */
#include "dropfiles/drop_file_bytes.h"

#include "host/atomic_file.h"
#include "host/dos_path.h"

bool ReadDropFileBytes(const std::string& dos_path, DropFileRead& read, std::string& error) {
  // When resolving fails, && skips the read, so bytes and identity stay untouched.
  return ResolveSafely(ResolveDosPath(dos_path), read.at, error) &&
         ReadFileAt(read.at, kMostDropFileBytes, read.bytes, read.identity, error);
}

bool WriteDropFileBack(const DropFileRead& read, const std::string& bytes, std::string& error) {
  return ReplaceFileAtomically(read.at, bytes, error, &read.identity);
}
