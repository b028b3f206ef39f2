/*
 * Turns a port number and I/O address into a link name, and that name into an open Uart8250. Find
 * asks DevicePath for the name, then looks in a map keyed by it; on a miss MakeLink opens the base
 * descriptor, wraps it in a LayeredLink if layers ask for one, and hands it to the register model.
 * The map owns the result, while probe links are also remembered by port so that EndUtf8Probe can
 * reach their layer later.
 */
#include "link/link_uart_bus.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/file_identity.h"
#include "link/fd_link.h"
#include "link/layered_link.h"
#include "link/stream_link.h"
#include "link/tty_link.h"

namespace {

constexpr int kConnectMs = 5000;

// The first line of a small sysfs file, or "".
std::string FirstLine(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// A descriptor number as text ("5"), or -1.
int FdNumber(const std::string& text) {
  // At most nine digits keeps the value within an int, so atoi cannot overflow.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::atoi(text.c_str());
}

// A descriptor the door was given: a tty gets the tty's settings, anything else is a stream.
std::unique_ptr<ByteLink> GivenLink(int in_fd, int out_fd, FdOwnership ownership) {
  if (IsTtyFd(in_fd)) return std::make_unique<TtyLink>(in_fd, out_fd, ownership);
  return std::make_unique<StreamLink>(in_fd, out_fd, ownership);
}

std::unique_ptr<ByteLink> BaseLink(const std::string& name, std::string& error) {
  if (name == "stdio") return GivenLink(STDIN_FILENO, STDOUT_FILENO, FdOwnership::kBorrowed);
  if (name.starts_with("fd:")) {
    const int fd = FdNumber(name.substr(3));
    if (fd < 0 || fcntl(fd, F_GETFD) < 0) {
      error = "no open descriptor " + name.substr(3);
      return nullptr;
    }
    return GivenLink(fd, fd, FdOwnership::kInherited);
  }
  if (name.starts_with("tcp:")) {
    const std::string address = name.substr(4);
    // Splitting at the last colon leaves those inside a bracketed IPv6 literal alone. With no
    // colon, npos + 1 wraps to 0 and the whole text is the port: "tcp:2323" goes to port 2323 on
    // the loopback host.
    const size_t colon = address.rfind(':');
    std::string host = colon == std::string::npos ? "" : address.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const int fd =
        ConnectTcp(host.empty() ? "127.0.0.1" : host, address.substr(colon + 1), kConnectMs, error);
    if (fd < 0) return nullptr;
    return std::make_unique<StreamLink>(fd, fd, FdOwnership::kOpened);
  }
  auto tty = std::make_unique<TtyLink>(name);
  if (!tty->Valid()) {
    error = name + " is no terminal that opens";
    return nullptr;
  }
  return tty;
}

}  // namespace

std::unique_ptr<ByteLink> MakeLink(const std::string& link_name, std::string& error) {
  const size_t comma = link_name.find(',');
  std::unique_ptr<ByteLink> link = BaseLink(link_name.substr(0, comma), error);
  if (!link || comma == std::string::npos) return link;
  // The added comma lets every layer be matched with a comma on both sides. "stdio,telnet,utf8"
  // gives ",telnet,utf8,", and ",utf8probe," does not count as ",utf8,".
  const std::string layers = link_name.substr(comma) + ",";
  const bool telnet = layers.find(",telnet,") != std::string::npos;
  const bool utf8 = layers.find(",utf8,") != std::string::npos;
  const bool utf8_later = layers.find(",utf8probe,") != std::string::npos;
  const bool char_mode = layers.find(",charmode,") != std::string::npos;
  // charmode alone builds no layer, since it needs telnet. utf8probe does build one, with UTF-8
  // off unless utf8 is named too.
  if (!telnet && !utf8 && !utf8_later) return link;
  return std::make_unique<LayeredLink>(std::move(link), telnet, utf8, telnet && char_mode);
}

LinkUartBus::LinkUartBus(Lookup lookup, std::string sysfs, std::string dev)
    : lookup_(std::move(lookup)), sysfs_(std::move(sysfs)), dev_(std::move(dev)) {
  if (!lookup_) {
    lookup_ = [](const std::string& name) -> std::optional<std::string> {
      const char* value = std::getenv(name.c_str());
      if (!value) return std::nullopt;
      return std::string(value);
    };
  }
}

bool LinkUartBus::UseLink(int port, const std::string& link_name) {
  named_[port] = link_name;
  return true;
}

bool LinkUartBus::EndUtf8Probe(int port, bool utf8, int answers_owed) {
  // A port is listed here once Find has opened its probe link; before that the answer is false and
  // nothing changes.
  const auto it = utf8_later_.find(port);
  if (it == utf8_later_.end()) return false;
  it->second->OweAnswers(answers_owed);
  if (utf8) it->second->SetUtf8(true);
  return true;
}

std::string LinkUartBus::DevicePath(int port, uint16_t address) const {
  std::string layers;
  if (auto it = named_.find(port); it != named_.end()) {
    // Only layers (",utf8"): they go over whatever the port would be found on.
    if (!it->second.starts_with(",")) return it->second;
    // The layers are appended to whatever is found, even if that has its own: ",utf8" over a
    // DOOR_COM1 of "fd:5,telnet" gives "fd:5,telnet,utf8". If nothing is found the result stays
    // empty, so Find never sees a name made of layers alone.
    layers = it->second;
  }
  const std::string found = FoundDevice(port, address);
  return found.empty() ? found : found + layers;
}

std::string LinkUartBus::FoundDevice(int port, uint16_t address) const {
  if (auto named = lookup_("DOOR_COM" + std::to_string(port)); named && !named->empty()) return *named;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(sysfs_, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("ttyS", 0) != 0) continue;
    if (FirstLine(entry.path() / "type") == "0") continue;  // no UART behind this device
    const std::string io_port = FirstLine(entry.path() / "port");
    if (io_port.empty()) continue;
    char* end = nullptr;
    // Base 16 takes the text with or without a 0x prefix, so "0x3F8" matches address 0x3F8 (1016).
    const unsigned long value = std::strtoul(io_port.c_str(), &end, 16);
    if (end != io_port.c_str() && value == address) return dev_ + "/" + name;
  }
  return "";
}

Uart* LinkUartBus::Find(int port, uint16_t address) {
  const std::string link_name = DevicePath(port, address);
  if (link_name.empty()) return nullptr;
  // The key is the full name, layers included, so two ports that map to the same name share one
  // Uart8250, and repeated calls return the same pointer. A failed open leaves no entry behind,
  // and the next Find tries again.
  auto& uart = open_[link_name];
  if (!uart) {
    std::string error;
    std::unique_ptr<ByteLink> link = MakeLink(link_name, error);
    if (!link) {
      open_.erase(link_name);
      return nullptr;
    }
    // MakeLink gives a LayeredLink for every name with a layer in it.
    if (link_name.find(",utf8probe") != std::string::npos)
      utf8_later_[port] = static_cast<LayeredLink*>(link.get());
    // The move passes ownership but leaves the LayeredLink where it is, so the pointer kept in
    // utf8_later_ stays good as long as open_ holds this Uart8250.
    uart = std::make_unique<Uart8250>(std::move(link));
  }
  return uart.get();
}
