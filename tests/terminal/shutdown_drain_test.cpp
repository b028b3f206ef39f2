// The goodbye on a line slower than the door: what is still queued when the drop file has been
// written must reach the caller before the port is given back and the program ends.
#include <gtest/gtest.h>

#include <string>

#include "driver/serial.h"
#include "fakes/test_door.h"
#include "host/program_end.h"
#include "terminal/shutdown.h"

namespace {

// A caller at 2400 bit/s on a UART that takes one character per 4 ms of the fake clock.
struct SlowLine : TestDoor {
  SlowLine() : TestDoor(2400) {
    door.caller.PortName = "COM1:";
    door.settings.ExitMessage = "Thanks for using @X0ETidemark Remote";
    door.settings.ReturnMessage = "Returning you to @BOARDNAME@";
    door.caller.BoardName = "TIDEWATER BBS";
    door.caller.GraphicsMode = 0;
    uart->SetLineRate(2400);
    fake.waiter.on_wait = [this] { LineTime(); };
  }
  // The line moves on by the time the door waited; one service pass follows, as the tick does.
  void LineTime() {
    const long long now = fake.clock.TotalMs();
    uart->AdvanceMicros((now - line_ms) * 1000);
    line_ms = now;
    ComServiceOnce(driver);
  }
  bool PortOpen() {
    int count = 0, err = 0;
    ComRxCount(driver, 1, count, err);
    return err == 0;
  }
  // DoorClose ends the program; the milliseconds it waited on the fake clock.
  long long Close() {
    const long long start = fake.clock.TotalMs();
    try {
      DoorClose(door);
      ADD_FAILURE() << "DoorClose returned";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.code, 0);
    }
    return fake.clock.TotalMs() - start;
  }
  long long line_ms = fake.clock.TotalMs();
};

TEST(DoorCloseSlowLine, TheWholeGoodbyeLeavesBeforeThePortIsGivenBack) {
  SlowLine t;
  t.Close();
  // Nothing is serviced after DoorClose; the UART only finishes the character it holds.
  t.uart->AdvanceMicros(10'000);
  const std::string received = t.uart->PeerReceived();
  EXPECT_TRUE(received.ends_with("Thanks for using Tidemark Remote\r\nReturning you to TIDEWATER BBS\r\n"))
      << received;
  EXPECT_FALSE(t.PortOpen());
}

// A modem that holds CTS off takes nothing: the door gives up on the goodbye after ten seconds
// without progress and still ends, with the port given back.
TEST(DoorCloseSlowLine, ALineThatTakesNothingIsGivenUpOn) {
  SlowLine t;
  t.uart->SetCts(false);
  const long long waited = t.Close();
  EXPECT_GE(waited, 10'000);
  EXPECT_LE(waited, 12'000);
  EXPECT_FALSE(t.PortOpen());
}

// A hang-up while the goodbye is still going out ends the wait at once; the shutdown is not
// started a second time (the drop file has already been written).
TEST(DoorCloseSlowLine, AHangUpEndsTheWait) {
  SlowLine t;
  t.fake.waiter.on_wait = [&t] {
    t.uart->SetCarrier(false);
    t.LineTime();
  };
  const long long waited = t.Close();
  EXPECT_LE(waited, 200) << "the whole goodbye takes seconds on this line";
  EXPECT_FALSE(t.PortOpen());
}

}  // namespace
