#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "link/uart.h"
#include "link/uart_8250.h"

class LayeredLink;

// Finds the caller's link for a port and plays the 8250 over it. A port's link is, first, one
// named with UseLink; else the environment's DOOR_COM<n>; else the ttyS device whose I/O port in
// sysfs equals the address. A link is named as:
//   /dev/ttyUSB0     a tty device
//   stdio            standard input and output (left open at the end)
//   fd:N             an inherited descriptor, a socket or a tty (the door's copy closed at the end)
//   tcp:HOST:PORT    a TCP connection the door makes (closed at the end)
// followed by ",telnet" to speak telnet on it and ",utf8" to turn the caller's side into UTF-8
// (",utf8probe": the UTF-8 layer there but off until EndUtf8Probe); ",charmode" makes the telnet
// layer offer character mode at the start. Links stay open while the bus lives.
class LinkUartBus : public UartBus {
 public:
  using Lookup = std::function<std::optional<std::string>(const std::string&)>;
  // lookup reads the environment (default: getenv); sysfs and dev are the roots to search.
  explicit LinkUartBus(Lookup lookup = {}, std::string sysfs = "/sys/class/tty", std::string dev = "/dev");
  Uart* Find(int port, uint16_t address) override;
  bool UseLink(int port, const std::string& link_name) override;
  bool EndUtf8Probe(int port, bool utf8, int answers_owed) override;
  // The device or link a port maps to, or "" when none.
  std::string DevicePath(int port, uint16_t address) const;

 private:
  std::string FoundDevice(int port, uint16_t address) const;

  Lookup lookup_;
  std::string sysfs_, dev_;
  std::map<int, std::string> named_;
  std::map<std::string, std::unique_ptr<Uart8250>> open_;
  std::map<int, LayeredLink*> utf8_later_;  // in a Uart8250 of open_: the ",utf8probe" links
};

// A link named as above, or nullptr when it cannot be made (no such device, not open, no
// connection); error then says why.
std::unique_ptr<ByteLink> MakeLink(const std::string& link_name, std::string& error);
