#pragma once
// The caller's keys by the rules, read over the whole text at once (the fuzz targets' oracle for
// CallerKeys, which reads byte by byte): CR and its LF or NUL partner, a lone LF, DEL, and
// ESC [ / ESC O sequences up to a final byte, cut at a byte none holds or past their longest.
#include <cstddef>
#include <cstdint>
#include <string>

#include "terminal/caller_keys.h"

namespace fuzz {
namespace caller_keys_rules {

constexpr uint8_t kEsc = 0x1B;

inline bool InSequence(uint8_t b) { return b >= 0x20 && b <= 0x3F; }
inline bool Final(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

}  // namespace caller_keys_rules

// The whole text by the rules, with nothing arriving later: what is still open at the end (an
// ESC, a sequence) is what the pause then settles, when pause_after says it has passed.
inline std::string CallerKeysByTheRules(const std::string& text, bool pause_after) {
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
    } else if (b != caller_keys_rules::kEsc) {
      keys += static_cast<char>(b);
      ++i;
    } else if (i + 1 == n) {
      if (pause_after) keys += static_cast<char>(caller_keys_rules::kEsc);
      ++i;
    } else if (text[i + 1] != '[' && text[i + 1] != 'O') {
      keys += static_cast<char>(caller_keys_rules::kEsc);
      ++i;
    } else {
      size_t j = i + 2;
      size_t inside = 0;
      while (j < n && caller_keys_rules::InSequence(static_cast<uint8_t>(text[j])) &&
             inside < CallerKeys::kLongestSequence) {
        ++j;
        ++inside;
      }
      if (j == n) break;  // unfinished: the pause drops it
      const uint8_t end = static_cast<uint8_t>(text[j]);
      // A final byte ends it, one byte too many is dropped with it; any other byte is a key.
      i = caller_keys_rules::Final(end) || caller_keys_rules::InSequence(end) ? j + 1 : j;
    }
  }
  return keys;
}

}  // namespace fuzz
