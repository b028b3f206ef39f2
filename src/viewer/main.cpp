// tidmrk TIDMRK.CFG [options]: the door as a BBS starts it, for one caller and one call.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "door/headless.h"
#include "driver/driver.h"
#include "host/program_end.h"
#include "host/signals.h"
#include "host/system_log.h"
#include "link/link_uart_bus.h"
#include "monitor/linux_host.h"
#include "terminal/door_context.h"
#include "viewer/viewer.h"

namespace {

// Runs the call. Every part lives inside the try block, so by the time a handler runs the driver
// has put the ports back and the console has given the terminal back.
int RunCall(const std::vector<std::string>& args, const SysopStderr& sysop_stderr, std::string& failure) {
  try {
    const ConsoleChoice choice = ChooseConsole(args);
    if (!choice.Notice.empty()) {
      sysop_stderr.Say(choice.Notice);
      WriteSystemLog(LogPriority::kWarning, choice.Notice);
    }
    LinuxHost machine(choice.Headless, sysop_stderr);
    WakeOnSignal(machine.waiter.EventFd());
    LinkUartBus uarts;
    Driver driver(machine.video, machine.system, uarts, &machine.waiter);
    Door door(driver, machine.host);
    ViewerMain(door, args);
  } catch (const ProgramEnd& end) {
    return end.code;
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = "unexpected failure";
  }
  return 0;
}

constexpr const char* kUsage =
    "usage: tidmrk CONFIG [options]        a door for one caller, as the BBS starts it\n"
    "       tidmrk --help | --version\n"
    "\n"
    "CONFIG is the door's configuration file (five lines: the drop file, the board's name, the\n"
    "sysop's first and last names, the mail log). Options, in any order and case:\n"
    "  LOCAL                  no caller: the sysop logs on at the console\n"
    "  DOORSYS PCB121 PCB122 WILDCAT RBBS DOOR32\n"
    "                         the drop file's format, whatever configuration line 1 ends in\n"
    "  LOCKED:RATE            open the port at this rate always\n"
    "  IRQ=N ADDR=&HXXX       the port's interrupt line and I/O address\n"
    "  PS2  NETWORK           the PS/2 port table; network mode\n"
    "  NOSHELL  NOMONITOR     no sysop shell (F5); no watchers (tidmrk-watch)\n"
    "  LOGINCONSOLE           a console even on a terminal that serves a network login\n"
    "  STDIO                  the caller is on standard input and output\n"
    "  SOCKET=N               the caller is on inherited descriptor N (telnet unless RAW)\n"
    "  CONNECT=[HOST:]PORT    connect to the BBS's port for the caller (raw unless TELNET)\n"
    "  TELNET  RAW  UTF8  CP437  telnet on the link or not; a UTF-8 or a code page 437 terminal\n"
    "                         (neither: an ANSI caller's terminal is asked which)\n"
    "  CHARMODE=ON|OFF        offer telnet character mode or not (on where the door speaks\n"
    "                         telnet first: STDIO TELNET, SOCKET=, CONNECT= TELNET)\n"
    "Links: a COM port (a ttyS device, or DOOR_COM<n>=/dev/... / stdio / fd:N / tcp:HOST:PORT),\n"
    "standard I/O, an inherited socket (DOOR32.SYS or SOCKET=), a connection the door makes.\n"
    "The full manual: man tidmrk.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (argc == 2 && (first == "--help" || first == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (argc == 2 && first == "--version") {
    std::cout << "tidmrk (Tidemark Remote) " << TIDMRK_VERSION << "\n";
    return 0;
  }
  InstallSignalHandlers();
  // A crash or std::terminate never unwinds to the driver's destructor: put the line back first.
  InstallCrashRestore(DriverEmergencyRestore);
  std::set_terminate([] {
    DriverEmergencyRestore();
    std::abort();
  });
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Taken before anything is opened: what standard error is, against the caller's link.
  const SysopStderr sysop_stderr(CallerLinkNames(args));
  std::string failure;
  const int code = RunCall(args, sysop_stderr, failure);
  // Still 0: BBS batch files read the exit code as the caller's next choice.
  if (!failure.empty()) {
    sysop_stderr.Say("the call ended early: " + failure);
    WriteSystemLog(LogPriority::kError, "the call ended early: " + failure);
  }
  return code;
}
