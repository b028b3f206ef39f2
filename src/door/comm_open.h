#pragma once
#include <string>

#include "terminal/door_context.h"

// Opens the caller's port (PortNumber, at BaudRate or the locked rate, 8N1 or 7E1) with the
// hardware handshake on. The IRQ and address tokens replace the port's table entry when both
// give a value. On failure a message goes to the local screen and the program ends at once,
// without the closing sequence.
void DoorOpenComm(Door& door, const std::string& irq_token, const std::string& address_token);

// The driver's baud code for a line rate: the rate itself in 16 bits, or -384, -576, -1152 for
// the three rates that do not fit.
int BaudCodeFor(int32_t rate);
