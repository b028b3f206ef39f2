#pragma once
#include <string>
#include <vector>

#include "host/file_identity.h"

// What the door itself is attached to: standard input, output and error, and its controlling
// terminal (which is also where the local keyboard reads). Whatever of these cannot be looked at
// (closed, no controlling terminal) is left out.
std::vector<FileIdentity> DoorsOwnEnds();

// What a link named as the port bus names it ("stdio", "fd:N", "tcp:HOST:PORT", a device path,
// each maybe followed by ",telnet" or ",utf8") is made of. "stdio" is the door's standard input
// and output; a connection the door makes itself is nothing the door was given, so it has none.
std::vector<FileIdentity> LinkIdentities(const std::string& link_name);

// The serial devices a COM port may be found on: every ttyS device under dev whose entry in sysfs
// has a UART behind it. Looked at by stat only: opening a serial line could raise its DTR.
std::vector<FileIdentity> SerialPortIdentities(const std::string& sysfs = "/sys/class/tty",
                                               const std::string& dev = "/dev");

// The identity of an open descriptor number given in text (a drop file's handle), when it is a
// terminal; none otherwise.
std::vector<FileIdentity> TerminalDescriptorIdentity(int fd);

// True when some identity in a is the same object as some identity in b.
bool AnyMeet(const std::vector<FileIdentity>& a, const std::vector<FileIdentity>& b);
