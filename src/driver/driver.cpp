/*
 * Ties the serial part to the driver's lifetime: construction gives each slot its own transmit
 * policy, DriverInit runs SerialInit once however often it is called, and destruction runs the
 * clean-up.
 */
#include "driver/driver.h"

#include "driver/serial.h"
#include "link/link_restore.h"
#include "link/serial_poller.h"
#include "link/transmit_policy.h"

Driver::Driver(VideoMemory& video_, System& system_, UartBus& uarts_, Waiter* waiter_)
    : video(video_), system(system_), uarts(uarts_), waiter(waiter_) {
  for (PortSlot& slot : serial.slots) slot.transmit = std::make_unique<TransmitPolicy>();
}

Driver::~Driver() { SerialCleanUp(*this); }

void DriverInit(Driver& driver) {
  if (driver.initialised) return;
  driver.initialised = true;
  SerialInit(driver);
}

void DriverEmergencyRestore() { link_restore::EmergencyRestore(); }
