#pragma once
#include "terminal/door_context.h"

// Redraws the two-row status line in window 2; window 1 stays active with its cursor where it was.
void StatusLine(Door& door);
