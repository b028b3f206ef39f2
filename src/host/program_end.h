#pragma once
// The one way the program ends: thrown, caught in main, which returns the code.
// Unwinding runs the driver's clean-up and puts the terminal back.

struct ProgramEnd {
  int code = 0;
};

[[noreturn]] inline void EndProgram(int code = 0) { throw ProgramEnd{code}; }
