#pragma once
#include "terminal/door_context.h"

#include <string>

// The single end of a started door: closing lines, the drop file written back by the writer of
// BbsType, the sharing retry put back, the port closed, one line in the system log saying who,
// how long and how (the first DoorClose's `how`: a carrier loss while closing changes nothing);
// then the program ends with code 0.
[[noreturn]] void DoorClose(Door& door, CallEnd how = CallEnd::kNormal);

// "node 3: " for the system log's lines, "node ?: " while no drop file has named the node.
std::string SystemLogNode(const CallerRecord& caller);

// The system log's line for the end of a call, e.g.
// "node 3: call of JOHN SMITH ended after 00:05:12: carrier lost".
std::string CallEndLine(const Door& door, int now_second);
