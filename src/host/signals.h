#pragma once

// The signals a door must answer: a hang-up of the line, or a request to end the call.
// The handlers only record what arrived; the door acts on it from its own loops.
enum class PendingSignal { None, HangUp, End };

// SIGHUP is recorded as a hang-up, SIGTERM and SIGINT as an end request; SIGPIPE is ignored so a
// write to a closed line fails with an error instead of killing the process.
void InstallSignalHandlers();

// What arrived since the last call, and clears it. A hang-up wins over an end request.
PendingSignal TakePendingSignal();
