#pragma once
#include <string>

#include "terminal/door_context.h"

// Whether the caller's terminal gets asked if it speaks UTF-8: an ANSI caller on standard I/O, a
// socket or a connection the door made (link_name as the bus names it: "stdio", "fd:N",
// "tcp:..."), when neither UTF8 nor CP437 decided it. A serial line (a device) is never asked,
// nor is a caller without ANSI: the question is made of ANSI sequences.
bool AsksForUtf8(const Door& door, const std::string& link_name);

// Asks, before anything else is sent, and waits a moment for the two answers (none: code page
// 437). A UTF-8 terminal gets the UTF-8 layer on its link and door.settings.Utf8. The answers are
// taken out of the caller's bytes, with whatever was typed meanwhile, so none becomes a key.
void DetectUtf8(Door& door);
