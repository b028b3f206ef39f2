#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/system.h"

class VideoMemory;

// The sysop's screen: draws page 0 of the emulated video memory on the controlling terminal.
class Console {
 public:
  virtual ~Console() = default;
  // Redraws what changed since the last call (cheap when nothing did).
  virtual void Refresh(const VideoMemory& video) = 0;
  // Like Refresh, but at most every kStreamRefreshUs; for output that streams. The sysop's screen
  // and the watchers' copies of it follow a stream at about 60 pictures a second.
  static constexpr long long kStreamRefreshUs = 16000;
  virtual void MaybeRefresh(const VideoMemory& video) = 0;
  // Gives the terminal back for a child program (the sysop shell), and takes it again.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // True when the screen is a terminal the sysop sits at, where a shell can run.
  virtual bool HasTerminal() const = 0;
  // File descriptor that becomes readable when a key is typed, or -1.
  virtual int InputFd() const = 0;
  // A message for the sysop about a call that could not start. It is on the screen already;
  // a console that draws none passes it on to standard error instead.
  virtual void Report(const std::string& /*message*/) {}
  // A line of help below the screen, where the terminal has room for it.
  virtual void ShowHint(const std::string& /*hint*/) {}
  // The call has begun on this node: a console that serves watchers starts listening for them.
  virtual void ServeWatchers(int /*node*/) {}
  // What a watcher's list shows of the call, as the status line has it now.
  virtual void DescribeCall(const std::string& /*caller*/, int /*minutes_left*/,
                            const std::string& /*since*/) {}
  // The sysop shell: the command interpreter on the sysop's terminal, this console suspended
  // meanwhile. Returns when the interpreter has ended.
  virtual void RunShell(System& system) {
    Suspend();
    system.RunShell();
    Resume();
  }
};

// Standard error as a way to the sysop. Whether it is the caller's connection instead is decided
// once, at start-up, by what the objects are: standard error against every descriptor and device
// the caller's link may use (named as the bus names links: "stdio", "fd:N", a device path;
// "tcp:" links are made later and can be no inherited descriptor).
class SysopStderr {
 public:
  explicit SysopStderr(const std::vector<std::string>& caller_links = {});
  bool IsTheCallers() const { return callers_; }
  // "tidmrk: " + message as one line on standard error, unless it is the caller's.
  void Say(const std::string& message) const;

 private:
  bool callers_ = false;
};

// The ncursesw console when stdin and stdout are a terminal and TERM is set; otherwise one that
// draws nothing (the door still works, e.g. when started by a daemon) and reports on sysop_stderr.
// When it ends, the text of the last screen drawn is left on the terminal, so the video memory it
// was given must outlive it. headless: the caller's connection is the door's own terminal or
// standard I/O, so nothing is ever drawn or read there.
std::unique_ptr<Console> MakeConsole(bool headless = false, SysopStderr sysop_stderr = SysopStderr());
