#include "host/system_linux.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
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
  struct sigaction old_int_ {
  }, old_quit_{};
};

// In the forked child, before the interpreter starts: it gets none of the door's descriptors
// (the caller's link, the monitor's sockets) and starts as a login shell would, with every signal
// at its default and none blocked. Only async-signal-safe calls: the door has threads.
void CleanHandsForTheShell(int report_fd) {
  for (int number = 1; number < NSIG; ++number) {
    if (number != SIGKILL && number != SIGSTOP) signal(number, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // The report pipe is close-on-exec: it goes at the exec by itself.
  const unsigned report = static_cast<unsigned>(report_fd);
  if (report > STDERR_FILENO + 1) close_range(STDERR_FILENO + 1, report - 1, 0);
  close_range(report + 1, ~0U, 0);
}

// Why the interpreter did not start, from the errno its child sent; "" when it did.
std::string ReadStartFailure(int report_fd, const std::string& path) {
  int error = 0;
  ssize_t got;
  do {
    got = read(report_fd, &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof error)) return "";
  return "cannot start the command interpreter " + path + ": " + std::strerror(error);
}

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
  shell_failure_.clear();
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  ShellSignals during_shell;
  pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (child == 0) {
    close(report[0]);
    CleanHandsForTheShell(report[1]);
    char* argv[] = {path.data(), nullptr};
    execvp(path.c_str(), argv);
    const int error = errno;
    if (write(report[1], &error, sizeof error) < 0) {
      // The parent then sees an ordinary exit code 127.
    }
    _exit(127);
  }
  close(report[1]);
  shell_failure_ = ReadStartFailure(report[0], path);
  close(report[0]);
  return WaitForChild(child);
}

std::string LinuxSystem::TakeShellFailure() {
  std::string failure;
  failure.swap(shell_failure_);
  return failure;
}

std::optional<std::string> LinuxSystem::Environment(const std::string& name) {
  const char* value = getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}
