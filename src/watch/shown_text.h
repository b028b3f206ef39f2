#pragma once
#include <string>
#include <string_view>

// A text a door sent (code page 437: a caller's name, a closing message) as the watcher prints it
// outside the screen it draws: every byte as the glyph the PC showed for it, in UTF-8, so a
// control byte (ESC, BEL, CSI as 9Bh) reaches the sysop's terminal as a visible character and
// never as a command.
std::string ShownText(std::string_view cp437);
