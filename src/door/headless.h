#pragma once
#include <string>
#include <vector>

// Whether the door may have a local console and keyboard for this call, decided before the
// console takes the terminal: it reads configuration line 1 and DOOR32.SYS line 1 itself.
struct ConsoleChoice {
  // No console and no local keyboard: nothing is drawn where the caller may be, and no byte
  // from there is ever a sysop's key.
  bool Headless = false;
  // For standard error: why the terminal gets no console, and how to have it back; or "".
  std::string Notice;
};

// Headless when the caller's link is, or may be, what the door is attached to: a link on the
// command line (STDIO, SOCKET=, CONNECT=), a DOOR_COM<n>, a DOOR32.SYS handle or a serial port
// that is the same device, socket or file as the door's standard I/O or controlling terminal;
// a DOOR32.SYS telnet socket. For a call that is not LOCAL, also when the door's terminal serves
// a network login (or that cannot be found out) and LOGINCONSOLE is not given.
ConsoleChoice ChooseConsole(const std::vector<std::string>& args);

inline bool RunsHeadless(const std::vector<std::string>& args) { return ChooseConsole(args).Headless; }

// Every link the caller may be on, named as the bus names links: the command line's, each
// DOOR_COM<n> set, and a DOOR32.SYS handle. Whatever of the door's own descriptors is one of
// these is the caller's, never the sysop's.
std::vector<std::string> CallerLinkNames(const std::vector<std::string>& args);
