#pragma once
#include "host/clock.h"
#include "host/console.h"
#include "host/keyboard.h"
#include "host/system.h"
#include "host/video_memory.h"
#include "host/waiter.h"

// The machine the door runs on: real parts in main, fakes in tests.
struct Host {
  Clock& clock;
  Keyboard& keyboard;
  VideoMemory& video;
  Console& console;
  System& system;
  Waiter& waiter;
};
