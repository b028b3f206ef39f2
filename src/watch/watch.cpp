#include "watch/watch.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <memory>

#include "host/console.h"
#include "host/keyboard.h"
#include "host/keyboard_linux.h"
#include "host/system_linux.h"
#include "host/video_memory.h"
#include "monitor/monitor_protocol.h"
#include "monitor/monitor_socket.h"
#include "watch/shown_text.h"

namespace {

constexpr char kDetach = 0x1D;  // Ctrl-]
constexpr int kListWaitMs = 1000;

// Writes all of bytes to the non-blocking socket, waiting for room as needed.
bool SendAll(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const long n = SendWithoutSignal(fd, bytes.data() + at, bytes.size() - at);
    if (n > 0) {
      at += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 1000);
    } else {
      return false;
    }
  }
  return true;
}

// The door's page 0 as the watcher shows it.
void Show(VideoMemory& video, const uint8_t* cells, const monitor::Cursor& cursor) {
  for (size_t at = 0; at < monitor::kScreenBytes; ++at)
    video.Poke(VideoMemory::kColourSegment, static_cast<uint16_t>(at), cells[at]);
  video.SetCursor(cursor.row, cursor.column);
  video.SetCursorVisible(cursor.visible);
}

class Session {
 public:
  Session(int fd, std::unique_ptr<Console> console)
      : fd_(fd), console_(std::move(console)), keyboard_(true) {}
  int Run(std::string& message);

 private:
  bool TakeFrame(const monitor::Frame& frame, std::string& message, int& code);
  bool ReadDoor(std::string& message, int& code);
  bool TypeKeys();

  int fd_;
  VideoMemory video_;
  std::unique_ptr<Console> console_;
  LinuxKeyboard keyboard_;
  LinuxSystem system_;
  monitor::FrameReader reader_;
  std::string cells_ = std::string(monitor::kScreenBytes, '\0');
  monitor::Cursor cursor_;
  bool attached_ = false;
  // The sysop pressed F5 here and no shell has run for it yet: only then does the door's request
  // start one. A door asking on its own is answered at once, with no shell.
  bool shell_asked_ = false;
};

// false when the session is over (code and message say how).
bool Session::TakeFrame(const monitor::Frame& frame, std::string& message, int& code) {
  auto* cells = reinterpret_cast<uint8_t*>(cells_.data());
  monitor::ScreenImage image;
  std::string text;
  switch (frame.type) {
    case monitor::kScreen:
      if (!monitor::ParseScreen(frame.payload, image)) break;
      std::copy(image.cells.begin(), image.cells.end(), cells);
      cursor_ = image.cursor;
      attached_ = true;
      Show(video_, cells, cursor_);
      break;
    case monitor::kRows:
      if (monitor::ParseRows(frame.payload, cells, cursor_)) Show(video_, cells, cursor_);
      break;
    case monitor::kBell: video_.RingBell(); break;
    case monitor::kShell:
      // The door's F5 from this terminal: the shell runs here, as this terminal's own user.
      if (shell_asked_) console_->RunShell(system_);
      shell_asked_ = false;
      if (!SendAll(fd_, [] {
            std::string s;
            monitor::PutShellDone(s);
            return s;
          }()))
        return false;
      break;
    case monitor::kBye:
      monitor::ParseText(frame.payload, text);
      message = text.empty() ? "the door has ended" : ShownText(text);
      code = 0;
      return false;
    case monitor::kRefused:
      monitor::ParseText(frame.payload, text);
      message = "refused: " + ShownText(text);
      code = 1;
      return false;
    default: break;  // kHello, and frames a later door may send
  }
  return true;
}

bool Session::ReadDoor(std::string& message, int& code) {
  uint8_t buffer[16384];
  const ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  if (n <= 0) {
    message = attached_ ? "the door has gone away" : "the door closed the connection";
    code = attached_ ? 0 : 1;
    return false;
  }
  reader_.Feed(buffer, static_cast<size_t>(n));
  monitor::Frame frame;
  while (reader_.Next(frame))
    if (!TakeFrame(frame, message, code)) return false;
  if (reader_.Failed()) {
    message = "the door sent something unreadable: " + reader_.Error();
    code = 1;
    return false;
  }
  return true;
}

// false when the sysop detached.
bool Session::TypeKeys() {
  for (std::string key; !(key = keyboard_.ReadKey()).empty();) {
    if (key[0] == kDetach) return false;
    if (key == pc_key::Extended(pc_key::kF5)) shell_asked_ = true;
    std::string frame;
    if (monitor::PutKey(frame, key) && !SendAll(fd_, frame)) return false;
  }
  return true;
}

int Session::Run(std::string& message) {
  std::string attach;
  monitor::PutAttach(attach);
  if (!SendAll(fd_, attach)) {
    message = "cannot talk to the door";
    return 1;
  }
  int code = 0;
  for (;;) {
    console_->Refresh(video_);
    pollfd fds[2] = {{fd_, POLLIN, 0}, {console_->InputFd(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return 1;
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !ReadDoor(message, code)) return code;
    if ((fds[1].revents & POLLIN) && !TypeKeys()) {
      message = "detached";
      return 0;
    }
  }
}

// The door's hello, or false within the wait.
bool AskHello(const std::string& path, bool pointed, monitor::Hello& hello, std::string& error) {
  const int fd = ConnectMonitor(path, error, pointed);
  if (fd < 0) return false;
  std::string list;
  monitor::PutList(list);
  bool got = false;
  if (SendAll(fd, list)) {
    monitor::FrameReader reader;
    pollfd p{fd, POLLIN, 0};
    while (!got && poll(&p, 1, kListWaitMs) > 0) {
      uint8_t buffer[1024];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      reader.Feed(buffer, static_cast<size_t>(n));
      monitor::Frame frame;
      while (!got && reader.Next(frame))
        got = frame.type == monitor::kHello && monitor::ParseHello(frame.payload, hello);
    }
  }
  close(fd);
  return got;
}

}  // namespace

int WatchDoor(const std::string& socket_path, bool pointed, std::string& message) {
  std::string error;
  const int fd = ConnectMonitor(socket_path, error, pointed);
  if (fd < 0) {
    message = "cannot attach to " + socket_path + ": " + error;
    return 1;
  }
  std::unique_ptr<Console> console = MakeConsole();
  if (!console->HasTerminal()) {
    close(fd);
    message = "needs a terminal to draw the door's screen on";
    return 1;
  }
  console->ShowHint("tidmrk-watch: Ctrl-] detaches");
  int code = 0;
  {
    Session session(fd, std::move(console));
    code = session.Run(message);
  }
  close(fd);
  return code;
}

std::string ListDoors(const std::string& dir, bool pointed, int& answering, std::string& only_path,
                      std::vector<std::string>& refusals) {
  answering = 0;
  std::string list;
  for (const auto& [node, path] : ListMonitorSockets(dir)) {
    monitor::Hello hello;
    std::string error;
    if (!AskHello(path, pointed, hello, error)) {
      if (!error.empty()) refusals.push_back(error);
      continue;
    }
    ++answering;
    only_path = path;
    list += "node " + std::to_string(node) + "  " + ShownText(hello.name) + "  " +
            ShownText(hello.minutes_left) + " minutes left  on since " + ShownText(hello.call_began) + "\n";
  }
  return list;
}
