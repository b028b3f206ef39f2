#pragma once
#include "driver/errors.h"
#include "driver/serial_state.h"
#include "driver/window_state.h"

class System;
class UartBus;
class VideoMemory;
class Waiter;

// Everything the serial and screen driver keeps: one per program run. Its destructor is the
// end-of-program clean-up: every UART the driver touched is put back as it was found.
struct Driver {
  Driver(VideoMemory& video, System& system, UartBus& uarts, Waiter* waiter = nullptr);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  VideoMemory& video;
  System& system;
  UartBus& uarts;
  Waiter* waiter;  // notified when bytes arrive or the transmit ring drains; may be null

  bool initialised = false;
  // The ports are serviced by a background thread. A test sets this false before the first port
  // operation and drives the service itself with ComServiceOnce.
  bool background_service = true;
  SerialState serial;
  WindowState windows;
};

// The one-time initialisation: runs at the first window or port operation.
void DriverInit(Driver& driver);

// For a fatal-signal path where no destructor will run: puts every serial device the driver
// opened back to the settings found, without dropping DTR. Async-signal-safe; the UART register
// restore of a normal end is not attempted.
void DriverEmergencyRestore();
