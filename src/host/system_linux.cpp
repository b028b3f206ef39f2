#include "host/system_linux.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <utility>

namespace {

// Bits 4-5 = 10b: initial video mode 80x25 colour.
constexpr uint16_t kColourDisplay = 0x0020;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int WaitForChild(pid_t child) {
  int status = 0;
  pid_t done;
  do {
    done = waitpid(child, &status, 0);
  } while (done < 0 && errno == EINTR);
  if (done < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Like system(3): while the shell runs, the sysop's Ctrl-C belongs to the shell, not to the door.
class ShellSignals {
 public:
  ShellSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int_);
    sigaction(SIGQUIT, &ignore, &old_quit_);
  }
  ~ShellSignals() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
  }
  ShellSignals(const ShellSignals&) = delete;
  ShellSignals& operator=(const ShellSignals&) = delete;

 private:
  struct sigaction old_int_ {}, old_quit_ {};
};

}  // namespace

LinuxSystem::LinuxSystem(std::string sysfs_tty) : sysfs_tty_(std::move(sysfs_tty)) {}

uint16_t LinuxSystem::EquipmentWord() { return kColourDisplay; }

int LinuxSystem::ScreenColumns() { return 80; }

uint16_t ParsePortText(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  if (text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0) at += 2;
  unsigned long value = 0;
  bool digits = false;
  for (int digit; at < text.size() && (digit = HexDigit(text[at])) >= 0; ++at) {
    value = value * 16 + static_cast<unsigned long>(digit);
    digits = true;
    if (value > 0xFFFF) return 0;
  }
  return digits ? static_cast<uint16_t>(value) : 0;
}

uint16_t LinuxSystem::ComBaseAddress(int index) {
  if (index < 0 || index > 3) return 0;
  std::ifstream in(sysfs_tty_ + "/ttyS" + std::to_string(index) + "/port");
  if (!in) return 0;
  std::stringstream text;
  text << in.rdbuf();
  return ParsePortText(text.str());
}

std::optional<std::pair<uint8_t, uint8_t>> LinuxSystem::SystemModel() { return std::nullopt; }

bool LinuxSystem::EgaPresent() { return true; }

bool LinuxSystem::ShareInstalled() { return false; }

void LinuxSystem::SetShareRetry(int retries, int delay) { share_retry_ = std::make_pair(retries, delay); }

std::string ShellPath(System& system) {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    std::optional<std::string> value = system.Environment(name);
    if (value && !value->empty()) return *value;
  }
  return "/bin/sh";
}

int LinuxSystem::RunShell() {
  std::string path = ShellPath(*this);
  ShellSignals during_shell;
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    char* argv[] = {path.data(), nullptr};
    execv(path.c_str(), argv);
    _exit(127);
  }
  return WaitForChild(child);
}

std::optional<std::string> LinuxSystem::Environment(const std::string& name) {
  const char* value = getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}
