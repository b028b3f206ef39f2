#pragma once
// A driver over simulated UARTs at COM1 (3F8h) and COM2 (2F8h), serviced by hand.
#include <gtest/gtest.h>

#include <string>

#include "driver/driver.h"
#include "driver/serial.h"
#include "fakes/fakes.h"
#include "fakes/sim_uart.h"

class SerialTest : public ::testing::Test {
 protected:
  SerialTest() { driver.background_service = false; }

  void Open(int port = 1, int baud = 2400) {
    int err = 99;
    ComOpen(driver, port, baud, 0, 1, 8, err);
    ASSERT_EQ(err, 0) << "opening port " << port;
  }
  // Runs service passes and ticks: every wait of the door would do one.
  void Service(int passes = 1) {
    for (int i = 0; i < passes; ++i) ComServiceOnce(driver);
  }
  int RxCount(int port = 1) {
    int count = -1, err = 99;
    ComRxCount(driver, port, count, err);
    EXPECT_EQ(err, 0);
    return count;
  }
  int TxWaiting(int port = 1) {
    int sent = -1, waiting = -1, err = 99;
    ComTxStatus(driver, port, sent, waiting, err);
    EXPECT_EQ(err, 0);
    return waiting;
  }
  int Send(const std::string& text, int port = 1) {
    int err = 99;
    ComSend(driver, port, text, err);
    return err;
  }

  FakeHost fake;
  SimUartBus bus;
  SimUart& com1 = bus.Add(1, 0x3F8);
  SimUart& com2 = bus.Add(2, 0x2F8);
  Driver driver{fake.video, fake.system, bus, &fake.waiter};
};
