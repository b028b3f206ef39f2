#pragma once
#include <string>
#include <vector>

// True when the caller will be on the door's own standard I/O or terminal, or on a socket the
// door was given: the command line's STDIO, SOCKET= or CONNECT=, a DOOR_COM<n> that names
// standard I/O, and a DOOR32.SYS whose comm type is telnet. The door must then run without a
// local console, and nothing but the caller's screen may reach the caller. Decided before the
// console takes the terminal, so it reads configuration line 1 and DOOR32.SYS line 1 itself.
bool RunsHeadless(const std::vector<std::string>& args);

// Every link the caller may be on, named as the bus names links: the command line's, each
// DOOR_COM<n> set, and a DOOR32.SYS handle. Whatever of the door's own descriptors is one of
// these is the caller's, never the sysop's.
std::vector<std::string> CallerLinkNames(const std::vector<std::string>& args);
