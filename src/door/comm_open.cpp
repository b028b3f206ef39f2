#include "door/comm_open.h"

#include <cstdint>

#include "door/door_start.h"
#include "door/utf8_detect.h"
#include "driver/serial.h"
#include "dropfiles/numbers.h"
#include "host/file_identity.h"
#include "host/program_end.h"
#include "link/uart.h"
#include "terminal/output.h"

namespace {

// The number after the token's key ("IRQ=", "ADDR="), 0 for an empty token.
double TokenValue(const std::string& token, std::size_t key_length) {
  return token.size() > key_length ? TextToNumber(std::string_view(token).substr(key_length)) : 0;
}

[[noreturn]] void OpenFailure(Door& door, const std::string& message) {
  ReportBeforeCall(door, message);
  door.host.console.Refresh(door.host.video);
  EndProgram(0);
}

void SetPortOverride(Door& door, int port, const std::string& irq_token, const std::string& address_token) {
  // The driver takes signed 16-bit numbers: a value beyond them is held at the edge, where the
  // driver's own checks refuse it.
  const int irq = ToInt16(TokenValue(irq_token, 4));
  // An I/O address is an unsigned 16-bit word; &H digits beyond it keep their low 16 bits.
  const int address = static_cast<uint16_t>(RoundHalfEven(TokenValue(address_token, 5)));
  if (irq == 0 || address == 0) return;
  int err = 0;
  ComSetPortAddress(door.driver, port, address, irq, err);
  if (err != 0) OpenFailure(door, "Not able to set new IRQ and Address");
}

// A DOOR32.SYS call names its link in the drop file: a socket (comm type 2), or an open tty
// descriptor (comm type 1; a number that is no open tty is the COM port, as elsewhere).
void LinkFromDropFile(Door& door, std::string& link_name, bool& telnet) {
  const CallerRecord& caller = door.caller;
  if (!link_name.empty()) return;
  if (caller.CommType == 2) {
    link_name = "fd:" + std::to_string(caller.CommHandle);
    telnet = true;
  } else if (caller.CommType == 1 && IsTtyFd(caller.CommHandle)) {
    link_name = "fd:" + std::to_string(caller.CommHandle);
  }
}

// The link whose kind decides whether the terminal is asked about UTF-8: the one named, else the
// environment's for the port; a DOOR32.SYS serial handle is a serial line.
std::string AskedLink(const Door& door, int port, const std::string& link_name) {
  if (door.settings.LinkSpec.empty() && door.caller.CommType == 1) return "";
  if (!link_name.empty()) return link_name;
  return door.host.system.Environment("DOOR_COM" + std::to_string(port)).value_or("");
}

// Tells the driver's bus which link the port is on, with its layers; true when a link other
// than the port's own device is in use (the rate then only decides what a tty is set to).
bool NameTheLink(Door& door, int port) {
  const DoorSettings& s = door.settings;
  std::string link_name = s.LinkSpec;
  bool telnet = s.LinkTelnetByDefault;
  LinkFromDropFile(door, link_name, telnet);
  if (s.TelnetOption >= 0) telnet = s.TelnetOption == 1;
  door.settings.AskUtf8 = AsksForUtf8(door, AskedLink(door, port, link_name));
  // Telnet character mode is offered where the door is the first to speak telnet: on a link the
  // command line names. On a DOOR32.SYS socket the BBS has negotiated already.
  const bool offer = s.CharModeOption >= 0 ? s.CharModeOption == 1 : telnet && !s.LinkSpec.empty();
  const bool layered = telnet || s.Utf8 || offer || s.AskUtf8;
  if (link_name.empty() && !layered) return false;
  std::string named = link_name;
  if (telnet) named += ",telnet";
  if (s.Utf8) named += ",utf8";
  if (offer) named += ",charmode";  // only a telnet layer acts on it (DOOR_COM<n> may name one)
  if (s.AskUtf8) named += ",utf8probe";
  ComUseLink(door.driver, port, named);
  return !link_name.empty();
}

}  // namespace

int BaudCodeFor(int32_t rate) {
  if (rate == 38400) return -384;
  if (rate == 57600) return -576;
  if (rate == 115200) return -1152;
  return static_cast<int16_t>(static_cast<uint32_t>(rate) & 0xFFFF);
}

void DoorOpenComm(Door& door, const std::string& irq_token, const std::string& address_token) {
  CallerRecord& caller = door.caller;
  // A link the door is given needs no COM port: a drop file that names none gets port 1.
  if (caller.RemoteLink && (caller.PortNumber < 1 || caller.PortNumber > 16)) caller.PortNumber = 1;
  const int port = ToInt16(caller.PortNumber);
  SetPortOverride(door, port, irq_token, address_token);
  if (door.settings.LockedRate != 0) caller.BaudRate = door.settings.LockedRate;
  const bool given_link = NameTheLink(door, port);
  // A socket has no rate: the drop file's (often 0) stays for the status line, the line opens at
  // one the driver takes.
  int32_t open_rate = caller.BaudRate;
  if (given_link && (open_rate < 300 || open_rate > 115200)) open_rate = 38400;

  const bool seven_bit = caller.DataBits == 7;
  const int parity = seven_bit ? 2 : 0;
  const int data_bits = seven_bit ? 7 : 8;
  int err = 0;
  ComOpen(door.driver, port, BaudCodeFor(open_rate), parity, 1, data_bits, err);
  int flow_err = 0;
  ComCtsFlowOn(door.driver, port, flow_err);
  if (err != 0) {
    LocalColour(door, 12, 0);
    OpenFailure(door, "Error " + PrintedInteger(err) + " opening comm port");
  }
}
