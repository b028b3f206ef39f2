#pragma once
// A door over fakes with simulated UARTs behind the port table, for the remote-call paths of the
// start-up: the same windows as the start-up defines, and a caller record still empty.
#include <string>

#include "driver/driver.h"
#include "fakes/fakes.h"
#include "fakes/sim_uart.h"
#include "fakes/test_door.h"
#include "terminal/door_context.h"

struct RemoteDoor {
  RemoteDoor() { DefineDoorWindows(door); }
  RemoteDoor(const RemoteDoor&) = delete;
  RemoteDoor& operator=(const RemoteDoor&) = delete;

  // A caller's line: port 1 at 2400 bits per second, 8 data bits.
  void Caller(float port = 1, int32_t rate = 2400, float data_bits = 8) {
    door.caller.PortNumber = port;
    door.caller.BaudRate = rate;
    door.caller.DataBits = data_bits;
  }
  std::string Row(int row) const { return RightTrimmed(ScreenRow(fake.video, row - 1)); }
  int Attr(int row, int column) const { return fake.video.AttrAt(row - 1, column - 1); }

  FakeHost fake;
  SimUartBus bus;
  Driver driver{fake.video, fake.system, bus, &fake.waiter};
  Door door{driver, fake.host};
};
