/*
 * Drives a serial line through a tty descriptor, translating between 8250 register bits and the
 * kernel's termios2 settings and modem line bits. A link either opens a device by path or takes
 * descriptors already open; both ways end in Adopt, and when the descriptor is no tty, fds_ stays
 * null. Save has to run before SetFormat, because Restore puts back whatever Save last read.
 */
#include "link/tty_link.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "host/file_identity.h"
#include "link/link_restore.h"
#include "link/uart.h"

namespace {

using namespace uart_bit;

uint8_t LinesFromModemBits(int bits) {
  return static_cast<uint8_t>(((bits & TIOCM_CTS) ? kMsrCts : 0) | ((bits & TIOCM_DSR) ? kMsrDsr : 0) |
                              ((bits & TIOCM_RI) ? kMsrRi : 0) | ((bits & TIOCM_CD) ? kMsrDcd : 0));
}

// The inverse of FormatFlags: 7 data bits with even parity give 2 | 0x18 = 0x1A.
uint8_t LineControlFromTermios(const termios2& t) {
  uint8_t lcr = 0;
  switch (t.c_cflag & CSIZE) {
    case CS5: lcr = 0; break;
    case CS6: lcr = 1; break;
    case CS7: lcr = 2; break;
    default: lcr = 3; break;
  }
  if (t.c_cflag & CSTOPB) lcr |= 0x04;
  if (t.c_cflag & PARENB) {
    const bool odd = (t.c_cflag & PARODD) != 0;
    if (t.c_cflag & CMSPAR) {
      lcr |= odd ? 0x28 : 0x38;  // mark : space
    } else {
      lcr |= odd ? 0x08 : 0x18;
    }
  }
  return lcr;
}

tcflag_t FormatFlags(uint8_t lcr) {
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  tcflag_t flags = kSizes[lcr & 0x03];
  if (lcr & 0x04) flags |= CSTOPB;
  if (lcr & 0x08) {
    flags |= PARENB;
    // An lcr of 0x2B gives kind 2, so PARODD and CMSPAR are both set, which is mark parity.
    const int kind = (lcr >> 4) & 0x03;  // 0 odd, 1 even, 2 mark, 3 space
    if (kind == 0 || kind == 2) flags |= PARODD;
    if (kind >= 2) flags |= CMSPAR;
  }
  return flags;
}

// With IXON and IXOFF off, the XON and XOFF bytes pass as plain data.
void MakeRaw(termios2& t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                      IXOFF | IXANY);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

}  // namespace

struct TtyLink::Saved {
  termios2 settings{};
  int modem_bits = 0;
  bool valid = false;
  int entry = -1;  // emergency-restore place
};

TtyLink::TtyLink(const std::string& device) : saved_(std::make_unique<Saved>()) {
  // O_NOCTTY keeps the line from becoming the controlling terminal; O_NONBLOCK also keeps open
  // from waiting for carrier.
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (!IsTtyFd(fd)) {
    close(fd);
    return;
  }
  Adopt(fd, fd, FdOwnership::kOpened);
}

TtyLink::TtyLink(int in_fd, int out_fd, FdOwnership ownership) : saved_(std::make_unique<Saved>()) {
  if (IsTtyFd(in_fd)) Adopt(in_fd, out_fd, ownership);
}

void TtyLink::Adopt(int in_fd, int out_fd, FdOwnership ownership) {
  fds_ = std::make_unique<LinkFds>(in_fd, out_fd, ownership);
  int bits = 0;
  // A terminal without modem lines, such as a pseudo-terminal, fails this request, and modem
  // control then does nothing.
  modem_lines_ = ioctl(in_fd, TIOCMGET, &bits) == 0;
}

TtyLink::~TtyLink() {
  if (!fds_) return;
  link_restore::Release(saved_->entry);
  termios2 t{};
  // Restore may have brought HUPCL back with the saved settings. The members outlive this body, so
  // fds_ can still be used here.
  if (ioctl(Fd(), TCGETS2, &t) == 0 && (t.c_cflag & HUPCL)) {
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);  // the last close must not hang up the BBS's call
    ioctl(Fd(), TCSETS2, &t);
  }
}

uint8_t TtyLink::ModemLines() {
  int bits = 0;
  return ioctl(Fd(), TIOCMGET, &bits) == 0 ? LinesFromModemBits(bits) : 0;
}

// Only lines that differ between the two values are touched: DTR alone to RTS alone raises RTS and
// drops DTR.
void TtyLink::SetModemControl(uint8_t old_mcr, uint8_t new_mcr) {
  if (!modem_lines_) return;
  int raise = 0, drop = 0;
  for (auto [bit, line] : {std::pair{kMcrDtr, TIOCM_DTR}, std::pair{kMcrRts, TIOCM_RTS}}) {
    if ((new_mcr & bit) && !(old_mcr & bit)) raise |= line;
    if (!(new_mcr & bit) && (old_mcr & bit)) drop |= line;
  }
  if (raise) ioctl(Fd(), TIOCMBIS, &raise);
  if (drop) ioctl(Fd(), TIOCMBIC, &drop);
}

uint8_t TtyLink::CurrentModemControl() {
  int bits = 0;
  if (!modem_lines_ || ioctl(Fd(), TIOCMGET, &bits) != 0) return 0;
  return static_cast<uint8_t>(((bits & TIOCM_DTR) ? kMcrDtr : 0) | ((bits & TIOCM_RTS) ? kMcrRts : 0));
}

void TtyLink::SetFormat(uint8_t lcr, unsigned rate) {
  termios2 t{};
  if (ioctl(Fd(), TCGETS2, &t) != 0) return;
  MakeRaw(t);
  // FormatFlags only supplies bits to set, so the old format must be cleared first.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS | HUPCL);
  t.c_cflag |= CREAD | CLOCAL | FormatFlags(lcr);
  // A rate of 0 keeps the present speed. BOTHER makes the kernel take the number itself from
  // c_ispeed and c_ospeed, so the rate needs no matching B constant.
  if (rate != 0) {
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = t.c_ospeed = rate;
  }
  ioctl(Fd(), TCSETS2, &t);
}

bool TtyLink::CurrentFormat(uint8_t& lcr, unsigned& rate) {
  termios2 t{};
  if (ioctl(Fd(), TCGETS2, &t) != 0) return false;
  lcr = LineControlFromTermios(t);
  rate = t.c_ospeed;
  return true;
}

void TtyLink::Save() {
  if (ioctl(Fd(), TCGETS2, &saved_->settings) != 0) return;
  saved_->valid = true;
  if (modem_lines_) ioctl(Fd(), TIOCMGET, &saved_->modem_bits);
  // A repeated Save keeps its place and only refreshes the settings stored there.
  if (saved_->entry < 0) saved_->entry = link_restore::Claim(Fd());
  link_restore::SetTermios(saved_->entry, saved_->settings);
}

void TtyLink::Restore() {
  fds_->RestoreFlags();
  if (!saved_->valid) return;
  ioctl(Fd(), TCSETS2, &saved_->settings);
  if (modem_lines_) {
    const uint8_t was = static_cast<uint8_t>(((saved_->modem_bits & TIOCM_DTR) ? kMcrDtr : 0) |
                                             ((saved_->modem_bits & TIOCM_RTS) ? kMcrRts : 0));
    // The lines are compared as they stand now, so one already in its saved state is not moved.
    SetModemControl(CurrentModemControl(), was);
  }
}
