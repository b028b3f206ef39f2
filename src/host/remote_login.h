#pragma once
#include <string>

#include "host/file_identity.h"

// Who is at the other side of a terminal.
enum class TerminalSide {
  kLocal,    // no pseudo-terminal (a console, a serial terminal), or its master is held by
             // programs none of which holds a network connection (tmux, a terminal emulator)
  kNetwork,  // a process holding the master holds a TCP or UDP socket: sshd, telnetd, socat
  kUnknown,  // the master's holder cannot be found (another user's process, /proc not there)
};

// For a pseudo-terminal's slave: finds every process with a /dev/ptmx descriptor whose
// fdinfo tty-index is the slave's number, and looks for a network socket among its descriptors
// (in that process's own /proc/<pid>/net tables). proc is the /proc to read (a test's fixture).
TerminalSide WhoIsAtTheOtherSide(const FileIdentity& terminal, const std::string& proc = "/proc");

// The pseudo-terminal number of a slave device (/dev/pts/N), or -1 for any other device.
int PtsNumber(const FileIdentity& terminal);
