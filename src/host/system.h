#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "host/system_log.h"

// What the door asks of the machine and the operating system beyond files: the BIOS data area's
// values, DOS services that have Linux stand-ins, and the command interpreter.
class System {
 public:
  virtual ~System() = default;
  // BIOS equipment word (0040:0010). Bits 4-5 both set: monochrome initial video mode.
  virtual uint16_t EquipmentWord() = 0;
  // BIOS screen columns (0040:004A): 80.
  virtual int ScreenColumns() = 0;
  // BIOS COM base address for index 0..3 (COM1..COM4), 0 when none recorded.
  virtual uint16_t ComBaseAddress(int index) = 0;
  // PS/2 system configuration (model, submodel), when the machine answers; none on Linux.
  virtual std::optional<std::pair<uint8_t, uint8_t>> SystemModel() = 0;
  // EGA/VGA present (no CGA snow handling needed).
  virtual bool EgaPresent() = 0;
  // DOS file-sharing module installed; never on Linux.
  virtual bool ShareInstalled() = 0;
  // DOS sharing retry count; recorded only, no effect on Linux.
  virtual void SetShareRetry(int retries, int delay) = 0;
  // Runs the command interpreter interactively and waits for it (COMSPEC, else SHELL, else /bin/sh).
  // The child gets no descriptor beyond standard I/O, default signal dispositions, no mask.
  virtual int RunShell() = 0;
  // Why the last RunShell could not start the interpreter (a COMSPEC naming no program), once;
  // "" when it started or nothing was run since.
  virtual std::string TakeShellFailure() { return ""; }
  // An environment variable, or none.
  virtual std::optional<std::string> Environment(const std::string& name) = 0;
  // A line for the sysop in the machine's system log.
  virtual void SystemLog(LogPriority priority, const std::string& line) = 0;
  // Gives back the descriptors kept since start-up for the write-back of the drop file.
  virtual void FreeSpareDescriptors() {}
};
