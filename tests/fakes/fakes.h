#pragma once
// Fake host parts for tests: a clock advanced by hand (and by every wait), scripted keys,
// a machine whose BIOS values the test chooses, a console that draws nothing.
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"

class FakeClock : public Clock {
 public:
  explicit FakeClock(int seconds = 12 * 3600, std::string date = "01-15-1996")
      : ms_(static_cast<long long>(seconds) * 1000), date_(std::move(date)) {}
  int SecondsSinceMidnight() override { return static_cast<int>(ms_ / 1000 % 86400); }
  int Millis() override { return static_cast<int>(ms_ % 1000); }
  // The minute of the day the clock is in, whole, as a logoff minute counts from.
  int MinuteOfDay() { return SecondsSinceMidnight() / 60; }
  std::string Date() override { return date_; }
  std::string TimeOfDay() override { return FormatTimeOfDay(SecondsSinceMidnight()); }

  void Set(int seconds) { ms_ = static_cast<long long>(seconds) * 1000; }
  void AdvanceMs(long long ms) { ms_ += ms; }
  void AdvanceSeconds(int s) { ms_ += static_cast<long long>(s) * 1000; }
  void SetDate(std::string date) { date_ = std::move(date); }
  long long TotalMs() const { return ms_; }

 private:
  long long ms_;
  std::string date_;
};

// Keys typed by the sysop, in order. A key may be held back until the fake clock reaches a time.
class FakeKeyboard : public Keyboard {
 public:
  explicit FakeKeyboard(FakeClock* clock = nullptr) : clock_(clock) {}
  std::string ReadKey() override {
    if (keys_.empty()) return "";
    if (clock_ && keys_.front().at_ms > clock_->TotalMs()) return "";
    std::string key = keys_.front().key;
    keys_.pop_front();
    return key;
  }
  // Each character of text is one key.
  void Type(const std::string& text, long long at_ms = 0) {
    for (char c : text) keys_.push_back({std::string(1, c), at_ms});
  }
  void Press(const std::string& key, long long at_ms = 0) { keys_.push_back({key, at_ms}); }
  bool Empty() const { return keys_.empty(); }
  // When the next key is due (fake clock milliseconds), or -1 when none is waiting.
  long long NextDueMs() const { return keys_.empty() ? -1 : keys_.front().at_ms; }

 private:
  struct Timed {
    std::string key;
    long long at_ms;
  };
  FakeClock* clock_;
  std::deque<Timed> keys_;
};

// Every wait moves the fake clock on by the time waited; a hook lets a test act during waits.
class FakeWaiter : public Waiter {
 public:
  explicit FakeWaiter(FakeClock& clock) : clock_(clock) {}
  // A key typed meanwhile ends the wait, as on the real keyboard.
  void Wait(int max_ms) override {
    ++waits;
    long long step = max_ms > 0 ? max_ms : 1;
    const long long due = next_key_ms ? next_key_ms() : -1;
    if (due >= 0) step = std::clamp(due - clock_.TotalMs(), 1LL, step);
    clock_.AdvanceMs(step);
    if (on_wait) on_wait();
  }
  std::function<long long()> next_key_ms;
  void Notify() override { ++notifies; }
  std::function<void()> on_wait;
  int waits = 0;
  int notifies = 0;

 private:
  FakeClock& clock_;
};

class FakeSystem : public System {
 public:
  uint16_t EquipmentWord() override { return equipment; }
  int ScreenColumns() override { return 80; }
  uint16_t ComBaseAddress(int index) override { return index >= 0 && index < 4 ? com[index] : 0; }
  std::optional<std::pair<uint8_t, uint8_t>> SystemModel() override { return model; }
  bool EgaPresent() override { return ega; }
  bool ShareInstalled() override { return share_installed; }
  void SetShareRetry(int retries, int delay) override { share_retry_calls.push_back({retries, delay}); }
  int RunShell() override {
    ++shells;
    if (on_shell) on_shell();
    return 0;
  }
  std::string TakeShellFailure() override { return std::exchange(shell_failure, ""); }
  std::optional<std::string> Environment(const std::string& name) override {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  }
  void SystemLog(LogPriority priority, const std::string& line) override { log.push_back({priority, line}); }

  uint16_t equipment = 0x0020;  // colour 80x25
  bool ega = true;              // false: a plain CGA, whose writes wait for retrace
  uint16_t com[4] = {0, 0, 0, 0};
  std::optional<std::pair<uint8_t, uint8_t>> model;
  bool share_installed = false;
  std::vector<std::pair<int, int>> share_retry_calls;
  int shells = 0;
  std::function<void()> on_shell;
  std::string shell_failure;  // why the next shell "could not start", told once
  std::map<std::string, std::string> env;
  std::vector<std::pair<LogPriority, std::string>> log;  // the system log's lines, in order
};

class FakeConsole : public Console {
 public:
  void Refresh(const VideoMemory&) override { ++refreshes; }
  void MaybeRefresh(const VideoMemory&) override {}
  void Suspend() override { ++suspends; }
  void Resume() override { ++resumes; }
  bool HasTerminal() const override { return terminal; }
  int InputFd() const override { return -1; }
  int refreshes = 0, suspends = 0, resumes = 0;
  bool terminal = true;  // false: a door with no screen of its own (started by a daemon)
};

// All the fakes together, with the Host that points at them.
struct FakeHost {
  FakeClock clock;
  FakeKeyboard keyboard{&clock};
  VideoMemory video;
  FakeConsole console;
  FakeSystem system;
  FakeWaiter waiter{clock};
  Host host{clock, keyboard, video, console, system, waiter};
  FakeHost() {
    waiter.next_key_ms = [this] { return keyboard.NextDueMs(); };
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;
};

// Reads a whole file as bytes; writes bytes to a file (test helpers).
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
// A fresh empty directory under the system temp dir, removed by the caller if it wishes.
std::string MakeTempDir();
// Runs `action` with the file-size limit at `bytes` and SIGXFSZ ignored, so writes past it fail as
// on a full disk; both are put back afterwards. False (and no run) when the limit cannot be set.
bool WithFileSizeLimit(unsigned long bytes, const std::function<void()>& action);
// The text of a screen row of page 0 (80 characters).
std::string ScreenRow(const VideoMemory& video, int row);
// The text with its trailing blanks cut off.
std::string RightTrimmed(const std::string& text);
