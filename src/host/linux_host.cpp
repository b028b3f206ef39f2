#include "host/linux_host.h"

LinuxHost::LinuxHost()
    : console(MakeConsole()),
      keyboard(console->InputFd() >= 0),
      waiter(keyboard.Fd()),
      host{clock, keyboard, video, *console, system, waiter} {}
