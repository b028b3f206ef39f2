#pragma once
#include <memory>

#include "host/clock_linux.h"
#include "host/console.h"
#include "host/host.h"
#include "host/keyboard_linux.h"
#include "host/system_linux.h"
#include "host/video_memory.h"
#include "host/waiter_linux.h"
#include "monitor/monitor.h"

// The real machine: made once in main. The console takes the terminal first (or finds none), the
// keyboard reads through it, and the waiter watches the keyboard; the monitor serves the same
// screen and takes keys from watchers beside them. Destruction gives the terminal back.
// headless: the caller is on the door's own terminal or standard I/O; no console and no keys.
// sysop_stderr: where a console that draws nothing sends its reports.
struct LinuxHost {
  explicit LinuxHost(bool headless = false, SysopStderr sysop_stderr = SysopStderr());
  LinuxHost(const LinuxHost&) = delete;
  LinuxHost& operator=(const LinuxHost&) = delete;

  LinuxClock clock;
  VideoMemory video;
  std::unique_ptr<Console> local_console;  // handed to console below
  LinuxKeyboard local_keyboard;
  LinuxSystem system;
  LinuxWaiter waiter;
  Monitor monitor;
  MonitoredConsole console;
  MonitoredKeyboard keyboard;
  Host host;
};
