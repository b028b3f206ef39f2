#pragma once
#include "link/byte_link.h"
#include "link/fd_link.h"

// A socket or a pipe pair: bytes as they are, no line settings, connected until end of file, a
// reset or a broken pipe.
class StreamLink : public ByteLink {
 public:
  StreamLink(int in_fd, int out_fd, FdOwnership ownership) : fds_(in_fd, out_fd, ownership) {}
  int Read(uint8_t* out, int max) override { return fds_.Read(out, max); }
  int Write(const uint8_t* data, int count) override { return fds_.Write(data, count); }
  int InputFd() const override { return fds_.In(); }
  int OutputFd() const override { return fds_.Out(); }
  void Restore() override { fds_.RestoreFlags(); }

 private:
  LinkFds fds_;
};
