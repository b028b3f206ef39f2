/*
 * Builds the members in declaration order, which lets local_keyboard query local_console's
 * descriptor before console takes that pointer over.
 */
#include "monitor/linux_host.h"

LinuxHost::LinuxHost(bool headless, SysopStderr sysop_stderr)
    : local_console(MakeConsole(headless, sysop_stderr)),
      local_keyboard(local_console->InputFd() >= 0, headless),
      waiter(local_keyboard.Fd()),
      monitor(waiter),
      console(std::move(local_console), monitor),
      keyboard(local_keyboard, monitor),
      host{clock, keyboard, video, console, system, waiter} {}
