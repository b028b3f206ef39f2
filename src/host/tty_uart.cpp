/*
 * Turns the register accesses of an 8250 driver into calls on a non-blocking tty descriptor, and
 * finds the tty behind a port. Work goes in passes: the first status read of a pass may ask the
 * kernel for bytes or modem lines, later ones answer from memory, and Flush() sends the write
 * buffer and opens the next pass. When the kernel has no bytes or no room, reading or writing
 * stops until a poll reports a change. A hang-up is final for the object. Restore() needs an
 * earlier Save(), which also fills a global table for the fatal-signal path.
 */
#include "host/tty_uart.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

constexpr uint8_t kDlab = 0x80;
constexpr uint8_t kCts = 0x10, kDsr = 0x20, kRi = 0x40, kDcd = 0x80;
constexpr uint8_t kPtyLines = kDcd | kDsr | kCts;  // a connected pty: the other side is there
constexpr int kUartClock = 115200;                 // divisor 1
constexpr int kDrainMs = 1000;                     // longest wait for held bytes at close

// Settings to put back if the program dies on a signal; filled at Save, cleared at close.
struct EmergencyEntry {
  // -1 marks a free entry.
  std::atomic<int> fd{-1};
  std::atomic<bool> ready{false};
  termios2 settings{};
};
constexpr int kEmergencyEntries = 16;
EmergencyEntry g_emergency[kEmergencyEntries];

// The compare-exchange lets two threads never claim the same entry. free_fd starts afresh in each
// round because a failed exchange overwrites it. With all entries taken the result is -1, and that
// device gets no emergency restore.
int ClaimEmergencyEntry(int fd) {
  for (int i = 0; i < kEmergencyEntries; ++i) {
    int free_fd = -1;
    if (g_emergency[i].fd.compare_exchange_strong(free_fd, fd)) return i;
  }
  return -1;
}

uint8_t LinesFromModemBits(int bits) {
  return static_cast<uint8_t>(((bits & TIOCM_CTS) ? kCts : 0) | ((bits & TIOCM_DSR) ? kDsr : 0) |
                              ((bits & TIOCM_RI) ? kRi : 0) | ((bits & TIOCM_CD) ? kDcd : 0));
}

// The reverse of FormatFlags. 7 data bits, even parity, one stop bit: CS7 gives 2, PARENB without
// PARODD adds 0x18, so the result is 0x1A.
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
    bool odd = (t.c_cflag & PARODD) != 0;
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
    // For 0x1A the size index is 2 (CS7) and the kind is 1, so PARENB stands alone: even parity.
    int kind = (lcr >> 4) & 0x03;  // 0 odd, 1 even, 2 mark, 3 space
    if (kind == 0 || kind == 2) flags |= PARODD;
    if (kind >= 2) flags |= CMSPAR;
  }
  return flags;
}

void MakeRaw(termios2& t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // With VMIN at 0 an idle line would make read() return 0, which Refill() takes for a hang-up. At
  // 1 a non-blocking read fails with EAGAIN instead.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

// The rate a divisor stands for: the usual rate that gives exactly this divisor (2000 bps, not
// the 2021 that 115200 / 57 would give), else the clock divided by it.
unsigned RateForDivisor(unsigned divisor) {
  static constexpr unsigned kRates[] = {50,   75,   110,  134,   150,   300,   600,   1200,  1800,
                                        2000, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};
  for (unsigned rate : kRates) {
    if (kUartClock / rate == divisor) return rate;
  }
  // Divisor 5 matches no usual rate and gives 23040. The divisor must not be 0; ApplyFormat()
  // checks that first.
  return kUartClock / divisor;
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

struct TtyUart::Saved {
  termios2 settings{};
  int modem_bits = 0;
  bool valid = false;
};

TtyUart::TtyUart(const std::string& device) : saved_(std::make_unique<Saved>()) {
  // O_NOCTTY keeps the line from becoming the controlling terminal; O_NONBLOCK keeps the open from
  // waiting for carrier and a later read() or write() from stalling the pass.
  fd_ = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return;
  termios2 t{};
  if (ioctl(fd_, TCGETS2, &t) != 0) {
    close(fd_);
    fd_ = -1;
    return;
  }
  int bits = 0;
  modem_lines_ = ioctl(fd_, TIOCMGET, &bits) == 0;
  lcr_ = LineControlFromTermios(t);
  unsigned speed = t.c_ospeed;
  // 9600 bps gives 12; 50 bps gives 2304, so dlm_ is 9 and dll_ 0. Rates above the clock count as
  // divisor 1. Speed 0 gives 0, which ApplyFormat() takes as "leave the rate alone".
  unsigned divisor = speed == 0 ? 0 : speed >= kUartClock ? 1 : kUartClock / speed;
  dll_ = static_cast<uint8_t>(divisor & 0xFF);
  dlm_ = static_cast<uint8_t>(divisor >> 8);
  if (modem_lines_) mcr_ = static_cast<uint8_t>(((bits & TIOCM_DTR) ? 1 : 0) | ((bits & TIOCM_RTS) ? 2 : 0));
  // Both start equal, so the first ModemStatus() reports only changes made since the open.
  lines_ = last_lines_ = modem_lines_ ? LinesFromModemBits(bits) : kPtyLines;
}

TtyUart::~TtyUart() {
  if (fd_ < 0) return;
  if (slot_ >= 0) {
    // ready goes down before the entry is freed, or a new owner could claim it with ready still
    // set over the old settings. Both come before close(), after which the descriptor number may
    // belong to something else.
    g_emergency[slot_].ready = false;
    g_emergency[slot_].fd = -1;
  }
  Drain(kDrainMs);
  termios2 t{};
  if (ioctl(fd_, TCGETS2, &t) == 0 && (t.c_cflag & HUPCL)) {
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);  // the last close must not hang up the BBS's call
    ioctl(fd_, TCSETS2, &t);
  }
  close(fd_);
}

uint8_t TtyUart::Read(int reg) {
  bool dlab = (lcr_ & kDlab) != 0;
  switch (reg) {
    case 0:
      if (dlab) return dll_;
      // The data register does not ask the kernel for more: LineStatus() or ReadBurst() does the
      // refill. An empty read-ahead reads as 0.
      return in_pos_ < in_len_ ? in_[in_pos_++] : 0;
    case 1: return dlab ? dlm_ : ier_;
    case 2: return InterruptId();
    case 3: return lcr_;
    case 4: return mcr_;
    case 5: return LineStatus();
    case 6: return ModemStatus();
    default: return scratch_;
  }
}

void TtyUart::Write(int reg, uint8_t value) {
  bool dlab = (lcr_ & kDlab) != 0;
  switch (reg) {
    case 0:
      if (dlab) {
        dll_ = value;
      } else if (hung_up_) {
        // A byte written to a full buffer is dropped, so the sender has to see 0x20 in the line
        // status first.
        thre_pending_ = true;  // nobody is listening: the byte goes nowhere
      } else if (out_len_ < OutCap()) {
        out_[out_len_++] = value;
        thre_pending_ = out_len_ < OutCap();
      }
      break;
    case 1:
      if (dlab) {
        dlm_ = value;
      } else {
        // Switching this interrupt on while there is room raises it at once, as on an 8250;
        // otherwise a sender waiting for its first interrupt would never start.
        if ((value & 0x02) && !(ier_ & 0x02) && out_len_ < OutCap()) thre_pending_ = true;
        ier_ = value & 0x0F;
      }
      break;
    case 3:
      lcr_ = value;
      // The divisor halves arrive one at a time, so nothing reaches the tty until DLAB is cleared;
      // then rate and format go out in one call.
      if (!(value & kDlab)) ApplyFormat();
      break;
    case 4:
      // Must run before mcr_ is overwritten, since only bits that differ move a line.
      SetModemLines(mcr_, value);
      mcr_ = value & 0x1F;
      break;
    case 7: scratch_ = value; break;
    default: break;
  }
}

int TtyUart::WriteBurst(const uint8_t* data, int count) {
  if (hung_up_) {
    thre_pending_ = true;
    return count;  // nobody is listening: the bytes go nowhere
  }
  // With 8000 bytes held and room for 8192, a burst of 500 is cut to 192. The room can be negative
  // when gathering ended with more than kBufferSize bytes held, hence the floor of 0.
  int n = std::max(0, std::min(count, OutCap() - out_len_));
  std::memcpy(out_ + out_len_, data, static_cast<size_t>(n));
  out_len_ += n;
  thre_pending_ = out_len_ < OutCap();
  return n;
}

int TtyUart::ReadBurst(uint8_t* out, int max) {
  if (in_pos_ == in_len_ && !read_tried_) Refill();
  int n = std::min(max, in_len_ - in_pos_);
  std::memcpy(out, in_ + in_pos_, static_cast<size_t>(n));
  in_pos_ += n;
  return n;
}

void TtyUart::Refill() {
  read_tried_ = true;
  // read() fills in_ from its start, so it must wait until the old bytes are used up.
  if (hung_up_ || in_pos_ < in_len_ || !may_read_) return;
  ssize_t n = read(fd_, in_, kBufferSize);
  if (n > 0) {
    in_pos_ = 0;
    in_len_ = static_cast<int>(n);
  } else if (n == 0 || !WouldBlock(errno)) {
    NoteHangUp();  // end of file or EIO: the other side of the line is gone
  } else {
    may_read_ = false;
  }
}

// 0x20 means room in the write buffer, 0x40 that the kernel has taken everything, not that it has
// left the wire. After a hang-up both stay on, so a sender polling them does not wait for ever.
uint8_t TtyUart::LineStatus() {
  if (in_pos_ == in_len_ && !read_tried_) Refill();
  uint8_t status = 0;
  if (in_pos_ < in_len_) status |= 0x01;
  if (hung_up_ || out_len_ < OutCap()) status |= 0x20;
  if (hung_up_ || out_pos_ == out_len_) status |= 0x40;
  return status;
}

uint8_t TtyUart::ModemStatus() {
  if (!lines_read_) {
    lines_read_ = true;
    if (modem_lines_) {
      int bits = 0;
      if (ioctl(fd_, TIOCMGET, &bits) == 0) lines_ = LinesFromModemBits(bits);
    } else {
      // A pty tells of a hang-up only through read() or poll(): look before answering.
      if (!read_tried_) Refill();
      CheckHangUpWhileFull();
      lines_ = hung_up_ ? 0 : kPtyLines;
    }
    // When a pty hangs up, lines go from 0xB0 to 0: the deltas are 0x0B, and so is the status. The
    // next read gives 0, because reading clears the deltas. Ring counts only when it ends.
    uint8_t changed = static_cast<uint8_t>(lines_ ^ last_lines_);
    if (changed & kCts) deltas_ |= 0x01;
    if (changed & kDsr) deltas_ |= 0x02;
    if ((changed & kRi) && !(lines_ & kRi)) deltas_ |= 0x04;
    if (changed & kDcd) deltas_ |= 0x08;
    last_lines_ = lines_;
  }
  uint8_t status = static_cast<uint8_t>(lines_ | deltas_);
  deltas_ = 0;
  return status;
}

// While unread bytes fill the read-ahead no read() is made, so a hang-up would go unseen.
void TtyUart::CheckHangUpWhileFull() {
  if (hung_up_ || in_pos_ == in_len_) return;
  // No events are asked for, since poll() reports POLLHUP and POLLERR regardless; timeout 0 makes
  // it return at once.
  pollfd p{fd_, 0, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR))) NoteHangUp();
}

// The tests run in the 8250's order of priority: received data, transmitter, modem status. Reading
// the transmitter cause clears it; 0x01 means nothing is pending.
uint8_t TtyUart::InterruptId() {
  if ((ier_ & 0x01) && in_pos_ < in_len_) return 0x04;
  if ((ier_ & 0x02) && thre_pending_) {
    thre_pending_ = false;
    return 0x02;
  }
  if ((ier_ & 0x08) && deltas_) return 0x00;
  return 0x01;
}

void TtyUart::Flush() {
  // Reset ahead of the early returns, so a pass with nothing to send still lets the next one read.
  read_tried_ = false;
  lines_read_ = false;
  if (out_pos_ == out_len_ || hung_up_ || !may_write_) return;
  if (gather_ && out_len_ < kGatherSize) return;  // more follows: one larger write later
  ssize_t n = write(fd_, out_ + out_pos_, static_cast<size_t>(out_len_ - out_pos_));
  if (n < 0 && !WouldBlock(errno)) {
    NoteHangUp();
    return;
  }
  // After a short write only out_pos_ moves. If the kernel takes 4096 of 8192 bytes, the buffer
  // still counts as full until the rest has gone.
  out_pos_ += n > 0 ? static_cast<int>(n) : 0;
  if (out_pos_ == out_len_) {
    out_pos_ = out_len_ = 0;  // all out: the whole buffer is free again
    thre_pending_ = true;
  } else {
    may_write_ = false;
    gather_ = false;  // the device is full: what is left waits for room, not for more bytes
  }
}

// Bytes the driver already counts as sent go out before the settings change or the descriptor
// closes (the goodbye text), waiting a little for a slow line but never for ever.
void TtyUart::Drain(int timeout_ms) {
  // Otherwise Flush() would hold back a small batch and the loop would spin until the deadline.
  gather_ = false;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (out_pos_ < out_len_ && !hung_up_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLOUT, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return;
    may_write_ = true;
    Flush();
  }
}

// Unsent bytes are dropped, but those already in the read-ahead can still be read. PollFd() gives
// -1 from here on.
void TtyUart::NoteHangUp() {
  hung_up_ = true;
  out_pos_ = out_len_ = 0;
}

void TtyUart::ApplyFormat() {
  termios2 t{};
  if (ioctl(fd_, TCGETS2, &t) != 0) return;
  MakeRaw(t);
  // CRTSCTS goes off so that RTS follows the modem control register; CLOCAL below keeps a carrier
  // loss from hanging up the tty.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS | HUPCL);
  t.c_cflag |= CREAD | CLOCAL | FormatFlags(lcr_);
  if (unsigned divisor = static_cast<unsigned>(dlm_ << 8 | dll_)) {
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = t.c_ospeed = RateForDivisor(divisor);
  }
  ioctl(fd_, TCSETS2, &t);
}

void TtyUart::SetModemLines(uint8_t old_mcr, uint8_t new_mcr) {
  if (!modem_lines_) return;
  int raise = 0, drop = 0;
  for (auto [bit, line] : {std::pair{0x01, TIOCM_DTR}, std::pair{0x02, TIOCM_RTS}}) {
    // From 0x03 to 0x01 only RTS is dropped; DTR is not touched.
    if ((new_mcr & bit) && !(old_mcr & bit)) raise |= line;
    if (!(new_mcr & bit) && (old_mcr & bit)) drop |= line;
  }
  if (raise) ioctl(fd_, TIOCMBIS, &raise);
  if (drop) ioctl(fd_, TIOCMBIC, &drop);
}

void TtyUart::Save() {
  if (ioctl(fd_, TCGETS2, &saved_->settings) != 0) return;
  saved_->valid = true;
  if (modem_lines_) ioctl(fd_, TIOCMGET, &saved_->modem_bits);
  if (slot_ < 0) slot_ = ClaimEmergencyEntry(fd_);
  if (slot_ >= 0) {
    // A signal landing in the middle of the copy finds ready false and skips the half-written
    // settings.
    g_emergency[slot_].ready = false;
    g_emergency[slot_].settings = saved_->settings;
    g_emergency[slot_].ready = true;
  }
}

void TtyUart::Restore() {
  if (!saved_->valid) return;
  // Held bytes must leave at the rate and format they were written for.
  Drain(kDrainMs);
  ioctl(fd_, TCSETS2, &saved_->settings);
  if (modem_lines_) {
    uint8_t was = static_cast<uint8_t>(((saved_->modem_bits & TIOCM_DTR) ? 1 : 0) |
                                       ((saved_->modem_bits & TIOCM_RTS) ? 2 : 0));
    SetModemLines(mcr_, was);
    mcr_ = static_cast<uint8_t>((mcr_ & ~0x03) | was);
  }
  lcr_ = LineControlFromTermios(saved_->settings);
}

void TtyUartEmergencyRestore() {
  for (EmergencyEntry& entry : g_emergency) {
    int fd = entry.fd.load();
    if (fd < 0 || !entry.ready.load()) continue;
    termios2 t = entry.settings;
    // The dying process closes the descriptor, and with HUPCL set that would drop DTR.
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    ioctl(fd, TCSETS2, &t);
  }
}

TtyUartBus::TtyUartBus(Lookup lookup, std::string sysfs, std::string dev)
    : lookup_(std::move(lookup)), sysfs_(std::move(sysfs)), dev_(std::move(dev)) {
  if (!lookup_) {
    lookup_ = [](const std::string& name) -> std::optional<std::string> {
      const char* value = std::getenv(name.c_str());
      if (!value) return std::nullopt;
      return std::string(value);
    };
  }
}

namespace {

// The first line of a small sysfs file, or "".
std::string FirstLine(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

std::string TtyUartBus::DevicePath(int port, uint16_t address) const {
  if (auto named = lookup_("DOOR_COM" + std::to_string(port)); named && !named->empty()) return *named;
  // With an error code, a sysfs directory that cannot be opened gives an empty loop instead of an
  // exception.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(sysfs_, ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("ttyS", 0) != 0) continue;
    if (FirstLine(entry.path() / "type") == "0") continue;  // no UART behind this device
    std::string io_port = FirstLine(entry.path() / "port");
    if (io_port.empty()) continue;
    char* end = nullptr;
    unsigned long value = std::strtoul(io_port.c_str(), &end, 16);
    // strtoul accepts the 0x prefix in base 16. The end check rejects text without digits, which
    // would otherwise pass for address 0.
    if (end != io_port.c_str() && value == address) return dev_ + "/" + name;
  }
  return "";
}

Uart* TtyUartBus::Find(int port, uint16_t address) {
  std::string path = DevicePath(port, address);
  if (path.empty()) return nullptr;
  // Keyed by path, so two ports that lead to one device share its TtyUart. An object that failed
  // to open is replaced at the next call; a valid one stays, which keeps pointers handed out
  // earlier good.
  auto& uart = open_[path];
  if (!uart || !uart->Valid()) uart = std::make_unique<TtyUart>(path);
  return uart->Valid() ? uart.get() : nullptr;
}
