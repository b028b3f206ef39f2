#include "dropfiles/drop_file_bytes.h"

#include "host/dos_path.h"
#include "host/safe_path.h"

bool ReadDropFileBytes(const std::string& dos_path, std::string& bytes, FileIdentity& identity, std::string& error) {
  return ReadFileSafely(ResolveDosPath(dos_path), kMostDropFileBytes, bytes, identity, error);
}

bool DropFileWithinLimit(const std::string& dos_path, std::string& error) {
  std::size_t size = 0;
  std::string why;
  // A file that is missing or out of reach is for the reader to report, in its own words.
  if (!RegularFileSizeSafely(ResolveDosPath(dos_path), size, why)) {
    if (why != kNotARegularFile) return true;
    error = why;
    return false;
  }
  if (size <= kMostDropFileBytes) return true;
  error = "it is larger than " + SizeInWords(kMostDropFileBytes);
  return false;
}
