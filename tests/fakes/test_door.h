#pragma once
// A whole door over fakes, for tests: the fake host, the driver and the run context, with the
// two local windows defined as the start-up defines them. Header-only: tm_fakes links only tm_host.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "driver/driver.h"
#include "driver/serial.h"
#include "driver/windows.h"
#include "fakes/fakes.h"
#include "fakes/sim_uart.h"
#include "host/program_end.h"
#include "terminal/door_context.h"
#include "terminal/output.h"

// Runs `step`: true when it ended the program, as the door's own ends do with code 0, instead of
// returning.
inline bool EndsTheProgram(const std::function<void()>& step) {
  try {
    step();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 0);
    return true;
  }
  return false;
}

struct TestDoor {
  // Local mode: no caller, no port (BaudRate 1).
  TestDoor() {
    driver.background_service = false;
    DefineWindows();
    door.caller.BaudRate = 1;
    door.caller.BbsType = "LOCAL";
  }
  // Remote mode: a caller at this rate on COM1 (3F8h), opened 8N1 with the CTS handshake on as
  // the framework opens it. No service thread: every wait of the door runs one service pass, so
  // a test that sets fake.waiter.on_wait itself should call ComServiceOnce(driver) there too.
  explicit TestDoor(int32_t baud_rate) {
    driver.background_service = false;
    uart = &bus.Add(1, 0x3F8);
    fake.waiter.on_wait = [this] { ComServiceOnce(driver); };
    DefineWindows();
    door.caller.BaudRate = baud_rate;
    door.caller.PortNumber = 1;
    door.caller.DataBits = 8;
    door.caller.BbsType = "LOCAL";  // no drop file to write back at the end
    int err = 0;
    ComOpen(driver, 1, BaudCode(baud_rate), 0, 1, 8, err);
    ComCtsFlowOn(driver, 1, err);
  }
  TestDoor(const TestDoor&) = delete;
  TestDoor& operator=(const TestDoor&) = delete;

  // The text of a local screen row, 1-based (80 characters).
  std::string Row(int row) const { return ScreenRow(fake.video, row - 1); }
  // The same row as it reads: cells never written (NUL) as blanks, trailing blanks cut.
  std::string Text(int row) const {
    std::string text = Row(row);
    for (char& c : text)
      if (c == '\0') c = ' ';
    return RightTrimmed(text);
  }
  // The character and attribute of a local screen cell, 1-based.
  char Char(int row, int column) const { return static_cast<char>(fake.video.CharAt(row - 1, column - 1)); }
  int Attr(int row, int column) const { return fake.video.AttrAt(row - 1, column - 1); }
  // The cursor of window 1 (1-based screen row and column).
  std::pair<int, int> Cursor() {
    int row = 0, column = 0, err = 0;
    WinGetCursor(driver, 1, row, column, err);
    return {row, column};
  }

  // Everything the caller has received so far: the transmit ring is serviced until it is empty
  // (or stays full, as with CTS held off).
  std::string Sent() {
    if (!uart) return "";
    for (int pass = 0; pass < 100000 && Waiting() > 0; ++pass) ComServiceOnce(driver);
    return uart->PeerReceived();
  }
  // Bytes still in the transmit ring.
  int Waiting() {
    int sent = 0, waiting = 0, err = 0;
    ComTxStatus(driver, 1, sent, waiting, err);
    return waiting;
  }

  FakeHost fake;
  SimUartBus bus;
  SimUart* uart = nullptr;
  Driver driver{fake.video, fake.system, bus, &fake.waiter};
  Door door{driver, fake.host};

 private:
  static int BaudCode(int32_t rate) {
    if (rate == 38400) return -384;
    if (rate == 57600) return -576;
    if (rate == 115200) return -1152;
    return static_cast<int>(rate);
  }

  // As the start-up does: the two windows, and the framework's defaults for colour, keys and the
  // keyboard time-out.
  void DefineWindows() {
    DefineDoorWindows(door);
    door.out.ForeColour = 7;
    door.settings.InputColour = 11;
    door.settings.InputTimeout = 300;
    for (int c = 1; c <= 255; ++c) door.settings.AllowedKeys += static_cast<char>(c);
    door.settings.DefaultAllowedKeys = door.settings.AllowedKeys;
    // An hour on the clock from now, as a reader leaves it.
    door.caller.TimeAllowed = 60;
    door.caller.LogoffMinute = static_cast<float>(fake.clock.MinuteOfDay() + 60);
    door.caller.MinutesRemaining = 60;
    door.caller.EntryTime = fake.clock.TimeOfDay().substr(0, 5);
  }
};
