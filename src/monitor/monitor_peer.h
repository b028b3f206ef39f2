#pragma once
#include <string>

#include "monitor/monitor_protocol.h"

// One end of a monitor connection: the door's end of a watcher, or tidmrk-watch's end of a door.
// It holds the connected socket (non-blocking, closed with the peer), the frames read from it and
// the bytes of the frames still to be written, and does every read, write and wait on it, so that
// both sides move their frames the same way.
class MonitorPeer {
 public:
  // Takes over fd, a connected non-blocking Unix stream socket.
  explicit MonitorPeer(int fd) : fd_(fd) {}
  ~MonitorPeer();
  MonitorPeer(const MonitorPeer&) = delete;
  MonitorPeer& operator=(const MonitorPeer&) = delete;

  int Fd() const { return fd_; }

  enum class Received {
    kBytes,    // bytes arrived: the frames among them wait for Next
    kNothing,  // nothing has arrived yet (or the read was interrupted)
    kClosed,   // the other side closed the connection, or it failed
  };
  // One read of what has arrived, fed to the frame reader.
  Received Receive();
  // The next whole frame received (FrameReader::Next). Failed: the stream turned malformed,
  // and the connection is to be closed; Error says how.
  bool Next(monitor::Frame& frame) { return reader_.Next(frame); }
  bool Failed() const { return reader_.Failed(); }
  const std::string& Error() const { return reader_.Error(); }

  // The frames to send, appended by the protocol's Put* functions.
  std::string& Out() { return out_; }
  bool Pending() const { return !out_.empty(); }
  // Writes as much as the socket takes now and keeps the rest: false when the connection failed
  // (the other side gone: no SIGPIPE, whatever the process does with the signal).
  bool Flush();
  // Writes everything, waiting for room while the other side reads: false when the connection
  // failed.
  bool FlushAll();

  struct Ready {
    bool peer = false;   // bytes to read, or the connection ended
    bool other = false;  // other_fd is readable
  };
  // Waits up to timeout_ms (-1: without a limit) for the connection or other_fd (-1: none).
  // False when the wait itself failed; a signal ends it with nothing ready, which is no failure.
  bool Wait(int timeout_ms, Ready& ready, int other_fd = -1);

 private:
  int fd_;
  monitor::FrameReader reader_;
  std::string out_;
};
