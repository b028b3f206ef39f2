// The caller's bytes turned into keys: Backspace, Enter and escape sequences of today's terminals.
#include "terminal/caller_keys.h"

#include "host/clock.h"

namespace {

constexpr uint8_t kNul = 0x00, kBackspace = 0x08, kLf = 0x0A, kCr = 0x0D, kEsc = 0x1B, kDel = 0x7F;
constexpr int kDayMs = 86400000;

bool Introducer(uint8_t byte) { return byte == '[' || byte == 'O'; }
// Parameter (0-9 : ; < = > ?) and intermediate (blank to /) bytes go on a sequence.
bool InsideSequence(uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }
bool FinalByte(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

}  // namespace

int DayMillis(Clock& clock) { return clock.SecondsSinceMidnight() * 1000 + clock.Millis(); }

void CallerKeys::Take(uint8_t byte, int now_ms) {
  Idle(now_ms);
  switch (state_) {
    case State::kAfterCr:
      state_ = State::kGround;
      if (byte == kLf || byte == kNul) return;
      break;
    case State::kEscape:
      if (Introducer(byte)) {
        state_ = State::kSequence;
        length_ = 0;
        since_ms_ = now_ms;
        return;
      }
      state_ = State::kGround;
      Put(static_cast<char>(kEsc));
      break;
    case State::kSequence:
      if (FinalByte(byte)) {
        state_ = State::kGround;
        return;
      }
      if (InsideSequence(byte) && ++length_ <= kLongestSequence) {
        since_ms_ = now_ms;
        return;
      }
      // A byte no sequence holds (a control, DEL, a high byte), or one too many: the sequence is
      // dropped and the byte is a key. A sequence that has run too long ends here too, so what
      // follows it is typed text again.
      state_ = State::kGround;
      if (InsideSequence(byte)) return;
      break;
    case State::kGround: break;
  }
  Ground(byte, now_ms);
}

void CallerKeys::Ground(uint8_t byte, int now_ms) {
  switch (byte) {
    case kCr:
      state_ = State::kAfterCr;
      Put(static_cast<char>(kCr));
      break;
    case kLf: Put(static_cast<char>(kCr)); break;
    case kDel: Put(static_cast<char>(kBackspace)); break;
    case kEsc:
      state_ = State::kEscape;
      since_ms_ = now_ms;
      break;
    default: Put(static_cast<char>(byte)); break;
  }
}

void CallerKeys::Idle(int now_ms) {
  if ((state_ != State::kEscape && state_ != State::kSequence) || !PauseOver(now_ms)) return;
  if (state_ == State::kEscape) Put(static_cast<char>(kEsc));
  state_ = State::kGround;
}

bool CallerKeys::PauseOver(int now_ms) const {
  const int elapsed = ((now_ms - since_ms_) % kDayMs + kDayMs) % kDayMs;
  // The clock read a little backwards (seconds and milliseconds read apart): no time has passed.
  if (elapsed > kDayMs / 2) return false;
  return elapsed >= kPauseMs;
}

int CallerKeys::MsToPauseEnd(int now_ms) const {
  if (state_ != State::kEscape && state_ != State::kSequence) return -1;
  const int elapsed = ((now_ms - since_ms_) % kDayMs + kDayMs) % kDayMs;
  if (elapsed > kDayMs / 2) return kPauseMs;
  return elapsed >= kPauseMs ? 0 : kPauseMs - elapsed;
}

void CallerKeys::Put(char key) {
  if (ready_ < 2) keys_[ready_++] = key;
}

std::string CallerKeys::Next() {
  if (ready_ == 0) return "";
  std::string key(1, keys_[0]);
  keys_[0] = keys_[1];
  --ready_;
  return key;
}
