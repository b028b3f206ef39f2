#pragma once
#include <string>
#include <utility>
#include <vector>

#include "host/spare_descriptors.h"
#include "host/system.h"

// The BIOS and DOS values a Linux machine stands in for: a colour 80-column display with an
// EGA/VGA, no PS/2 model byte, no file-sharing module, and COM addresses from sysfs.
class LinuxSystem : public System {
 public:
  // sysfs_tty: where ttyS<n>/port files are read (a test points it at a fixture).
  explicit LinuxSystem(std::string sysfs_tty = "/sys/class/tty");

  uint16_t EquipmentWord() override;
  int ScreenColumns() override;
  uint16_t ComBaseAddress(int index) override;
  std::optional<std::pair<uint8_t, uint8_t>> SystemModel() override;
  bool EgaPresent() override;
  bool ShareInstalled() override;
  void SetShareRetry(int retries, int delay) override;
  int RunShell() override;
  std::string TakeShellFailure() override;
  std::optional<std::string> Environment(const std::string& name) override;
  void SystemLog(LogPriority priority, const std::string& line) override { WriteSystemLog(priority, line); }
  void FreeSpareDescriptors() override { spares_.Release(); }

  // The last sharing retry setting asked for, if any (retries, delay).
  std::optional<std::pair<int, int>> ShareRetry() const { return share_retry_; }

 private:
  std::string sysfs_tty_;
  std::optional<std::pair<int, int>> share_retry_;
  std::string shell_failure_;
  SpareDescriptors spares_;
};

// The I/O port in a sysfs "port" file ("0x3F8" or "0x000003f8"); 0 when the text holds none or
// the number does not fit 16 bits.
uint16_t ParsePortText(const std::string& text);

// The command interpreter to run: COMSPEC, else SHELL, else /bin/sh (empty values are skipped). A
// name without a slash is looked for on PATH, never in the current directory.
std::string ShellPath(System& system);
