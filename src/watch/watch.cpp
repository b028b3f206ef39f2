/*
 * Attaches this terminal to a running door through its monitor socket, or asks the sockets of a
 * directory which doors are there. A session sends an attach request and then loops: draw, wait
 * for the door or the keyboard, take the door's frames, send the keys. Screen frames change a kept
 * copy of the cells and the cursor, which is copied into a local video memory that the console
 * draws from. Listing makes a short connection to each socket instead, with a list request that a
 * hello frame answers.
 */
#include "watch/watch.h"

#include <memory>

#include "host/console.h"
#include "host/keyboard.h"
#include "host/keyboard_linux.h"
#include "host/system_linux.h"
#include "host/video_memory.h"
#include "monitor/monitor_peer.h"
#include "monitor/monitor_protocol.h"
#include "monitor/monitor_socket.h"
#include "watch/shown_text.h"

namespace {

// Ctrl keeps the low five bits of the key's code: ']' is 5Dh, and 5Dh & 1Fh is 1Dh.
constexpr char kDetach = 0x1D;  // Ctrl-]
// The longest single wait for a door's hello, so a socket that stays silent holds the list up for
// one second.
constexpr int kListWaitMs = 1000;

// The door's page 0 as the watcher shows it.
void Show(VideoMemory& video, const uint8_t* cells, const monitor::Cursor& cursor) {
  // The whole page is copied even after a kRows frame, so nothing has to track which rows changed.
  for (size_t at = 0; at < monitor::kScreenBytes; ++at)
    video.Poke(VideoMemory::kColourSegment, static_cast<uint16_t>(at), cells[at]);
  video.SetCursor(cursor.row, cursor.column);
  video.SetCursorVisible(cursor.visible);
}

// Holds the door by reference, so the peer must outlive the session; the console is owned and goes
// with it.
class Session {
 public:
  Session(MonitorPeer& door, std::unique_ptr<Console> console)
      : door_(door), console_(std::move(console)), keyboard_(true) {}
  int Run(std::string& message);

 private:
  bool TakeFrame(const monitor::Frame& frame, std::string& message, int& code);
  bool ReadDoor(std::string& message, int& code);
  bool TypeKeys();

  MonitorPeer& door_;
  VideoMemory video_;
  std::unique_ptr<Console> console_;
  LinuxKeyboard keyboard_;
  LinuxSystem system_;
  // Must stay kScreenBytes long, since TakeFrame hands out its bare pointer. It starts zeroed, so
  // rows that come before a first screen still have a full page to land in.
  std::string cells_ = std::string(monitor::kScreenBytes, '\0');
  monitor::Cursor cursor_;
  // Set by the first screen that parses; a connection closed before that is a failed attach (1),
  // after it a normal end (0).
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
      // A screen that does not parse is dropped: the last good picture stays and the session goes
      // on.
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
      // Cleared on each request, so one F5 allows one shell at most. The door is told the shell is
      // done whether or not one ran.
      shell_asked_ = false;
      monitor::PutShellDone(door_.Out());
      if (!door_.FlushAll()) return false;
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
  const MonitorPeer::Received got = door_.Receive();
  if (got == MonitorPeer::Received::kNothing) return true;
  if (got == MonitorPeer::Received::kClosed) {
    message = attached_ ? "the door has gone away" : "the door closed the connection";
    code = attached_ ? 0 : 1;
    return false;
  }
  monitor::Frame frame;
  // One read may bring several frames, so all the complete ones are taken before the next wait.
  // Next also returns false on a broken stream, which is why Failed is asked only after the loop.
  while (door_.Next(frame))
    if (!TakeFrame(frame, message, code)) return false;
  if (door_.Failed()) {
    message = "the door sent something unreadable: " + door_.Error();
    code = 1;
    return false;
  }
  return true;
}

// false when the sysop detached.
bool Session::TypeKeys() {
  // Reads until no key is left, since a single wake-up may stand for several keys.
  for (std::string key; !(key = keyboard_.ReadKey()).empty();) {
    // Tested before PutKey, so the detach key is not sent; keys read ahead of it already were.
    if (key[0] == kDetach) return false;
    // F5 is only noted here and still goes to the door; the shell starts when the door's kShell
    // frame comes back.
    if (key == pc_key::Extended(pc_key::kF5)) shell_asked_ = true;
    if (monitor::PutKey(door_.Out(), key) && !door_.FlushAll()) return false;
  }
  return true;
}

int Session::Run(std::string& message) {
  monitor::PutAttach(door_.Out());
  if (!door_.FlushAll()) {
    message = "cannot talk to the door";
    return 1;
  }
  int code = 0;
  for (;;) {
    // Drawn at the top of each round, so whatever the last frames changed is on screen before a
    // wait that has no time limit.
    console_->Refresh(video_);
    MonitorPeer::Ready ready;
    if (!door_.Wait(-1, ready, console_->InputFd())) return 1;
    // The door is read before the keys, so when it has ended its closing message wins over a
    // detach typed at the same moment.
    if (ready.peer && !ReadDoor(message, code)) return code;
    if (ready.other && !TypeKeys()) {
      message = "detached";
      return 0;
    }
  }
}

// The door's hello, or false within the wait.
bool AskHello(const std::string& path, bool pointed, monitor::Hello& hello, std::string& error) {
  const int fd = ConnectMonitor(path, error, pointed);
  if (fd < 0) return false;
  MonitorPeer door(fd);
  monitor::PutList(door.Out());
  bool got = false;
  if (door.FlushAll()) {
    MonitorPeer::Ready ready;
    // Ends on a hello, a silent second, a failed wait, or a read that brings no bytes. Other
    // frames, and a hello that does not parse, are passed over.
    while (!got && door.Wait(kListWaitMs, ready) && ready.peer) {
      if (door.Receive() != MonitorPeer::Received::kBytes) break;
      monitor::Frame frame;
      while (!got && door.Next(frame))
        got = frame.type == monitor::kHello && monitor::ParseHello(frame.payload, hello);
    }
  }
  return got;
}

}  // namespace

int WatchDoor(const std::string& socket_path, bool pointed, std::string& message) {
  std::string error;
  const int fd = ConnectMonitor(socket_path, error, pointed);
  // Connecting comes before the console is made, so a refused attach returns without touching the
  // terminal.
  if (fd < 0) {
    message = "cannot attach to " + socket_path + ": " + error;
    return 1;
  }
  MonitorPeer door(fd);  // closed after the session has given the terminal back
  std::unique_ptr<Console> console = MakeConsole();
  if (!console->HasTerminal()) {
    message = "needs a terminal to draw the door's screen on";
    return 1;
  }
  console->ShowHint("tidmrk-watch: Ctrl-] detaches");
  Session session(door, std::move(console));
  return session.Run(message);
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
    // Overwritten by each door that answers, so it names the only door just when answering ends at
    // 1.
    only_path = path;
    list += "node " + std::to_string(node) + "  " + ShownText(hello.name) + "  " +
            ShownText(hello.minutes_left) + " minutes left  on since " + ShownText(hello.call_began) + "\n";
  }
  return list;
}
