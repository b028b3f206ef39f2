#pragma once
#include "terminal/door_context.h"

// Minutes the caller has left now, a whole number (right across midnight).
int MinutesLeft(Door& door);
// Gives the warning due at this many minutes left, if any; at 0 or less ends the call.
void TimeCheck(Door& door, int minutes_left);
