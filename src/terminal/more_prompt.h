#pragma once
#include <string>

#include "terminal/door_context.h"

// One routine, three requests chosen by door.in.MoreWord: "MORE" (a More prompt), "PRES" (a
// press-any-key prompt) and "NAME" (door.in.MoreText in name case). The answer is in MoreResult.
void MorePrompt(Door& door);

// Name case: blanks trimmed, first letter capital, a letter after a blank, full stop or apostrophe
// capital, every other letter small.
std::string NameCase(const std::string& name);
