#pragma once
#include <optional>
#include <string>

// The far end of a pseudo-terminal line: what a caller's modem, a virtual modem or a test holds.
// The door opens SlavePath() as its port; bytes written here arrive there, and back.
class PtyPeer {
 public:
  PtyPeer();
  ~PtyPeer();
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  bool Valid() const { return fd_ >= 0; }
  const std::string& SlavePath() const { return slave_path_; }
  int Fd() const { return fd_; }

  // Writes every byte, waiting for room as needed; false on error.
  bool Write(const std::string& bytes);
  // Reads until want bytes have arrived or nothing arrives for timeout_ms.
  std::string Read(size_t want, int timeout_ms);
  // Hangs up: the door's side sees the carrier drop.
  void Close();

 private:
  int fd_ = -1;
  std::string slave_path_;
};

// The termios settings of a tty as raw bytes, for comparing before and after; none if it won't open.
std::optional<std::string> TtySettingsSnapshot(const std::string& path);

// What a test checks of a tty's settings.
struct TtyFacts {
  unsigned speed = 0;
  int data_bits = 0;
  bool parity = false, parity_odd = false;
  bool raw = false;               // no echo, no line editing, no output processing
  bool hang_up_on_close = false;  // HUPCL
};
std::optional<TtyFacts> TtyDescribe(const std::string& path);
