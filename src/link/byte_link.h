#pragma once
#include <cstdint>

// A two-way byte stream to the caller, the transport under the 8250 register model (Uart8250):
// a tty, a socket, standard I/O or a pipe pair, or a layer (telnet, UTF-8) over one of those.
// Nothing here blocks: the service thread polls the descriptors and calls again.
class ByteLink {
 public:
  static constexpr int kHungUp = -1;
  virtual ~ByteLink() = default;

  // Up to max received bytes: how many, 0 when none are waiting now, or kHungUp once the other
  // side is gone (end of file, a reset, EIO). After 0 the model waits for InputFd to turn ready.
  virtual int Read(uint8_t* out, int max) = 0;
  // Offers count bytes (count 0: only push what the link holds); returns how many it took, 0
  // when it has no room now, or kHungUp (a broken pipe, a reset).
  virtual int Write(const uint8_t* data, int count) = 0;
  // What the service thread polls: input and hang-up on one, room to write on the other.
  virtual int InputFd() const = 0;
  virtual int OutputFd() const { return InputFd(); }
  // True while the link holds bytes it took but could not pass on yet (a layer's encoded output):
  // the model then keeps asking for room and pushes them with Write(nullptr, 0).
  virtual bool HoldsOutput() const { return false; }

  // A serial line's modem lines: only a tty whose driver answers TIOCMGET has them. Without them
  // the line counts as connected (DCD, DSR, CTS on) until it hangs up.
  virtual bool HasModemLines() const { return false; }
  virtual uint8_t ModemLines() { return 0; }  // CTS, DSR, RI, DCD as the modem status bits
  virtual void SetModemControl(uint8_t /*old_mcr*/, uint8_t /*new_mcr*/) {}
  virtual uint8_t CurrentModemControl() { return 0; }  // DTR and RTS as the modem control bits
  // The character format (a line control value) and rate a tty runs at; nothing on other links.
  virtual void SetFormat(uint8_t /*lcr*/, unsigned /*rate*/) {}
  // The format and rate the device has now, for the registers' first values; false: none.
  virtual bool CurrentFormat(uint8_t& /*lcr*/, unsigned& /*rate*/) { return false; }

  // Save: remember what the door will change on the device (termios, modem lines, file status
  // flags). Restore: put it all back, as the BBS left it.
  virtual void Save() {}
  virtual void Restore() {}
};
