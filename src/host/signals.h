#pragma once

// The signals a door must answer: a hang-up of the line, or a request to end the call.
// The handlers only record what arrived; the door acts on it from its own loops.
enum class PendingSignal { None, HangUp, End };

// SIGHUP is recorded as a hang-up, SIGTERM and SIGINT as an end request; SIGPIPE and SIGXFSZ are
// ignored so a write to a closed line, or past a file-size limit, fails with an error instead of
// killing the process.
void InstallSignalHandlers();

// A signal also writes to this eventfd (the door's waiter), so a wait begun just before it
// arrived ends at once instead of at its timeout. -1: none.
void WakeOnSignal(int event_fd);

// What arrived since the last call, and clears it. A hang-up wins over an end request.
PendingSignal TakePendingSignal();

// On a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) runs restore, which must be
// async-signal-safe, then lets the signal end the process as it would have: the caller's line
// is put back as the BBS left it even when nothing else gets the chance.
void InstallCrashRestore(void (*restore)());
