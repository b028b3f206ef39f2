/*
 * Builds the console first: the keyboard depends on it, the waiter on the keyboard.
 */
#include "host/linux_host.h"

LinuxHost::LinuxHost(bool headless)
    : console(MakeConsole(headless)),
      keyboard(console->InputFd() >= 0, headless),
      waiter(keyboard.Fd()),
      host{clock, keyboard, video, *console, system, waiter} {}
