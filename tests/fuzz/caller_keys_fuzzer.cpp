// The caller's bytes as keys (CallerKeys):
// - fed in pieces with no time passing, the keys are those of the whole input read at once by
//   the rules written out below over the whole text (CR and its LF or NUL partner, a lone LF,
//   DEL, ESC [ / ESC O sequences up to a final byte, cut at a byte none holds or past 32 bytes);
// - once the pause has passed after the last byte nothing is pending: a lone ESC at the end has
//   come out as the Esc key, an unfinished sequence is gone;
// - fed with time passing between pieces, no key is ever DEL or LF, every byte gives at most one
//   key (an ESC held back and the byte after it count as two bytes), and the wait the decoder
//   asks for is never longer than its pause.
//
// Input: a seed byte for the splits, then the caller's bytes; in the timed run each piece's
// length byte also gives the milliseconds before it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "terminal/caller_keys.h"

namespace {

constexpr uint8_t kEsc = 0x1B;

bool InSequence(uint8_t b) { return b >= 0x20 && b <= 0x3F; }
bool Final(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// The whole text by the rules, with nothing arriving later: what is still open at the end (an
// ESC, a sequence) is what the pause then settles.
std::string ByTheRules(const std::string& text, bool pause_after) {
  std::string keys;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    if (b == '\r') {
      keys += '\r';
      i += i + 1 < n && (text[i + 1] == '\n' || text[i + 1] == '\0') ? 2 : 1;
    } else if (b == '\n') {
      keys += '\r';
      ++i;
    } else if (b == 0x7F) {
      keys += '\b';
      ++i;
    } else if (b != kEsc) {
      keys += static_cast<char>(b);
      ++i;
    } else if (i + 1 == n) {
      if (pause_after) keys += static_cast<char>(kEsc);
      ++i;
    } else if (text[i + 1] != '[' && text[i + 1] != 'O') {
      keys += static_cast<char>(kEsc);
      ++i;
    } else {
      size_t j = i + 2;
      size_t inside = 0;
      while (j < n && InSequence(static_cast<uint8_t>(text[j])) && inside < CallerKeys::kLongestSequence) {
        ++j;
        ++inside;
      }
      if (j == n) break;  // unfinished: the pause drops it
      const uint8_t end = static_cast<uint8_t>(text[j]);
      // A final byte ends it, one byte too many is dropped with it; any other byte is a key.
      i = Final(end) || InSequence(end) ? j + 1 : j;
    }
  }
  return keys;
}

std::string Drain(CallerKeys& keys) {
  std::string out;
  while (keys.HasKey()) out += keys.Next();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const uint8_t seed = input.Byte();
  const std::string text = input.Rest();

  // In pieces, no time passing.
  {
    CallerKeys keys;
    std::string got;
    const int now = 1000;
    size_t piece = 1 + seed % 7;
    for (size_t at = 0; at < text.size(); at += piece, piece = 1 + (piece * 5 + seed) % 11) {
      for (size_t k = at; k < text.size() && k < at + piece; ++k) {
        keys.Take(static_cast<uint8_t>(text[k]), now);
        got += Drain(keys);
      }
      keys.Idle(now);
      got += Drain(keys);
    }
    FUZZ_CHECK_EQ(got, ByTheRules(text, false));
    FUZZ_CHECK(keys.MsToPauseEnd(now) >= -1 && keys.MsToPauseEnd(now) <= CallerKeys::kPauseMs);
    keys.Idle(now + CallerKeys::kPauseMs);
    got += Drain(keys);
    FUZZ_CHECK_EQ(got, ByTheRules(text, true));
    FUZZ_CHECK_EQ(keys.MsToPauseEnd(now + CallerKeys::kPauseMs), -1);
  }

  // With time passing, across midnight too: only the invariants.
  {
    fuzz::Input timed(data, size);
    timed.Byte();
    CallerKeys keys;
    int now = 86400000 - 2000 + seed * 7;
    size_t taken = 0, made = 0;
    while (!timed.Empty()) {
      const uint8_t gap = timed.Byte();
      now = (now + gap * 3) % 86400000;
      keys.Idle(now);
      made += Drain(keys).size();
      for (char byte : timed.Bytes(1 + gap % 5)) {
        keys.Take(static_cast<uint8_t>(byte), now);
        ++taken;
        const std::string got = Drain(keys);
        made += got.size();
        FUZZ_CHECK(got.find('\x7F') == std::string::npos && got.find('\n') == std::string::npos);
      }
      const int wait = keys.MsToPauseEnd(now);
      FUZZ_CHECK(wait >= -1 && wait <= CallerKeys::kPauseMs);
    }
    FUZZ_CHECK(made <= taken);
  }
  return 0;
}
