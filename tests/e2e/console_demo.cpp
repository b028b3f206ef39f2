// Draws coloured text and box characters through the two windows on the real console, then
// shows each key typed until Alt-X or "q"; "s" runs the command interpreter in between. Without a terminal it draws nothing and ends at once.
#include <iostream>
#include <string>

#include "driver/driver.h"
#include "driver/windows.h"
#include "link/uart.h"
#include "monitor/linux_host.h"

namespace {

class NoPorts : public UartBus {
 public:
  Uart* Find(int, uint16_t) override { return nullptr; }
};

constexpr int kMaxIdleWaits = 600;  // 30 s at 50 ms: the test gives up long before

void Write(Driver& d, int window, int attribute, const std::string& text) {
  int err = 0;
  WinSetColour(d, window, attribute, err);
  WinWrite(d, window, text, err);
}

std::string Describe(const std::string& key) {
  if (key.size() == 2 && key[0] == '\0') return "0;" + std::to_string(static_cast<unsigned char>(key[1]));
  return std::to_string(static_cast<unsigned char>(key[0]));
}

void DrawScreen(Driver& d) {
  int err = 0;
  WinDefine(d, 1, 0, 1, 1, 23, 80, err);
  WinAnsiOn(d, 1, err);
  WinDefine(d, 2, 0, 24, 1, 25, 80, err);
  WinAnsiOn(d, 2, err);
  Write(d, 1, ColourAttribute(14, 1), "Tidemark console check\r\n");
  Write(d, 1, 0x07, "\xDA" + std::string(20, '\xC4') + "\xBF\r\n");
  Write(d, 1, 0x07, "\xB3 \x1b[1;31mANSI red\x1b[0m \x1b[32;44mgreen\x1b[0m     \xB3\r\n");
  Write(d, 1, 0x07, "\xC0" + std::string(20, '\xC4') + "\xD9\r\n");
  Write(d, 1, ColourAttribute(28, 0), "blinking");
  Write(d, 1, 0x07, "\r\n");
  Write(d, 2, 0x70, "status line ready");
  WinSetCursor(d, 1, 8, 5, err);
}

}  // namespace

int main() {
  LinuxHost machine;
  NoPorts ports;
  Driver driver(machine.video, machine.system, ports, &machine.waiter);
  DrawScreen(driver);
  machine.console.Refresh(machine.video);
  if (machine.local_keyboard.Fd() < 0) return 0;
  if (machine.console.InputFd() < 0) std::cerr << "ready" << std::endl;
  for (int idle = 0; idle < kMaxIdleWaits;) {
    std::string key = machine.keyboard.ReadKey();
    if (key.empty()) {
      machine.waiter.Wait(50);
      ++idle;
      continue;
    }
    if (key == pc_key::Extended(pc_key::kAltX) || key == "q") return 0;
    if (key == "s") {  // the sysop's shell: the terminal handed over and taken back
      machine.console.Suspend();
      machine.system.RunShell();
      machine.console.Resume();
      continue;
    }
    int err = 0;
    WinSetCursor(driver, 1, 10, 1, err);
    Write(driver, 1, 0x0F, "key " + Describe(key) + "    ");
    machine.console.Refresh(machine.video);
    // With no console drawing, the keys read raw from the terminal are reported here instead.
    if (machine.console.InputFd() < 0) std::cerr << "key " << Describe(key) << std::endl;
  }
  return 1;
}
