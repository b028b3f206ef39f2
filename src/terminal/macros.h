#pragma once
#include <string>

#include "terminal/door_context.h"

// The replacement text of a macro token, both "@" signs included ("@USER@"). Action macros act
// now and give empty text; a token that names no macro gives empty text.
std::string MacroValue(Door& door, const std::string& token);
