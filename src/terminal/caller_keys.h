#pragma once
#include <cstdint>
#include <string>

// The caller's bytes as keys. Terminals of today differ from the ones the door was made for:
//   DEL (127)                 -> Backspace (8)
//   CR, CR LF, CR NUL, LF     -> one Enter (13); the CR's partner may come in a later read
//   ESC [ ... final, ESC O .. -> nothing: a cursor or function key is ignored at every prompt
//   ESC, then a pause         -> ESC (27), as it was
//   ESC followed by any other -> ESC, then that byte as a key of its own
// A sequence broken by a byte that cannot stand in it ends there, and that byte is a key as usual;
// one that runs past kLongestSequence bytes or pauses for kPauseMs is dropped, so a caller who
// sends ESC [ and then stops loses nothing typed after the pause. No I/O, no clock of its own:
// times are milliseconds since midnight, as the door's clock gives them.
class CallerKeys {
 public:
  static constexpr int kPauseMs = 250;
  static constexpr int kLongestSequence = 32;  // bytes after ESC [ or ESC O

  // One byte from the caller, received at now_ms. Take the keys it made (Next) before the next.
  void Take(uint8_t byte, int now_ms);
  // Nothing more has come: a sequence that has paused long enough is over by now_ms.
  void Idle(int now_ms);
  // The next key decoded (one byte), or "" when none is ready.
  std::string Next();
  bool HasKey() const { return ready_ != 0; }
  // Milliseconds until Idle would change something (a pending ESC or a sequence cut short),
  // or -1 when nothing waits on the clock.
  int MsToPauseEnd(int now_ms) const;

 private:
  enum class State : uint8_t {
    kGround,
    kAfterCr,   // a CR was the last byte: an LF or NUL next belongs to it
    kEscape,    // ESC: a sequence, or the Esc key alone
    kSequence,  // inside ESC [ or ESC O, up to the final byte
  };
  void Ground(uint8_t byte, int now_ms);
  void Put(char key);
  bool PauseOver(int now_ms) const;

  State state_ = State::kGround;
  int since_ms_ = 0;  // when the pending ESC or sequence last grew
  int length_ = 0;    // bytes of the sequence after its introducer
  // At most two keys wait: an ESC that a byte showed to be alone, and that byte.
  char keys_[2] = {};
  uint8_t ready_ = 0;
};

// Milliseconds since midnight from the door's clock, 0..86399999.
class Clock;
int DayMillis(Clock& clock);
