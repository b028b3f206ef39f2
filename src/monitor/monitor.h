#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/console.h"
#include "host/keyboard.h"

class MonitorListener;
namespace monitor {
struct Frame;
}
class System;
class VideoMemory;
class Waiter;

// A running door's local screen served to watchers (tidmrk-watch) over its node's monitor
// socket, and the sysop's keys taken back from them. A thread of its own waits in poll() on the
// socket and the watchers and does all their I/O, so the door never waits for a watcher: each has
// a bounded output buffer, and one that stops reading is dropped. Idle, the thread never wakes.
class Monitor {
 public:
  // waiter is woken when a watcher's key arrives.
  explicit Monitor(Waiter& waiter);
  ~Monitor();  // tells attached watchers the door has ended
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  // Starts listening for this node in dir; false (and why in error) when it cannot.
  bool Listen(const std::string& dir, int node, std::string& error);
  bool Listening() const { return thread_.joinable(); }
  // The screen as it is now (page 0, the cursor, the bell).
  void Publish(const VideoMemory& video);
  // What a watcher's list shows of the call.
  void Describe(const std::string& caller, int minutes_left, const std::string& since);
  // The next key a watcher typed, or "".
  std::string ReadKey();
  // The key the door read last came from a watcher (true) or from its own keyboard.
  bool LastKeyWasWatchers() const;
  void NoteLocalKey();
  // Runs the sysop shell in the terminal of the watcher whose key asked for it, and waits until
  // it ends there or that watcher goes away.
  void RunShellAtWatcher();

 private:
  struct Watcher;
  void Run();
  void Kick();
  void AcceptAll();
  void Take(Watcher& w, const monitor::Frame& frame);
  void TakeFrames(Watcher& w);
  void SendChanges(Watcher& w);
  bool Flush(Watcher& w);
  void Drop(size_t index);
  std::string HelloFrame() const;

  Waiter& waiter_;
  std::unique_ptr<MonitorListener> listener_;
  int wake_fd_ = -1;
  int node_ = 0;
  std::thread thread_;

  mutable std::mutex lock_;  // everything below
  std::condition_variable shell_ended_;
  bool stop_ = false;
  std::vector<std::unique_ptr<Watcher>> watchers_;
  std::string screen_;  // page 0 as last published, 4000 bytes
  uint8_t cursor_row_ = 0, cursor_column_ = 0;
  bool cursor_visible_ = true;
  unsigned bells_ = 0;
  unsigned published_ = 0;  // bumped by every Publish that changed something
  std::string caller_, since_;
  int minutes_left_ = 0;
  std::deque<std::pair<std::string, int>> keys_;  // a key and the watcher's id
  int last_key_watcher_ = -1;
  int shell_watcher_ = -1;  // the watcher running the shell, -1 when none
  int next_id_ = 0;
};

// The door's console with the monitor beside it: draws on the local console (if any) and
// publishes every redraw to the watchers; a shell runs where the key that asked for it came from.
class MonitoredConsole : public Console {
 public:
  MonitoredConsole(std::unique_ptr<Console> local, Monitor& monitor);
  void Refresh(const VideoMemory& video) override;
  void MaybeRefresh(const VideoMemory& video) override;
  void Suspend() override { local_->Suspend(); }
  void Resume() override { local_->Resume(); }
  bool HasTerminal() const override { return local_->HasTerminal() || monitor_.LastKeyWasWatchers(); }
  int InputFd() const override { return local_->InputFd(); }
  void Report(const std::string& message) override { local_->Report(message); }
  void ServeWatchers(int node) override;
  void DescribeCall(const std::string& caller, int minutes_left, const std::string& since) override {
    monitor_.Describe(caller, minutes_left, since);
  }
  void RunShell(System& system) override;

 private:
  std::unique_ptr<Console> local_;
  Monitor& monitor_;
  long long last_publish_us_ = 0;
};

// The door's keyboard with the watchers' keys behind it: a local key first, then a watcher's.
class MonitoredKeyboard : public Keyboard {
 public:
  MonitoredKeyboard(Keyboard& local, Monitor& monitor) : local_(local), monitor_(monitor) {}
  std::string ReadKey() override;

 private:
  Keyboard& local_;
  Monitor& monitor_;
};
