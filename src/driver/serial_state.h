#pragma once

// Serial driver state: port table, bindings, slots and their port blocks.
struct SerialState {};
