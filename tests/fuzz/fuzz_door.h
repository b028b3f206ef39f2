#pragma once
// A whole door over fakes for the targets that run the terminal layer, as the unit tests' door
// is built, without a test framework: the fake host, a simulated 8250 on COM1 with the caller on
// its far side, the driver serviced on every wait (no service thread), the two windows and the
// start-up's defaults.
//
// Building one costs little beside what the door does with an input: most of a target's time
// goes to the door's own work (every DoorPrint looks over the status rows; a call's end prints its
// closing lines over three seconds of waits). So a target runs its step with Run and, unless
// the time-out itself is what it looks at, calls LeaveWhenSpent first: an input is then over
// when the door waits for a key that can no longer come, instead of sitting out the keyboard
// time-out and closing the call as every other input did.
#include <cstdint>
#include <string>
#include <utility>

#include "driver/driver.h"
#include "driver/serial.h"
#include "fakes/fakes.h"
#include "fakes/sim_uart.h"
#include "fuzz_support.h"
#include "host/program_end.h"
#include "terminal/door_context.h"
#include "terminal/output.h"

namespace fuzz {

struct FuzzDoor {
  // A caller at 2400 bps on COM1 (3F8h), 8N1 with the CTS handshake, as the start-up opens it.
  FuzzDoor() {
    driver.background_service = false;
    uart = &bus.Add(1, 0x3F8);
    fake.waiter.on_wait = [this] { ComServiceOnce(driver); };
    DefineDoorWindows(door);
    door.out.ForeColour = 7;
    door.settings.InputColour = 11;
    door.settings.InputTimeout = 300;
    for (int c = 1; c <= 255; ++c) door.settings.AllowedKeys += static_cast<char>(c);
    door.settings.DefaultAllowedKeys = door.settings.AllowedKeys;
    CallerRecord& caller = door.caller;
    caller.BaudRate = 2400;
    caller.PortNumber = 1;
    caller.DataBits = 8;
    caller.BbsType = "LOCAL";  // no drop file to write back when the call ends
    caller.UserName = "JOHN SMITH";
    caller.FirstName = "JOHN";
    caller.LastName = "SMITH";
    caller.City = "PORTSMOUTH, NH";
    caller.BoardName = "TIDEWATER BBS";
    caller.SecurityLevel = 10;
    caller.NodeNumber = 1;
    // Two hours on the clock from now, so the time limit stays out of the way.
    caller.TimeAllowed = 120;
    caller.LogoffMinute = static_cast<float>(fake.clock.MinuteOfDay() + 120);
    caller.MinutesRemaining = 120;
    caller.EntryTime = fake.clock.TimeOfDay().substr(0, 5);
    int err = 0;
    ComOpen(driver, 1, 2400, 0, 1, 8, err);
    ComCtsFlowOn(driver, 1, err);
  }
  FuzzDoor(const FuzzDoor&) = delete;
  FuzzDoor& operator=(const FuzzDoor&) = delete;

  // Everything the caller has received: the transmit ring is serviced until it is empty.
  std::string Sent() {
    for (int pass = 0; pass < 100000 && Waiting() > 0; ++pass) ComServiceOnce(driver);
    return uart->PeerReceived();
  }
  int Waiting() {
    int sent = 0, waiting = 0, err = 0;
    ComTxStatus(driver, 1, sent, waiting, err);
    return waiting;
  }
  int Unread() {
    int count = 0, err = 0;
    ComRxCount(driver, 1, count, err);
    return count;
  }
  // Nothing more can come: every key the sysop typed and every byte the caller sent is taken,
  // everything the door sent is out, and the door is not closing. Only time passing could
  // change anything now, and that leads, the same way for every input, to the keyboard
  // time-out and the closing lines, which cost more than all the rest of most inputs.
  bool Spent() {
    return !door.time.Closing && fake.keyboard.Empty() && uart->PeerPending() == 0 && Unread() == 0 &&
           Waiting() == 0;
  }
  // From now on a wait of the door services the port, runs `also` (the target's own doings at
  // every wait), and leaves the call when the door waits for a key once all is spent: Run then
  // says kLeft. The door draws the whole screen before it waits for a key (or starts a pause),
  // never before a wait for room to send, so a text is never left half sent.
  template <typename Also>
  void LeaveWhenSpent(Also also) {
    fake.waiter.on_wait = [this, also] {
      ComServiceOnce(driver);
      also();
      const bool drawn = fake.console.refreshes != refreshes_seen_;
      refreshes_seen_ = fake.console.refreshes;
      if (drawn && Spent()) throw Left{};
    };
  }

  enum Outcome { kReturned, kEnded, kLeft };
  // Runs a step of the door: it returned, it ended the call (the door's ends throw ProgramEnd,
  // always with code 0), or the door waited with nothing more to come (LeaveWhenSpent).
  template <typename Step>
  Outcome Run(Step&& step) {
    try {
      step();
    } catch (const ProgramEnd& end) {
      FUZZ_CHECK_EQ(end.code, 0);
      return kEnded;
    } catch (const Left&) {
      return kLeft;
    }
    return kReturned;
  }
  // Runs a step of the door; true when it did not return: it ended the call, or left it once
  // spent (Run tells the two apart).
  template <typename Step>
  bool EndsTheCall(Step&& step) {
    return Run(std::forward<Step>(step)) != kReturned;
  }

  struct Left {};

  FakeHost fake;
  SimUartBus bus;
  SimUart* uart = nullptr;
  Driver driver{fake.video, fake.system, bus, &fake.waiter};
  Door door{driver, fake.host};

 private:
  int refreshes_seen_ = 0;
};

}  // namespace fuzz
