#pragma once
#include <string>

#include "terminal/door_context.h"

// Local mode: asks the sysop for a name and for ANSI graphics on the local screen and fills the
// caller record for a run without a caller or a port.
void LocalLogin(Door& door);

// One answer typed at the local keyboard, read the way the console's own line input reads one
// text item: the prompt and "? ", keys echoed until Enter, blanks at both ends dropped, and an
// answer holding a comma refused with "Redo from start" and asked again.
std::string LocalInputItem(Door& door, const std::string& prompt);
