#pragma once
#include <string>

// Opens path for reading only when it is a regular file: a FIFO, a device, a directory or a socket
// is refused (EINVAL, or EISDIR for a directory) without ever blocking on it, since the open itself
// is non-blocking and the descriptor is put back to blocking only once fstat says it is a file.
// Returns the descriptor (close-on-exec, never a controlling terminal), or -1 with errno set.
int OpenRegularFile(const std::string& path);
// The size of the file behind a descriptor OpenRegularFile gave; 0 when it cannot be told.
unsigned long long RegularFileBytes(int fd);
// Closes a descriptor OpenRegularFile gave, for a reader that could not take it over.
void CloseRegularFile(int fd);
