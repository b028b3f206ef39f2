// The caller's bytes as keys (CallerKeys):
// - fed in pieces with no time passing, the keys are those of the whole input read at once by
//   the rules read over the whole text (caller_key_rules.h: CR and its LF or NUL partner, a lone
//   LF, DEL, ESC [ / ESC O sequences up to a final byte, cut at a byte none holds or past 32 bytes);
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

#include "caller_key_rules.h"
#include "fuzz_support.h"
#include "terminal/caller_keys.h"

namespace {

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
    FUZZ_CHECK_EQ(got, fuzz::CallerKeysByTheRules(text, false));
    FUZZ_CHECK(keys.MsToPauseEnd(now) >= -1 && keys.MsToPauseEnd(now) <= CallerKeys::kPauseMs);
    keys.Idle(now + CallerKeys::kPauseMs);
    got += Drain(keys);
    FUZZ_CHECK_EQ(got, fuzz::CallerKeysByTheRules(text, true));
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
