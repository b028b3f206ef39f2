// A door asleep at its prompt with a real waiter and a real line: what must wake it at once.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "driver/driver.h"
#include "driver/serial.h"
#include "fakes/fakes.h"
#include "fakes/pty_peer.h"
#include "host/program_end.h"
#include "host/signals.h"
#include "host/waiter_linux.h"
#include "link/link_uart_bus.h"
#include "terminal/door_context.h"
#include "terminal/input.h"
#include "terminal/output.h"

namespace {

using Clock = std::chrono::steady_clock;

// The fake clock stands still at 12:00:00, so the prompt's sleep would last a whole minute unless
// something wakes it; the real waiter and the pty line do the waking.
struct SleepingDoor {
  SleepingDoor() {
    DefineDoorWindows(door);
    for (int c = 1; c <= 255; ++c) door.settings.AllowedKeys += static_cast<char>(c);
    door.settings.InputTimeout = 300;
    door.settings.ExitMessage = "Bye";  // no timed pauses in the goodbye: the clock stands still
    door.caller.BbsType = "LOCAL";
    door.caller.BaudRate = 2400;
    door.caller.PortNumber = 1;
    door.caller.LogoffMinute = 12 * 60 + 60;
    int err = 0;
    ComOpen(driver, 1, 2400, 0, 1, 8, err);
    EXPECT_EQ(err, 0);
  }
  // Seconds DoorInput ran before the call ended.
  double SecondsUntilTheCallEnds() {
    const auto start = Clock::now();
    bool ended = false;
    try {
      DoorInput(door, "? ", 0, 0, 14);
    } catch (const ProgramEnd&) {
      ended = true;
    }
    EXPECT_TRUE(ended);
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  PtyPeer peer;
  FakeClock clock{12 * 3600};
  FakeKeyboard keyboard;
  VideoMemory video;
  FakeConsole console;
  FakeSystem system;
  LinuxWaiter waiter;
  Host host{clock, keyboard, video, console, system, waiter};
  LinkUartBus bus{[this](const std::string& name) -> std::optional<std::string> {
                    if (name == "DOOR_COM1") return peer.SlavePath();
                    return std::nullopt;
                  },
                  "/nonexistent"};
  Driver driver{video, system, bus, &waiter};
  Door door{driver, host};
};

TEST(SleepingPrompt, AHangUpIsActedOnAtOnce) {
  SleepingDoor t;
  ASSERT_TRUE(t.peer.Valid());
  std::thread caller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t.peer.Close();
  });
  const double seconds = t.SecondsUntilTheCallEnds();
  caller.join();
  EXPECT_LT(seconds, 5) << "the prompt slept through the hang-up";
}

TEST(SleepingPrompt, ASignalIsActedOnAtOnce) {
  SleepingDoor t;
  InstallSignalHandlers();
  TakePendingSignal();
  WakeOnSignal(t.waiter.EventFd());
  std::thread bbs([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::raise(SIGTERM);  // on this thread: only the eventfd can wake the door's wait
  });
  const double seconds = t.SecondsUntilTheCallEnds();
  bbs.join();
  WakeOnSignal(-1);
  for (int s : {SIGHUP, SIGTERM, SIGINT, SIGPIPE}) std::signal(s, SIG_DFL);
  EXPECT_LT(seconds, 5) << "the prompt slept through the end request";
}

TEST(SleepingPrompt, ACallersKeyIsTakenAtOnce) {
  SleepingDoor t;
  std::thread caller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t.peer.Write("ok\r");
  });
  const auto start = Clock::now();
  DoorInput(t.door, "? ", 0, 0, 14);
  caller.join();
  EXPECT_EQ(t.door.in.InputText, "ok");
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 5);
}

}  // namespace
