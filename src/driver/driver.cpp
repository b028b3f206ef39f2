#include "driver/driver.h"

Driver::Driver(VideoMemory& video_, System& system_, UartBus& uarts_, Waiter* waiter_)
    : video(video_), system(system_), uarts(uarts_), waiter(waiter_) {}

Driver::~Driver() = default;

void DriverInit(Driver& driver) {
  if (driver.initialised) return;
  driver.initialised = true;
}
