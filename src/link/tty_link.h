#pragma once
#include <memory>
#include <string>

#include "link/byte_link.h"
#include "link/fd_link.h"

// A tty as the caller's link: a serial device, a USB adapter, or a pseudo-terminal (of a virtual
// modem, or the one a BBS gives the door as its standard I/O). Raw mode and the format through
// termios2 (any rate, through BOTHER), DTR/RTS through TIOCMBIS / TIOCMBIC, the modem lines
// through TIOCMGET where the driver answers it (a pty does not: it counts as connected until its
// other side closes). The settings found at Save come back at Restore, and on a fatal signal.
class TtyLink : public ByteLink {
 public:
  // Opens the device; Valid() is false when it will not open or is no tty.
  explicit TtyLink(const std::string& device);
  // A tty the door was given (standard I/O: in 0, out 1; an inherited descriptor).
  TtyLink(int in_fd, int out_fd, FdOwnership ownership);
  ~TtyLink() override;  // clears HUPCL first, so that no close drops DTR
  TtyLink(const TtyLink&) = delete;
  TtyLink& operator=(const TtyLink&) = delete;

  bool Valid() const { return fds_ != nullptr; }

  int Read(uint8_t* out, int max) override { return fds_->Read(out, max); }
  int Write(const uint8_t* data, int count) override { return fds_->Write(data, count); }
  int InputFd() const override { return fds_->In(); }
  int OutputFd() const override { return fds_->Out(); }
  bool HasModemLines() const override { return modem_lines_; }
  uint8_t ModemLines() override;
  void SetModemControl(uint8_t old_mcr, uint8_t new_mcr) override;
  uint8_t CurrentModemControl() override;
  void SetFormat(uint8_t lcr, unsigned rate) override;
  bool CurrentFormat(uint8_t& lcr, unsigned& rate) override;
  void Save() override;
  void Restore() override;

 private:
  void Adopt(int in_fd, int out_fd, FdOwnership ownership);
  int Fd() const { return fds_->In(); }

  std::unique_ptr<LinkFds> fds_;
  bool modem_lines_ = false;  // a real serial line answers TIOCMGET; a pty does not
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
