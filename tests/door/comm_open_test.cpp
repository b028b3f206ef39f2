/*
 * Tests how the door opens the caller's port, against a simulated UART and a bus that records link
 * names. Each table row sets up a fresh door with a caller and settings, calls DoorOpenComm, and
 * then looks at the UART's registers, the port table or the named link. Row 1 of the local screen
 * is where an error would show, so success expects it empty and failure expects an exact message.
 * What the caller's end received is checked too, since opening must send nothing.
 */
#include <gtest/gtest.h>

#include "door/comm_open.h"
#include "door/remote_door.h"
#include "driver/serial.h"
#include "host/program_end.h"

namespace {

TEST(BaudCodeFor, RatesThatFitAndTheThreeThatDoNot) {
  // A rate above 32767 does not fit a signed 16-bit number, so the three high ones become minus a
  // hundredth of the rate: 57600 gives -576. A rate of 65536 + 2400 keeps its low 16 bits, 2400.
  const std::pair<int32_t, int> cases[] = {
      {2400, 2400},    {19200, 19200}, {300, 300},           {38400, -384},  {57600, -576},
      {115200, -1152}, {0, 0},         {65536 + 2400, 2400}, {28800, 28800},
  };
  for (const auto& [rate, code] : cases) EXPECT_EQ(BaudCodeFor(rate), code) << rate;
}

TEST(DoorOpenComm, ProgramsTheUartForTheCallersLine) {
  // The divisor is 115200 over the rate the port opens at: 2400 gives 48, 38400 gives 3. Line
  // control 0x03 is 8 data bits, no parity, one stop bit; 0x1A is 0x02 for 7 bits, 0x08 for parity
  // on and 0x10 for even. A locked rate of 0 means not locked; any other replaces the caller's
  // rate whether higher or lower, so 115200 locked at 19200 gives divisor 6.
  struct Case {
    const char* name;
    int32_t rate;
    float data_bits;
    int32_t locked;
    uint16_t divisor;
    uint8_t line_control;
    int32_t rate_after;
  } cases[] = {
      {"2400 8N1", 2400, 8, 0, 48, 0x03, 2400},
      {"2400 7E1", 2400, 7, 0, 48, 0x1A, 2400},
      {"38400", 38400, 8, 0, 3, 0x03, 38400},
      {"57600", 57600, 8, 0, 2, 0x03, 57600},
      {"115200", 115200, 8, 0, 1, 0x03, 115200},
      {"locked above the caller", 2400, 8, 38400, 3, 0x03, 38400},
      {"locked at 19200", 115200, 8, 19200, 6, 0x03, 19200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteDoor t;
    SimUart& uart = t.bus.Add(1, 0x3F8);
    t.Caller(1, c.rate, c.data_bits);
    t.door.settings.LockedRate = c.locked;
    DoorOpenComm(t.door, "", "");
    EXPECT_EQ(uart.Divisor(), c.divisor);
    EXPECT_EQ(uart.LineControl(), c.line_control);
    // 0x01 + 0x02 + 0x08, in the order of the names beside it.
    EXPECT_EQ(uart.ModemControl(), 0x0B);  // DTR, RTS, OUT2
    EXPECT_EQ(t.door.caller.BaudRate, c.rate_after);
    EXPECT_EQ(t.Row(1), "");
    EXPECT_EQ(uart.PeerReceived(), "");
  }
}

// Which link the port is named on, from the command line's options and a DOOR32.SYS drop file:
// sockets speak telnet unless RAW, the rest are raw unless TELNET; a socket's rate of 0 still
// opens the line, and stays for the status line. Telnet character mode is offered where the door
// speaks telnet first (a link of the command line), not on a BBS's DOOR32.SYS socket, unless
// CHARMODE= says otherwise.
TEST(DoorOpenComm, NamesTheCallersLink) {
  // In the option fields -1 means the option was not given, and a comm_type of -1 means no
  // DOOR32.SYS. The expected name is the link followed by its options, so a name that starts with
  // a comma, such as ",utf8", carries options for a port whose link is not named here.
  struct Case {
    const char* name;
    std::string link;     // as ParseCommandLine leaves it
    bool telnet_default;  // SOCKET=
    int telnet_option;    // TELNET 1, RAW 0
    bool utf8;
    int comm_type, handle;  // DOOR32.SYS lines 1 and 2
    float port;
    int32_t rate;
    std::string named;   // "" when no link is named
    int char_mode = -1;  // CHARMODE=ON 1, OFF 0
  } cases[] = {
      {"a COM port as before", "", false, -1, false, -1, 0, 1, 2400, ""},
      {"STDIO", "stdio", false, -1, false, -1, 0, 0, 19200, "stdio"},
      {"STDIO TELNET", "stdio", false, 1, false, -1, 0, 1, 19200, "stdio,telnet,charmode"},
      {"STDIO TELNET CHARMODE=OFF", "stdio", false, 1, false, -1, 0, 1, 19200, "stdio,telnet", 0},
      {"SOCKET=5", "fd:5", true, -1, false, -1, 0, 1, 0, "fd:5,telnet,charmode"},
      {"SOCKET=5 RAW", "fd:5", true, 0, false, -1, 0, 1, 0, "fd:5"},
      {"CONNECT UTF8", "tcp:127.0.0.1:2323", false, -1, true, -1, 0, 1, 38400, "tcp:127.0.0.1:2323,utf8"},
      {"CONNECT TELNET", "tcp:127.0.0.1:2323", false, 1, false, -1, 0, 1, 38400,
       "tcp:127.0.0.1:2323,telnet,charmode"},
      {"UTF8 on a COM port", "", false, -1, true, -1, 0, 1, 2400, ",utf8"},
      {"CHARMODE=ON for a DOOR_COM1 link", "", false, -1, false, -1, 0, 1, 2400, ",charmode", 1},
      {"DOOR32.SYS telnet socket", "", false, -1, false, 2, 9, 1, 0, "fd:9,telnet"},
      {"DOOR32.SYS telnet socket, CHARMODE=ON", "", false, -1, false, 2, 9, 1, 0, "fd:9,telnet,charmode", 1},
      {"DOOR32.SYS socket, RAW", "", false, 0, false, 2, 9, 1, 0, "fd:9"},
      {"DOOR32.SYS serial, no open tty: the COM port", "", false, -1, false, 1, 999, 1, 2400, ""},
      {"the command line wins over DOOR32.SYS", "stdio", false, -1, false, 2, 9, 1, 0, "stdio"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteDoor t;
    SimUart& uart = t.bus.Add(1, 0x3F8);
    t.Caller(c.port, c.rate);
    // Set for a command line link or a comm type of 1 or more; the other rows open as a plain COM
    // port.
    t.door.caller.RemoteLink = !c.link.empty() || c.comm_type >= 1;
    t.door.caller.CommType = c.comm_type;
    t.door.caller.CommHandle = c.handle;
    t.door.settings.LinkSpec = c.link;
    t.door.settings.LinkTelnetByDefault = c.telnet_default;
    t.door.settings.TelnetOption = c.telnet_option;
    t.door.settings.Utf8 = c.utf8;
    t.door.settings.CharModeOption = c.char_mode;
    // An ASSERT leaves the whole test, so the rows after a failing one are not run; the local
    // screen's first row is printed to say why the door ended.
    ASSERT_FALSE(EndsTheProgram([&] { DoorOpenComm(t.door, "", ""); })) << t.Row(1);
    // Looked up under port 1 in every row, including the STDIO one whose caller has port 0. No
    // entry at all counts as the empty name.
    const auto named = t.bus.links.find(1);
    EXPECT_EQ(named == t.bus.links.end() ? "" : named->second, c.named);
    EXPECT_EQ(t.door.caller.PortNumber, 1) << "a given link without a port takes port 1";
    EXPECT_EQ(t.door.caller.BaudRate, c.rate) << "the drop file's rate stays";
    // Matters most for the socket rows with rate 0, where no divisor could come from the caller's
    // rate.
    EXPECT_NE(uart.Divisor(), 0) << "the line is open";
  }
}

// The table entry changes only when both tokens give a value; the port then opens at the new
// address (where the sysop's UART is), otherwise at the default one.
TEST(DoorOpenComm, IrqAndAddressOverrideNeedsBoth) {
  // IRQ=0 and an address that is not hexadecimal count as no value, so those rows keep the
  // defaults, 0x3F8 and 4, just as a missing token does.
  struct Case {
    const char* irq;
    const char* address;
    int want_address, want_irq;
  } cases[] = {
      {"IRQ=5", "ADDR=&H2E8", 0x2E8, 5}, {"IRQ=5", "", 0x3F8, 4},          {"", "ADDR=&H2E8", 0x3F8, 4},
      {"IRQ=0", "ADDR=&H2E8", 0x3F8, 4}, {"IRQ=5", "ADDR=&HZZ", 0x3F8, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.irq) + " " + c.address);
    RemoteDoor t;
    // The only UART sits at the expected address, so a port opened at the other one would find
    // none and end the program.
    SimUart& uart = t.bus.Add(1, static_cast<uint16_t>(c.want_address));
    t.Caller();
    DoorOpenComm(t.door, c.irq, c.address);
    int address = 0, irq = 0, err = 0;
    // Reads the driver's port table back, to show that the entry itself changed or stayed.
    ComGetPortAddress(t.driver, 1, address, irq, err);
    EXPECT_EQ(address, c.want_address);
    EXPECT_EQ(irq, c.want_irq);
    EXPECT_EQ(uart.Divisor(), 48);
    EXPECT_EQ(t.Row(1), "");
  }
}

TEST(DoorOpenComm, FailuresEndTheProgramWithALocalMessage) {
  // Attribute 0x0C is light red on black, for a failed open; 0x07 is plain light grey, for a
  // refused override. An IRQ out of range ends the program, unlike IRQ=0, which is ignored. Rate
  // 28800 passes through BaudCodeFor unchanged and is refused only at the open, with -2.
  struct Case {
    const char* name;
    bool uart_present;
    float port;
    int32_t rate;
    const char* irq;
    const char* address;
    std::string message;
    int attr;
  } cases[] = {
      {"no UART at the address", false, 1, 2400, "", "", "Error -9 opening comm port", 0x0C},
      {"rate not in the table", true, 1, 28800, "", "", "Error -2 opening comm port", 0x0C},
      {"rate 0 from an unknown code", true, 1, 0, "", "", "Error -2 opening comm port", 0x0C},
      {"port 0", true, 0, 2400, "", "", "Error -1 opening comm port", 0x0C},
      {"port 17", true, 17, 2400, "", "", "Error -1 opening comm port", 0x0C},
      {"IRQ above 15", true, 1, 2400, "IRQ=16", "ADDR=&H2E8", "Not able to set new IRQ and Address", 0x07},
      {"IRQ beyond 16 bits", true, 1, 2400, "IRQ=999999", "ADDR=&H2E8", "Not able to set new IRQ and Address",
       0x07},
      {"negative IRQ", true, 1, 2400, "IRQ=-1", "ADDR=&H2E8", "Not able to set new IRQ and Address", 0x07},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteDoor t;
    // Null in the row without a UART, so the check on what the caller received is skipped there.
    SimUart* uart = c.uart_present ? &t.bus.Add(1, 0x3F8) : nullptr;
    t.Caller(c.port, c.rate);
    EXPECT_THROW(DoorOpenComm(t.door, c.irq, c.address), ProgramEnd);
    EXPECT_EQ(t.Row(1), c.message);
    EXPECT_EQ(t.Attr(1, 1), c.attr);
    // The message takes one row and nothing follows it.
    EXPECT_EQ(t.Row(2), "");
    if (uart) {
      EXPECT_EQ(uart->PeerReceived(), "");
    }
  }
}

}  // namespace
