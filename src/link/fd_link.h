#pragma once
#include <memory>
#include <string>

#include "link/byte_link.h"

// Who a link's descriptors belong to, which decides what the end of the call does with them.
enum class FdOwnership {
  kOpened,     // the door opened or connected it: closed at the end
  kInherited,  // the BBS handed the door its own copy: closed at the end (never shut down), the
               // file status flags it shares with the BBS's copy put back first
  kBorrowed,   // standard input and output: left open, the file status flags put back
};

// The descriptors under a link: read from one, written to the other (the same one but for
// standard I/O). Non-blocking while the link lives, and a TCP connection sends each write at once
// (TCP_NODELAY: a screen is written whole, and Nagle's wait for the caller's acknowledgement
// would only delay its last piece); whatever that changed is put back at the end.
class LinkFds {
 public:
  LinkFds(int in_fd, int out_fd, FdOwnership ownership);
  ~LinkFds();
  LinkFds(const LinkFds&) = delete;
  LinkFds& operator=(const LinkFds&) = delete;

  int In() const { return in_; }
  int Out() const { return out_; }
  // As ByteLink::Read and Write: bytes moved, 0 for none now, ByteLink::kHungUp when gone.
  int Read(uint8_t* out, int max);
  int Write(const uint8_t* data, int count);
  // The file status flags and TCP_NODELAY as found (once more at the end, and on the
  // fatal-signal path).
  void RestoreFlags();

 private:
  struct Saved {
    int fd = -1;
    int flags = -1;    // the file status flags as found, when the door changed them
    int nodelay = -1;  // TCP_NODELAY as found, when the door changed it
    int entry = -1;    // emergency-restore place
  };
  void Prepare(Saved& saved, int fd);

  int in_, out_;
  FdOwnership ownership_;
  bool socket_out_ = false;  // sockets are written with send(): no SIGPIPE even where not ignored
  Saved saved_in_, saved_out_;
};

// The descriptor of a TCP connection to host:port (IPv4 or IPv6 literal or name), or -1 with
// error saying why. Connects within timeout_ms.
int ConnectTcp(const std::string& host, const std::string& port, int timeout_ms, std::string& error);
