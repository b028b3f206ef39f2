#include "monitor/monitor.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

#include "host/monotonic_clock.h"
#include "host/system.h"
#include "host/video_memory.h"
#include "host/waiter.h"
#include "monitor/monitor_peer.h"
#include "monitor/monitor_protocol.h"
#include "monitor/monitor_socket.h"

namespace {

// A watcher that lets this much pile up has stopped reading: it is dropped, the call goes on.
constexpr size_t kMostQueued = size_t{256} * 1024;
// Keys the door has not read yet, from all watchers together. A PC's keyboard buffer held 15 and
// beeped at the 16th; a sysop's paste still fits here, a flood (a watcher gone wrong) does not, and
// its keys past the bound are dropped.
constexpr size_t kMostKeys = 4096;
// With no descriptor left to take a watcher with, the socket is left unpolled this long.
constexpr int kStarvedPauseMs = 1000;

}  // namespace

struct Monitor::Watcher {
  Watcher(int id_, int fd) : id(id_), peer(fd) {}
  int id;
  MonitorPeer peer;       // the connection, its frames read and those not yet written
  bool attached = false;  // sent the screen; gets its changes
  bool closing = false;   // a list answer or a refusal: closed once written
  bool gone = false;
  std::string shown;  // the screen as this watcher has it
  monitor::Cursor cursor;
  unsigned bells = 0;
  unsigned seen = 0;  // published_ when its screen was last brought up to date
};

Monitor::Monitor(Waiter& waiter) : waiter_(waiter), screen_(monitor::kScreenBytes, '\0') {}

Monitor::~Monitor() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    Kick();
    thread_.join();
  }
  if (wake_fd_ >= 0) close(wake_fd_);
}

bool Monitor::Listen(const std::string& dir, int node, std::string& error) {
  if (thread_.joinable()) return true;
  auto listener = std::make_unique<MonitorListener>(dir, node);
  if (!listener->Valid()) {
    error = listener->Error();
    return false;
  }
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd_ < 0) {
    error = "no eventfd";
    return false;
  }
  listener_ = std::move(listener);
  node_ = node;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void Monitor::Kick() {
  if (wake_fd_ < 0) return;
  const uint64_t one = 1;
  if (write(wake_fd_, &one, sizeof one) < 0) {
    // The counter is full: the thread wakes anyway.
  }
}

void Monitor::Publish(const VideoMemory& video) {
  if (!thread_.joinable()) return;
  const uint16_t segment = video.DisplaySegment();
  std::string cells(monitor::kScreenBytes, '\0');
  for (size_t at = 0; at < cells.size(); ++at)
    cells[at] = static_cast<char>(video.Peek(segment, static_cast<uint16_t>(at)));
  std::lock_guard<std::mutex> hold(lock_);
  const auto row = static_cast<uint8_t>(video.CursorRow()),
             column = static_cast<uint8_t>(video.CursorColumn());
  if (cells == screen_ && row == cursor_row_ && column == cursor_column_ &&
      video.CursorVisible() == cursor_visible_ && video.Bells() == bells_)
    return;
  screen_ = std::move(cells);
  cursor_row_ = row;
  cursor_column_ = column;
  cursor_visible_ = video.CursorVisible();
  bells_ = video.Bells();
  ++published_;
  Kick();
}

void Monitor::Describe(const std::string& caller, int minutes_left, const std::string& since) {
  std::lock_guard<std::mutex> hold(lock_);
  caller_ = caller;
  minutes_left_ = minutes_left;
  since_ = since;
}

std::string Monitor::ReadKey() {
  std::lock_guard<std::mutex> hold(lock_);
  if (keys_.empty()) return "";
  auto [key, id] = keys_.front();
  keys_.pop_front();
  last_key_watcher_ = id;
  return key;
}

bool Monitor::LastKeyWasWatchers() const {
  std::lock_guard<std::mutex> hold(lock_);
  return last_key_watcher_ >= 0;
}

void Monitor::NoteLocalKey() {
  std::lock_guard<std::mutex> hold(lock_);
  last_key_watcher_ = -1;
}

void Monitor::RunShellAtWatcher() {
  std::unique_lock<std::mutex> hold(lock_);
  auto it = std::find_if(watchers_.begin(), watchers_.end(),
                         [&](const auto& w) { return w->id == last_key_watcher_ && !w->gone; });
  if (it == watchers_.end()) return;
  monitor::PutShell((*it)->peer.Out());
  shell_watcher_ = (*it)->id;
  Kick();
  shell_ended_.wait(hold, [&] { return shell_watcher_ < 0 || stop_; });
}

std::string Monitor::HelloFrame() const {
  monitor::Hello hello;
  hello.node = static_cast<uint16_t>(node_);
  hello.name = caller_;
  hello.minutes_left = std::to_string(minutes_left_);
  hello.call_began = since_;
  std::string frame;
  monitor::PutHello(frame, hello);
  return frame;
}

void Monitor::AcceptAll() {
  for (int fd; (fd = listener_->Accept()) >= 0;) {
    watchers_.push_back(std::make_unique<Watcher>(next_id_++, fd));
  }
}

// One frame from a watcher. Everything it sends is untrusted: only known, well-formed frames do
// anything, and only in the order they make sense.
void Monitor::Take(Watcher& w, const monitor::Frame& frame) {
  const uint8_t type = frame.type;
  const std::string& payload = frame.payload;
  uint8_t version = 0;
  std::string key;
  if (type == monitor::kAttach || type == monitor::kList) {
    if (!monitor::ParseVersion(payload, version)) {
      w.gone = true;
    } else if (version != monitor::kVersion) {
      monitor::PutRefused(w.peer.Out(), "this door speaks monitor protocol " +
                                            std::to_string(monitor::kVersion) + ", the watcher " +
                                            std::to_string(version));
      w.closing = true;
    } else if (type == monitor::kList) {
      w.peer.Out() += HelloFrame();
      w.closing = true;
    } else if (!w.attached) {
      w.peer.Out() += HelloFrame();
      monitor::ScreenImage image;
      image.cursor = {cursor_row_, cursor_column_, cursor_visible_};
      std::copy(screen_.begin(), screen_.end(), image.cells.begin());
      monitor::PutScreen(w.peer.Out(), image);
      w.shown = screen_;
      w.cursor = image.cursor;
      w.bells = bells_;
      w.seen = published_;
      w.attached = true;
    }
  } else if (type == monitor::kKey && w.attached) {
    if (!monitor::ParseKey(payload, key)) {
      w.gone = true;
      return;
    }
    if (keys_.size() >= kMostKeys) return;
    keys_.emplace_back(key, w.id);
    waiter_.Notify();
  } else if (type == monitor::kShellDone && w.id == shell_watcher_) {
    shell_watcher_ = -1;
    shell_ended_.notify_all();
  }
}

void Monitor::TakeFrames(Watcher& w) {
  const MonitorPeer::Received got = w.peer.Receive();
  if (got == MonitorPeer::Received::kClosed) {
    w.gone = true;
    return;
  }
  if (got == MonitorPeer::Received::kNothing) return;
  monitor::Frame frame;
  while (!w.gone && w.peer.Next(frame)) Take(w, frame);
  if (w.peer.Failed()) w.gone = true;  // a malformed stream closes this watcher only
}

void Monitor::SendChanges(Watcher& w) {
  if (!w.attached || w.seen == published_) return;
  const monitor::Cursor cursor{cursor_row_, cursor_column_, cursor_visible_};
  monitor::PutChanges(w.peer.Out(), reinterpret_cast<const uint8_t*>(w.shown.data()),
                      reinterpret_cast<const uint8_t*>(screen_.data()), cursor);
  if (bells_ != w.bells) monitor::PutBell(w.peer.Out());
  w.shown = screen_;
  w.cursor = cursor;
  w.bells = bells_;
  w.seen = published_;
}

bool Monitor::Flush(Watcher& w) {
  if (!w.peer.Flush()) return false;
  if (w.peer.Out().size() > kMostQueued) return false;
  return !(w.closing && !w.peer.Pending());
}

void Monitor::Drop(size_t index) {
  Watcher& w = *watchers_[index];
  if (w.id == shell_watcher_) {
    shell_watcher_ = -1;  // a watcher that leaves during the shell ends the shell
    shell_ended_.notify_all();
  }
  if (w.id == last_key_watcher_) last_key_watcher_ = -1;
  watchers_.erase(watchers_.begin() + static_cast<std::ptrdiff_t>(index));
}

void Monitor::Run() {
  std::vector<pollfd> fds;
  long long listen_again_us = 0;  // while the process is out of descriptors: when to poll the socket again
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (stop_) {
        for (auto& w : watchers_) {
          if (w->attached)
            monitor::PutBye(w->peer.Out(), "The door on node " + std::to_string(node_) + " has ended.");
          Flush(*w);
        }
        while (!watchers_.empty()) Drop(watchers_.size() - 1);
        return;
      }
      // An fd of -1 is skipped by poll: the socket rests while the process has no descriptor to spare.
      const bool resting = listen_again_us > NowUs();
      fds.assign({{wake_fd_, POLLIN, 0}, {resting ? -1 : listener_->Fd(), POLLIN, 0}});
      for (auto& w : watchers_) {
        const short events = static_cast<short>(POLLIN | (w->peer.Pending() ? POLLOUT : 0));
        fds.push_back({w->peer.Fd(), events, 0});
      }
    }
    const int timeout_ms = fds[1].fd < 0 ? kStarvedPauseMs : -1;
    if (poll(fds.data(), fds.size(), timeout_ms) < 0 && errno != EINTR) return;
    std::lock_guard<std::mutex> hold(lock_);
    if (fds[0].revents & POLLIN) {
      uint64_t count = 0;
      if (read(wake_fd_, &count, sizeof count) < 0) {
        // Nothing was waiting after all.
      }
    }
    if (fds[1].revents & POLLIN) {
      AcceptAll();
      listen_again_us = listener_->Starved() ? NowUs() + kStarvedPauseMs * 1000LL : 0;
    }
    for (size_t i = 0; i + 2 < fds.size() && i < watchers_.size(); ++i) {
      Watcher& w = *watchers_[i];
      if (fds[i + 2].fd != w.peer.Fd()) continue;  // a watcher accepted this pass has no entry yet
      if (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) TakeFrames(w);
    }
    for (auto& w : watchers_) {
      if (w->gone) continue;
      SendChanges(*w);
      if (!Flush(*w)) w->gone = true;
    }
    for (size_t i = watchers_.size(); i-- > 0;)
      if (watchers_[i]->gone) Drop(i);
  }
}

MonitoredConsole::MonitoredConsole(std::unique_ptr<Console> local, Monitor& monitor)
    : local_(std::move(local)), monitor_(monitor) {}

void MonitoredConsole::Refresh(const VideoMemory& video) {
  local_->Refresh(video);
  monitor_.Publish(video);
  last_publish_us_ = NowUs();
}

void MonitoredConsole::MaybeRefresh(const VideoMemory& video) {
  local_->MaybeRefresh(video);
  if (NowUs() - last_publish_us_ < kStreamRefreshUs) return;
  monitor_.Publish(video);
  last_publish_us_ = NowUs();
}

void MonitoredConsole::ServeWatchers(int node) {
  std::string error;
  if (monitor_.Listen(MonitorDirectory(), node, error)) return;
  // On a terminal the door draws on, a line on standard error would land in its picture.
  if (!local_->HasTerminal()) local_->Report("cannot listen for watchers: " + error);
}

void MonitoredConsole::RunShell(System& system) {
  if (monitor_.LastKeyWasWatchers()) {
    monitor_.RunShellAtWatcher();
  } else {
    local_->RunShell(system);
  }
}

std::string MonitoredKeyboard::ReadKey() {
  std::string key = local_.ReadKey();
  if (!key.empty()) {
    monitor_.NoteLocalKey();
    return key;
  }
  return monitor_.ReadKey();
}
