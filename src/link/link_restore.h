#pragma once
#include <asm/termbits.h>

// What the links changed on descriptors the BBS shares with the door (a tty's settings, the file
// status flags of an inherited socket or of standard I/O, a TCP socket's TCP_NODELAY), kept where a fatal-signal path can
// put it back without running any destructor.
namespace link_restore {
// A place for fd's saved state, or -1 when all are taken.
int Claim(int fd);
void SetTermios(int entry, const termios2& settings);
void SetFlags(int entry, int flags);
void SetNoDelay(int entry, int nodelay);
void Release(int entry);
// Puts back every saved termios (HUPCL cleared, so DTR stays up), file status flags and
// TCP_NODELAY.
// Async-signal-safe.
void EmergencyRestore();
}  // namespace link_restore
