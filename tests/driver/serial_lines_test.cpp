/*
 * Checks how the serial driver treats the signals and faults of a line: modem status, flow
 * control, suspending, paced sending, line errors and overruns. The fixture turns the background
 * service off, so incoming bytes, signal changes and timers are seen only in the passes a test
 * makes with Service or ComServiceOnce. Sending differs: ComSend can hand a byte to the UART at
 * once, so whatever should stop the transmitter has to be set up before Send.
 */
#include "driver/serial_fixture.h"

namespace {

// The fields start at -1, a value no check expects, so one the driver leaves unwritten shows up.
struct Modem {
  int dcd = -1, ri = -1, dsr = -1, cts = -1, delta_dcd = -1, trailing_ri = -1, delta_dsr = -1, delta_cts = -1;
};

Modem ReadModem(Driver& d, int port = 1) {
  Modem m;
  int err = 99;
  ComModemStatus(d, port, m.dcd, m.ri, m.dsr, m.cts, m.delta_dcd, m.trailing_ri, m.delta_dsr, m.delta_cts,
                 err);
  EXPECT_EQ(err, 0);
  return m;
}

TEST_F(SerialTest, ModemStatusComesFromTheLastServicedRegister) {
  Open();
  Modem m = ReadModem(driver);
  EXPECT_EQ(m.dcd, 1);
  EXPECT_EQ(m.dsr, 1);
  EXPECT_EQ(m.cts, 1);
  EXPECT_EQ(m.ri, 0);
  com1.SetCarrier(false);
  EXPECT_EQ(ReadModem(driver).dcd, 1) << "not seen before the next service";
  int notified = fake.waiter.notifies;
  Service();
  m = ReadModem(driver);
  EXPECT_EQ(m.dcd, 0);
  EXPECT_EQ(m.delta_dcd, 1);
  EXPECT_GT(fake.waiter.notifies, notified) << "a carrier change wakes the door";
  // Ring rises and falls with no pass in between, so only the trailing-edge flag can tell that it
  // happened.
  com1.SetRing(true);
  com1.SetRing(false);
  com1.SetCts(false);
  com1.SetDsr(false);
  Service();
  m = ReadModem(driver);
  EXPECT_EQ(m.trailing_ri, 1);
  EXPECT_EQ(m.delta_cts, 1);
  EXPECT_EQ(m.delta_dsr, 1);
  EXPECT_EQ(m.cts, 0);
  EXPECT_EQ(m.dsr, 0);
  Service();
  m = ReadModem(driver);
  EXPECT_EQ(m.delta_dcd + m.trailing_ri + m.delta_cts + m.delta_dsr, 0) << "changes are reported once";
}

TEST_F(SerialTest, CtsLowHoldsBytesUntilOneTickAfterItRises) {
  Open();
  int err = 99;
  ComCtsFlowOn(driver, 1, err);
  // CTS has to drop before Send, or the bytes would leave at once.
  com1.SetCts(false);
  ASSERT_EQ(Send("held"), 0);
  Service(5);
  EXPECT_EQ(TxWaiting(), 4);
  EXPECT_EQ(com1.PeerReceived(), "");
  com1.SetCts(true);
  ComServiceOnce(driver);
  EXPECT_EQ(com1.PeerReceived(), "held");
  // Without the handshake CTS is not looked at.
  ComCtsFlowOff(driver, 1, err);
  com1.SetCts(false);
  ASSERT_EQ(Send("!"), 0);
  // No pass is made here: with the handshake off, ComSend itself gets the byte out although CTS is
  // low.
  EXPECT_EQ(com1.PeerReceived(), "held!");
}

TEST_F(SerialTest, HoldAndXoffStopTheTransmitter) {
  Open();
  int err = 99;
  ComHoldTx(driver, 1, err);
  // A held port still accepts data: Send gives 0 and the bytes wait in the queue.
  ASSERT_EQ(Send("abc"), 0);
  Service(3);
  EXPECT_EQ(com1.PeerReceived(), "");
  ComReleaseTx(driver, 1, err);
  Service();
  EXPECT_EQ(com1.PeerReceived(), "abc");

  ComXonXoffOn(driver, 1, err);
  com1.PeerSend("\x13");
  // 13h is XOFF and 11h is XON. This pass lets the driver take in the XOFF; without it "def" would
  // be sent straight away.
  Service();
  ASSERT_EQ(Send("def"), 0);
  Service(2);
  EXPECT_EQ(com1.PeerReceived(), "abc");
  com1.PeerSend("x\x11y");  // while stopped only XON counts; nothing is stored
  Service(2);
  EXPECT_EQ(com1.PeerReceived(), "abcdef");
  EXPECT_EQ(ComRead(driver, 1, 10, err), "y");
  // XOFF times out after the timeout's ticks.
  ComSetXoffTimeout(driver, 1, 4, err);
  com1.PeerSend("\x13");
  Service();
  ASSERT_EQ(Send("g"), 0);
  // The timeout is 4 ticks: one pass took in the XOFF and these two leave "g" waiting, while the
  // three that follow carry it past the limit.
  Service(2);
  EXPECT_EQ(com1.PeerReceived(), "abcdef");
  Service(3);
  EXPECT_EQ(com1.PeerReceived(), "abcdefg");
  // Off, flow-control bytes are data.
  ComXonXoffOff(driver, 1, err);
  com1.PeerSend("\x13\x11");
  Service();
  EXPECT_EQ(ComRead(driver, 1, 10, err), "\x13\x11");
}

TEST_F(SerialTest, SuspendedPortNeitherSendsNorReceivesUntilTheTickAfterResume) {
  Open();
  int err = 99, flag = -1;
  ComSuspend(driver, 1, err);
  ComIsSuspended(driver, 1, flag, err);
  EXPECT_EQ(flag, 1);
  com1.PeerSend("in");
  ASSERT_EQ(Send("out"), 0);
  Service(4);
  // The driver has taken in nothing, but "in" is not lost: it is read after the resume.
  EXPECT_EQ(RxCount(), 0);
  EXPECT_EQ(com1.PeerReceived(), "");
  ComResume(driver, 1, err);
  ComIsSuspended(driver, 1, flag, err);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(com1.PeerReceived(), "") << "resume itself services nothing";
  ComServiceOnce(driver);
  EXPECT_EQ(com1.PeerReceived(), "out");
  EXPECT_EQ(ComRead(driver, 1, 10, err), "in");
}

TEST_F(SerialTest, CharacterDelayPacesBytes) {
  Open();
  int err = 99;
  ComSetCharDelay(driver, 1, 2, err);
  ASSERT_EQ(Send("abc"), 0);
  EXPECT_EQ(com1.PeerReceived(), "a");
  // Each tick counts the delay down; the byte leaves when it reaches 0.
  std::vector<std::string> seen;
  // With a delay of 2, "a" left during ComSend. Tick 1 brings the delay to 1, tick 2 to 0 and "b"
  // goes; tick 3 counts again and tick 4 releases "c".
  for (int tick = 0; tick < 5; ++tick) {
    ComServiceOnce(driver);
    seen.push_back(com1.PeerReceived());
  }
  // The pass of each ServiceOnce finds the delay still running; its tick counts it down.
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "ab", "ab", "abc", "abc"}));
  // Tenths of a second: 182/100 ticks per tenth, halves up (5 tenths = 9.1 -> 9, 25 = 45.5 -> 46).
  for (auto [tenths, ticks] : {std::pair{5, 9}, std::pair{25, 46}, std::pair{1, 2}}) {
    FakeHost host;
    SimUartBus uarts;
    SimUart& uart = uarts.Add(1, 0x3F8);
    Driver d{host.video, host.system, uarts, nullptr};
    // Set before the port opens, so that the passes of the loop below are the only ticks and
    // waited counts them all.
    d.background_service = false;
    ComOpen(d, 1, 2400, 0, 1, 8, err);
    ComSetCharDelayTenths(d, 1, tenths, err);
    ComSend(d, 1, "ab", err);
    int waited = 0;
    // The limit of 100 makes a byte that never leaves a failed check instead of an endless loop.
    while (uart.PeerReceived().size() < 2 && waited < 100) {
      ComServiceOnce(d);
      ++waited;
    }
    EXPECT_EQ(waited, ticks) << tenths << " tenths";
  }
}

TEST_F(SerialTest, LineErrorsAndTheBreakGuard) {
  Open();
  int err = 99, breaks = -1, framing = -1, parity = -1, overrun = -1;
  Service(3);  // the break timer reaches the guard
  // The values are line status bits: 10h break, 08h framing, 04h parity, 02h overrun.
  com1.InjectLineErrors(0x10);
  Service();
  com1.InjectLineErrors(0x10 | 0x08);  // right after: the break does not count, the framing error does
  Service();
  com1.InjectLineErrors(0x04 | 0x02);
  Service();
  ComErrorCounts(driver, 1, breaks, framing, parity, overrun, err);
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(framing, 1);
  EXPECT_EQ(parity, 1);
  EXPECT_EQ(overrun, 1);
  // A break held for a while (uncounted breaks leave the timer running) counts once it passes the guard.
  for (int i = 0; i < 4; ++i) {
    com1.InjectLineErrors(0x10);
    Service();
  }
  ComErrorCounts(driver, 1, breaks, framing, parity, overrun, err);
  // Still 1 and not 2, although another break has been counted since: reading the counts sets them
  // back to zero.
  EXPECT_EQ(breaks, 1);
  int line = -1, modem = -1;
  ComStatusRegisters(driver, 1, line, modem, err);
  EXPECT_EQ(line & 0x60, 0x60) << "transmitter empty";
  // B0h is carrier (80h), DSR (20h) and CTS (10h); the ring bit, 40h, is left out of the mask.
  EXPECT_EQ(modem & 0xB0, 0xB0);
  int b[8];
  // The bits come highest first, so each index in b equals its bit number: b[5] is 20h, the empty
  // holding register.
  ComLineStatus(driver, 1, b[7], b[6], b[5], b[4], b[3], b[2], b[1], b[0], err);
  EXPECT_EQ(b[5], 1);
  EXPECT_EQ(b[7], 0);
}

TEST_F(SerialTest, PacedLineOverrunsWhenTheServiceFallsBehind) {
  com1.SetLineRate(9600);  // about 1 ms a character
  Open(1, 9600);
  com1.PeerSend("abc");
  com1.AdvanceMicros(1100);
  Service();
  // At 9600 a character of 10 bits takes about 1.04 ms. "a" was fetched after 1.1 ms; by 3.2 ms
  // both "b" and "c" are in, and "c" has replaced the unread "b".
  com1.AdvanceMicros(2100);  // two bytes arrive before the service comes back: one is lost
  Service();
  int err = 99;
  EXPECT_EQ(ComRead(driver, 1, 10, err), "ac");
  int breaks = 0, framing = 0, parity = 0, overrun = 0;
  ComErrorCounts(driver, 1, breaks, framing, parity, overrun, err);
  EXPECT_EQ(overrun, 1);
  ASSERT_EQ(Send("xy"), 0);
  // On a paced line a byte reaches the peer only after its character time; "xy" needs about 2.08
  // ms, hence the two steps of 1100.
  EXPECT_EQ(com1.PeerReceived(), "");
  com1.AdvanceMicros(1100);
  Service();
  com1.AdvanceMicros(1100);
  EXPECT_EQ(com1.PeerReceived(), "xy");
}

}  // namespace
