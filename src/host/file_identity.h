#pragma once
#include <sys/types.h>
#include <optional>
#include <string>

// What a descriptor or path is, as the kernel knows it: the device and inode of the object, and
// for a character device (a terminal, a serial line) the device number it stands for. Two names,
// descriptors or links are the same thing when their identities match, whatever they are called.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  dev_t rdev = 0;
  mode_t mode = 0;
};

std::optional<FileIdentity> IdentityOfDescriptor(int fd);
std::optional<FileIdentity> IdentityOfPath(const std::string& path);

// Terminals and other character devices match by the device they stand for (/dev/tty, /dev/pts/3
// and an inherited descriptor of the same line all do); everything else by device and inode.
bool SameObject(const FileIdentity& a, const FileIdentity& b);

// True when fd is open and a terminal.
bool IsTtyFd(int fd);
