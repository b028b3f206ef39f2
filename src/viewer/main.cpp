// tidmrk TIDMRK.CFG [options]: the door as a BBS starts it, for one caller and one call.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "door/headless.h"
#include "driver/driver.h"
#include "host/linux_host.h"
#include "host/program_end.h"
#include "host/signals.h"
#include "host/tty_uart.h"
#include "terminal/door_context.h"
#include "viewer/viewer.h"

namespace {

// Runs the call. Every part lives inside the try block, so by the time a handler runs the driver
// has put the ports back and the console has given the terminal back.
int RunCall(const std::vector<std::string>& args, std::string& failure) {
  try {
    LinuxHost machine(RunsHeadless(args));
    WakeOnSignal(machine.waiter.EventFd());
    TtyUartBus uarts;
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

}  // namespace

int main(int argc, char** argv) {
  InstallSignalHandlers();
  // A crash or std::terminate never unwinds to the driver's destructor: put the line back first.
  InstallCrashRestore(DriverEmergencyRestore);
  std::set_terminate([] {
    DriverEmergencyRestore();
    std::abort();
  });
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string failure;
  const int code = RunCall(args, failure);
  // Still 0: BBS batch files read the exit code as the caller's next choice.
  if (!failure.empty()) std::cerr << "tidmrk: the call ended early: " << failure << "\n";
  return code;
}
