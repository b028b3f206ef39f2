// The driver on a real pseudo-terminal: the 8250 model over a tty link, the rings and the
// background service thread.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "driver/background_fixture.h"
#include "driver/driver.h"
#include "driver/serial.h"
#include "fakes/fakes.h"
#include "fakes/pty_peer.h"
#include "host/waiter_linux.h"
#include "link/link_uart_bus.h"
#include "link/tty_link.h"
#include "link/uart_8250.h"

namespace {

using Clock = std::chrono::steady_clock;

LinkUartBus::Lookup Env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

class SerialPtyTest : public BackgroundSerialTest {
 protected:
  void SetUp() override { ASSERT_TRUE(peer.Valid()); }

  PtyPeer peer;
  LinkUartBus bus{Env({{"DOOR_COM1", peer.SlavePath()}}), "/nonexistent"};
};

TEST_F(SerialPtyTest, BytesBothWaysAndSettingsPutBackAtClose) {
  auto before = TtySettingsSnapshot(peer.SlavePath());
  ASSERT_TRUE(before);
  Driver d{video, system, bus, &waiter};
  int err = 99;
  ComOpen(d, 1, 2400, 0, 1, 8, err);
  ASSERT_EQ(err, 0);
  auto open = TtyDescribe(peer.SlavePath());
  ASSERT_TRUE(open);
  EXPECT_EQ(open->speed, 2400u);
  EXPECT_EQ(open->data_bits, 8);
  EXPECT_FALSE(open->parity);
  EXPECT_TRUE(open->raw);
  EXPECT_FALSE(open->hang_up_on_close);

  ComSend(d, 1, "Hello\r\n", err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(peer.Read(7, 3000), "Hello\r\n");
  ASSERT_TRUE(peer.Write("typed\r"));
  ASSERT_TRUE(WaitFor([&] { return RxCount(d) >= 6; }));
  EXPECT_EQ(ComRead(d, 1, 100, err), "typed\r");
  EXPECT_EQ(Carrier(d), 1);

  ComClose(d, 1, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(TtySettingsSnapshot(peer.SlavePath()), before);
}

// A pty keeps any speed but forces 8 bits without parity, so only the rate is seen here.
// Lines sent back to back are gathered into large writes. Once the ring is empty the driver
// counts every byte as sent, so what the device still keeps back for a larger write must go out
// at the close, whole and in order.
TEST_F(SerialPtyTest, LinesSentBackToBackAllArriveEvenWhenClosedAtOnce) {
  Driver d{video, system, bus, &waiter};
  int err = 99;
  ComOpen(d, 1, -1152, 0, 1, 8, err);
  ASSERT_EQ(err, 0);
  std::string stream;
  for (int line = 0; stream.size() < 100000; ++line) {
    stream += "line " + std::to_string(line) + std::string(static_cast<size_t>(line % 70), '.') + "\r\n";
  }
  std::string got;
  std::thread reader([&] { got = peer.Read(stream.size(), 5000); });
  for (size_t at = 0; at < stream.size();) {
    size_t end = stream.find('\n', at) + 1;
    ComSend(d, 1, stream.substr(at, end - at), err);
    if (err == ComErrTxFull) {
      waiter.Wait(20);
      continue;
    }
    ASSERT_EQ(err, 0);
    at = end;
  }
  ASSERT_TRUE(WaitFor([&] {
    int sent = 0, waiting = -1, status = 99;
    ComTxStatus(d, 1, sent, waiting, status);
    return status == 0 && waiting == 0;
  }));
  ComClose(d, 1, err);
  EXPECT_EQ(err, 0);
  reader.join();
  EXPECT_EQ(got.size(), stream.size());
  EXPECT_TRUE(got == stream) << "bytes lost or out of order";
}

// A stream into a peer that stops reading fills the tty and then the ring. While the door waits
// for room a typed key still comes in, and once the peer reads again the stream resumes from the
// service thread's room passes alone, whole and in order.
TEST_F(SerialPtyTest, StalledPeerStillDeliversInputAndTheStreamResumesWhole) {
  Driver d{video, system, bus, &waiter};
  int err = 99;
  ComOpen(d, 1, -1152, 0, 1, 8, err);
  ASSERT_EQ(err, 0);
  std::string stream;
  for (int line = 0; stream.size() < 400000; ++line)
    stream += "row " + std::to_string(line) + " of the stream\r\n";
  size_t at = 0;
  int refusals = 0;
  auto send_next = [&] {
    size_t end = stream.find('\n', at) + 1;
    ComSend(d, 1, stream.substr(at, end - at), err);
    if (err == ComErrTxFull) return false;
    at = end;
    return true;
  };
  while (refusals < 3 && at < stream.size()) {
    if (!send_next()) {
      ++refusals;
      waiter.Wait(20);
    }
  }
  ASSERT_EQ(refusals, 3) << "the tty never filled";
  ASSERT_TRUE(peer.Write("k"));
  ASSERT_TRUE(WaitFor([&] { return RxCount(d) == 1; })) << "input unseen while output waits for room";
  EXPECT_EQ(ComRead(d, 1, 10, err), "k");
  std::string got;
  std::thread reader([&] { got = peer.Read(stream.size(), 5000); });
  while (at < stream.size()) {
    if (!send_next()) waiter.Wait(20);
    ASSERT_TRUE(err == 0 || err == ComErrTxFull);
  }
  reader.join();
  EXPECT_EQ(got.size(), stream.size());
  EXPECT_TRUE(got == stream) << "bytes lost or out of order";
  ComClose(d, 1, err);
}

// The 8250 model over a pty's tty link may keep a streaming sender's bytes back for one larger
// write; they leave at the next flush without gathering, or when the device is closed.
TEST_F(SerialPtyTest, BytesKeptBackLeaveAtAPlainFlushOrAtTheClose) {
  const std::string text = "kept back\r\n";
  for (bool by_close : {false, true}) {
    auto tty = std::make_unique<TtyLink>(peer.SlavePath());
    ASSERT_TRUE(tty->Valid());
    auto uart = std::make_unique<Uart8250>(std::move(tty));
    uart->Write(3, 0x03);  // 8N1, raw: the bytes arrive as written
    uart->GatherOutput(true);
    ASSERT_EQ(uart->WriteBurst(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size())),
              static_cast<int>(text.size()));
    uart->Flush();
    EXPECT_EQ(uart->Read(5) & 0x40, 0) << "still held: the transmitter is not empty";
    EXPECT_FALSE(uart->WantsOutput()) << "held on purpose: the service thread does not poll for them";
    if (by_close) {
      uart.reset();
    } else {
      uart->GatherOutput(false);
      uart->Flush();
    }
    EXPECT_EQ(peer.Read(text.size(), 3000), text) << (by_close ? "at the close" : "at a plain flush");
  }
}

TEST_F(SerialPtyTest, OddRatesReachTheTermiosSettings) {
  struct Case {
    int code;
    unsigned speed;
    int parity, data_bits;
  };
  const Case cases[] = {{1800, 1800, 0, 8},    {2000, 2000, 2, 7}, {14400, 14400, 0, 8}, {-384, 38400, 0, 8},
                        {-1152, 115200, 1, 7}, {110, 110, 0, 8},   {134, 134, 0, 8}};
  Driver d{video, system, bus, &waiter};
  for (const Case& c : cases) {
    int err = 99;
    ComOpen(d, 1, c.code, c.parity, 1, c.data_bits, err);
    ASSERT_EQ(err, 0) << c.code;
    auto facts = TtyDescribe(peer.SlavePath());
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->speed, c.speed) << c.code;
    EXPECT_TRUE(facts->raw) << c.code;
    ComClose(d, 1, err);
  }
}

TEST_F(SerialPtyTest, CarrierDropsSoonAfterTheOtherSideHangsUp) {
  Driver d{video, system, bus, &waiter};
  int err = 99;
  ComOpen(d, 1, -1152, 0, 1, 8, err);
  ASSERT_EQ(err, 0);
  ASSERT_TRUE(WaitFor([&] { return Carrier(d) == 1; }));
  auto hung_up = Clock::now();
  peer.Close();
  ASSERT_TRUE(WaitFor([&] { return Carrier(d) == 0; }, 5000));
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - hung_up).count();
  EXPECT_LT(took, 100) << "carrier seen gone after " << took << " ms";
  // Sending into a dead line neither blocks nor fails.
  ComSend(d, 1, "anyone there?", err);
  EXPECT_EQ(err, 0);
}

TEST_F(SerialPtyTest, SettingsPutBackWithoutCloseAndOnTheSignalPath) {
  auto before = TtySettingsSnapshot(peer.SlavePath());
  ASSERT_TRUE(before);
  {
    Driver d{video, system, bus, &waiter};
    int err = 99;
    ComOpen(d, 1, 9600, 0, 1, 8, err);
    ASSERT_EQ(err, 0);
    ASSERT_NE(TtySettingsSnapshot(peer.SlavePath()), before);
    // A fatal signal gives no destructor a chance: the async-safe path alone puts them back.
    DriverEmergencyRestore();
    auto restored = TtyDescribe(peer.SlavePath());
    ASSERT_TRUE(restored);
    EXPECT_FALSE(restored->raw);
    EXPECT_FALSE(restored->hang_up_on_close) << "HUPCL stays clear, so the last close keeps DTR";
    ComReconfigure(d, 1, 2400, 0, 1, 8, err);
    ASSERT_EQ(err, 0);
  }  // the end of the program, without ComClose
  EXPECT_EQ(TtySettingsSnapshot(peer.SlavePath()), before);
}

TEST_F(SerialPtyTest, FullReceiveRingLeavesBytesInTheTty) {
  Driver d{video, system, bus, &waiter};
  int err = 99;
  ComOpen(d, 1, -1152, 0, 1, 8, err);
  ASSERT_EQ(err, 0);
  std::string typed(20000, '\0');
  for (size_t i = 0; i < typed.size(); ++i) typed[i] = static_cast<char>(i % 253);
  std::thread typist([&] { peer.Write(typed); });
  ASSERT_TRUE(WaitFor([&] { return RxCount(d) == 8192; }));
  std::string got;
  ASSERT_TRUE(WaitFor([&] {
    got += ComRead(d, 1, 1024, err);
    return got.size() >= typed.size();
  }));
  typist.join();
  EXPECT_EQ(got, typed);
  int breaks = -1, framing = -1, parity = -1, overrun = -1;
  ComErrorCounts(d, 1, breaks, framing, parity, overrun, err);
  EXPECT_EQ(overrun, 0);
}

TEST(SerialTtyBus, PortsMapToDevicesThroughTheEnvironmentAndSysfs) {
  const std::string sysfs = std::string(TIDMRK_TEST_DATA) + "/serial/sysfs";
  LinkUartBus bus(Env({{"DOOR_COM4", "/dev/modem-over-ip"}}), sysfs, "/dev");
  EXPECT_EQ(bus.DevicePath(1, 0x3F8), "/dev/ttyS0");
  EXPECT_EQ(bus.DevicePath(5, 0x3F8), "/dev/ttyS0") << "ports sharing an address share the device";
  EXPECT_EQ(bus.DevicePath(2, 0x2F8), "") << "sysfs type 0: no UART behind ttyS1";
  EXPECT_EQ(bus.DevicePath(3, 0x2E8), "/dev/ttyS2");
  EXPECT_EQ(bus.DevicePath(3, 0x3E8), "");
  EXPECT_EQ(bus.DevicePath(4, 0x2E8), "/dev/modem-over-ip") << "DOOR_COM<n> wins";
}

TEST(SerialTtyBus, DeviceThatIsNoTtyIsAMissingUart) {
  std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/plain", "not a tty");
  FakeSystem system;
  VideoMemory video;
  LinkUartBus bus(Env({{"DOOR_COM1", dir + "/plain"}, {"DOOR_COM2", dir + "/absent"}}), "/nonexistent");
  Driver d{video, system, bus, nullptr};
  int err = 99;
  ComOpen(d, 1, 2400, 0, 1, 8, err);
  EXPECT_EQ(err, ComErrNoUart);
  ComOpen(d, 2, 2400, 0, 1, 8, err);
  EXPECT_EQ(err, ComErrNoUart);
  ComOpen(d, 3, 2400, 0, 1, 8, err);
  EXPECT_EQ(err, ComErrNoUart) << "no device for port 3 at all";
}

}  // namespace
