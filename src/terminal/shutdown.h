#pragma once
#include "terminal/door_context.h"

// The single end of a started door: closing lines, the drop file written back by the writer of
// BbsType, the sharing retry put back, the port closed; then the program ends with code 0.
[[noreturn]] void DoorClose(Door& door);
