#pragma once
#include <cstddef>
#include <string>

#include "host/file_identity.h"

// File names resolved the way the door follows symbolic links, for every file it reads back or
// writes: a link is followed only when it belongs to the door's user or root and sits in a
// directory nobody else may write (owned by the door's user or root, no write bit for group or
// others). That is the kernel's protected-symlinks rule made strict, applied whether or not the
// kernel has it on. The walk goes one name at a time from the directory opened before it, so a
// link or directory swapped in during the walk cannot redirect it.

// An open descriptor, closed when it goes out of scope.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// Where a path leads: the directory its last name is in, open (O_PATH), and that name, which was
// not a symbolic link when looked at (or not there at all).
struct SafeName {
  FileDescriptor dir;
  std::string name;
};

// False, with error saying why, for a link the rule does not follow, a missing or unreadable
// directory on the way, or a path that names a directory.
bool ResolveSafely(const std::string& path, SafeName& out, std::string& error);

// The bytes of the regular file at path, found by ResolveSafely and opened without following
// a link or blocking: a FIFO, a device, a directory or a socket is refused, and so is a file of
// more than `limit` bytes (it is not read at all). identity tells which file was read.
bool ReadFileSafely(const std::string& path, std::size_t limit, std::string& bytes, FileIdentity& identity,
                    std::string& error);
// The same for a name ResolveSafely already found: a reader that goes on to replace the file
// (ReplaceFileAtomically) walks the path once.
bool ReadFileAt(const SafeName& at, std::size_t limit, std::string& bytes, FileIdentity& identity,
                std::string& error);

// What the calls here say of a FIFO, a device, a directory or a socket.
constexpr const char* kNotARegularFile = "it is not a regular file";

// "1 MB" for 1048576, "4000 bytes" for 4000: a limit as a message names it.
std::string SizeInWords(std::size_t bytes);

// At most `most` bytes from the start of the file at path, opened with OpenRegularFile (so a
// FIFO or a device is never read): "" when it cannot be opened. For a reader that looks at a
// fixed-size record at the start of a file the BBS wrote.
std::string RegularFileStart(const std::string& path, std::size_t most);

// The size of the file at path when OpenRegularFile opens it (links followed as any reader
// follows them), or -1 when it does not.
long long RegularFileSize(const std::string& path);

// Removes the file at path, found by ResolveSafely, only while it is still `expected`: a file put
// in its place since (another door's, or anybody's link) stays.
bool RemoveFileSafely(const std::string& path, const FileIdentity& expected);
