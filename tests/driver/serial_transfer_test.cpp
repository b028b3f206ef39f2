/*
 * Moves bytes through the driver's transmit and receive rings and checks order, limits and
 * counters. A send queues a text, and service passes carry it to the simulated UART; bytes from
 * the peer go the other way and wait in the receive ring until read. Turning CTS off with CTS flow
 * control on holds output back, which lets the tests fill the transmit ring to an exact level.
 * Both rings share 16384 bytes, split evenly unless changed.
 */
#include "driver/serial_fixture.h"

namespace {

// A text whose bytes all differ from their neighbours, so a lost or repeated byte shows.
std::string Pattern(size_t length, int seed = 0) {
  // The sequence repeats after 251 bytes, which does not divide the ring size of 8192: byte 0 is 0
  // but byte 8192 is 116. A slip by a whole ring therefore shows too. The seed shifts the values
  // so that texts can be told apart.
  std::string text(length, '\0');
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) % 251);
  return text;
}

TEST_F(SerialTest, SendGoesOutInOrderAndCountsSentBytes) {
  Open();
  ASSERT_EQ(Send("Hello, "), 0);
  EXPECT_EQ(com1.PeerReceived(), "Hello, ") << "the first byte leaves at once; the rest follow in the pass";
  ASSERT_EQ(Send("caller"), 0);
  Service();
  EXPECT_EQ(com1.PeerReceived(), "Hello, caller");
  // The sent count covers what left since the previous status call, here 7 + 6 = 13, and reading
  // it starts it again from zero.
  int sent = -1, waiting = -1, err = 99;
  ComTxStatus(driver, 1, sent, waiting, err);
  EXPECT_EQ(sent, 13);
  EXPECT_EQ(waiting, 0);
  ComTxStatus(driver, 1, sent, waiting, err);
  EXPECT_EQ(sent, 0) << "the second status reports nothing new";
  EXPECT_EQ(Send(""), 0);
}

TEST_F(SerialTest, TransmitRingTakesExactlyItsSizeAndRefusesWholeTexts) {
  Open();
  // With CTS off and flow control on nothing drains, so 8000 + 192 bytes fill the ring to exactly
  // 8192.
  com1.SetCts(false);
  int err = 99;
  ComCtsFlowOn(driver, 1, err);
  ASSERT_EQ(Send(Pattern(8000)), 0);
  ASSERT_EQ(Send(Pattern(192, 3)), 0);
  EXPECT_EQ(TxWaiting(), 8192);
  EXPECT_EQ(Send("x"), ComErrTxFull);
  EXPECT_EQ(TxWaiting(), 8192) << "nothing of a refused text is queued";
  com1.SetCts(true);
  Service(2);
  EXPECT_EQ(com1.PeerReceived(), Pattern(8000) + Pattern(192, 3));
  // 8193 in one text never fits, even into an empty ring.
  EXPECT_EQ(Send(Pattern(8193)), ComErrTxFull);
  EXPECT_EQ(TxWaiting(), 0);
}

// Five texts of 5000 bytes are far more than the 8192 byte ring holds at once, so its positions
// must pass the end and start over. Each round drains before the next, or the second text would be
// refused. A new seed each round makes stale bytes visible.
TEST_F(SerialTest, RingsWrapWithoutLosingOrder) {
  Open();
  com1.SetCts(false);
  int err = 99;
  ComCtsFlowOn(driver, 1, err);
  std::string expected;
  for (int round = 0; round < 5; ++round) {
    std::string text = Pattern(5000, round);
    ASSERT_EQ(Send(text), 0) << round;
    expected += text;
    com1.SetCts(true);
    Service(2);
    com1.SetCts(false);
  }
  EXPECT_EQ(com1.PeerReceived(), expected);

  std::string typed;
  for (int round = 0; round < 5; ++round) {
    std::string text = Pattern(3000, round + 10);
    com1.PeerSend(text);
    Service();
    std::string got;
    while (RxCount() > 0) got += ComRead(driver, 1, 1024, err);
    EXPECT_EQ(got, text) << round;
  }
}

// One read returns at most 1024 bytes, whatever the caller asks for, and a zero or negative
// maximum returns none without an error. What is not returned stays queued: 300 waiting with a
// maximum of 255 leaves 45.
TEST_F(SerialTest, ReadLimits) {
  struct Case {
    const char* name;
    size_t waiting;
    int max;
    size_t got;
  };
  const Case cases[] = {
      {"255 of 300", 300, 255, 255}, {"1024 of 1500", 1500, 2000, 1024}, {"nothing waiting", 0, 10, 0},
      {"maximum 0", 40, 0, 0},       {"negative maximum", 40, -5, 0},    {"fewer than asked", 3, 80, 3},
  };
  for (const Case& c : cases) {
    FakeHost host;
    SimUartBus uarts;
    SimUart& uart = uarts.Add(1, 0x3F8);
    Driver d{host.video, host.system, uarts, nullptr};
    d.background_service = false;
    int err = 99;
    ComOpen(d, 1, 2400, 0, 1, 8, err);
    std::string typed = Pattern(c.waiting);
    uart.PeerSend(typed);
    ComServiceOnce(d);
    std::string got = ComRead(d, 1, c.max, err);
    EXPECT_EQ(err, 0) << c.name;
    EXPECT_EQ(got, typed.substr(0, c.got)) << c.name;
    int count = -1;
    ComRxCount(d, 1, count, err);
    EXPECT_EQ(count, static_cast<int>(c.waiting - c.got)) << c.name;
  }
}

TEST_F(SerialTest, FullReceiveRingDropsAndCountsOverruns) {
  Open();
  // The ring keeps the first 8192 bytes and drops the 10 that come after them, so a later read
  // still starts at the beginning of the pattern.
  com1.PeerSend(Pattern(8192 + 10));
  Service();
  EXPECT_EQ(RxCount(), 8192);
  int breaks = -1, framing = -1, parity = -1, overrun = -1, err = 99;
  ComErrorCounts(driver, 1, breaks, framing, parity, overrun, err);
  EXPECT_EQ(overrun, 10);
  EXPECT_EQ(breaks + framing + parity, 0);
  ComErrorCounts(driver, 1, breaks, framing, parity, overrun, err);
  EXPECT_EQ(overrun, 0) << "reading the counters zeroes them";
  EXPECT_EQ(ComRead(driver, 1, 5, err), Pattern(5));
}

TEST_F(SerialTest, ReadIntoFindAndClear) {
  Open();
  com1.PeerSend("abcRdef");
  Service();
  int position = -1, err = 99;
  // Positions count from 1, so 'R' in "abcRdef" is at 4, and 0 means not found.
  ComFindInRx(driver, 1, 'R', position, err);
  EXPECT_EQ(position, 4);
  ComFindInRx(driver, 1, 'Z', position, err);
  EXPECT_EQ(position, 0);
  // The length of the string sets how much is read: four dots take four bytes and leave "def" for
  // the block read.
  std::string text = "....";
  int count = -1;
  ComReadInto(driver, 1, text, count, err);
  EXPECT_EQ(text, "abcR");
  EXPECT_EQ(count, 4);
  char block[8] = {};
  ComReadInto(driver, 1, 8, block, count, err);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::string(block, 3), "def");
  com1.PeerSend("zz");
  Service();
  ComClearRx(driver, 1, err);
  EXPECT_EQ(RxCount(), 0);
  com1.SetCts(false);
  ComCtsFlowOn(driver, 1, err);
  ASSERT_EQ(Send("queued"), 0);
  ComClearTx(driver, 1, err);
  EXPECT_EQ(TxWaiting(), 0);
  // Letting output run again proves that the cleared bytes are gone and were not merely left out
  // of the count.
  com1.SetCts(true);
  Service(3);
  EXPECT_EQ(com1.PeerReceived(), "");
  ComSendBlock(driver, 1, "block", 0, err);
  EXPECT_EQ(err, 0);
  ComSendBlock(driver, 1, "block", 5, err);
  EXPECT_EQ(com1.PeerReceived(), "block");
}

TEST_F(SerialTest, BufferSplit) {
  int err = 99, rx = 0, tx = 0;
  ComGetBufferSizes(driver, 1, rx, tx, err);
  EXPECT_EQ(rx, 8192);
  EXPECT_EQ(tx, 8192);
  // The receive ring may take 128 to 16256 bytes, and the transmit ring gets the rest. 127 and
  // 16257 lie just outside, as either would leave one ring with 127 bytes.
  for (int bad : {127, 16384, 16257, -1}) {
    ComSetBufferSplit(driver, 1, bad, err);
    EXPECT_EQ(err, ComErrBadSplit) << bad;
  }
  ComSetBufferSplit(driver, 1, 16256, err);
  EXPECT_EQ(err, 0);
  ComSetBufferSplit(driver, 1, 128, err);
  ASSERT_EQ(err, 0);
  ComGetBufferSizes(driver, 1, rx, tx, err);
  EXPECT_EQ(rx, 128);
  EXPECT_EQ(tx, 16256);
  Open();
  // The reported sizes must also hold in use: of 200 bytes 128 are kept, and 16256 fit the other
  // way but not one more.
  com1.PeerSend(Pattern(200));
  Service();
  EXPECT_EQ(RxCount(), 128);
  com1.SetCts(false);
  ComCtsFlowOn(driver, 1, err);
  EXPECT_EQ(Send(Pattern(16256)), 0);
  EXPECT_EQ(Send("x"), ComErrTxFull);
}

TEST_F(SerialTest, OperationsOnAClosedPortLeaveOutputsAlone) {
  int err = 99;
  // The 7s are markers that must come back unchanged, since a refused call may not write its
  // outputs.
  int sent = 7, waiting = 7;
  ComTxStatus(driver, 1, sent, waiting, err);
  EXPECT_EQ(err, ComErrNotOpen);
  EXPECT_EQ(sent, 7);
  EXPECT_EQ(waiting, 7);
  EXPECT_EQ(ComRead(driver, 1, 10, err), "");
  EXPECT_EQ(err, ComErrNotOpen);
  EXPECT_EQ(Send("x"), ComErrNotOpen);
  int dcd = 0, x = 0;
  ComModemStatus(driver, 1, dcd, x, x, x, x, x, x, x, err);
  EXPECT_EQ(err, ComErrNotOpen);
  EXPECT_EQ(dcd, 0);
}

}  // namespace
