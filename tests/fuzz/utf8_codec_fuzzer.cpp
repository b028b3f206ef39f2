// The UTF8 option's codec: the door's code page 437 goes out as well-formed UTF-8 that comes back
// as the same bytes; the caller's bytes, split anywhere across calls, come in as a strict
// decoder makes them (ASCII as it is, a complete sequence as its code page 437 byte from 80h up
// or nothing, a broken one dropped with the byte that broke it read afresh).
//
// Input: the split points' seed byte, then bytes used both as code page 437 text and as UTF-8.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "fuzz_support.h"
#include "host/cp437.h"
#include "link/utf8_codec.h"

namespace {

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// The sequence a lead byte starts: its continuation count and the range the first continuation
// must lie in (no overlong forms, no surrogates, nothing past U+10FFFF); count 0 for no lead.
struct Lead {
  int count = 0;
  uint8_t low = 0x80, high = 0xBF;
  char32_t bits = 0;
};

Lead LeadOf(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF, static_cast<char32_t>(b & 0x1F)};
  if (b == 0xE0) return {2, 0xA0, 0xBF, 0};
  if (b == 0xED) return {2, 0x80, 0x9F, 0xD};
  if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF, static_cast<char32_t>(b & 0x0F)};
  if (b == 0xF0) return {3, 0x90, 0xBF, 0};
  if (b == 0xF4) return {3, 0x80, 0x8F, 4};
  if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF, static_cast<char32_t>(b & 0x07)};
  return {};
}

// The code page 437 byte from 80h up that shows the character, or -1: the table read once, from
// the forward mapping, the first byte wins where two show alike.
int HighCp437(char32_t character) {
  static const std::map<char32_t, int> bytes = [] {
    std::map<char32_t, int> table;
    for (int code = 0x80; code <= 0xFF; ++code)
      table.emplace(Cp437ToUnicode(static_cast<uint8_t>(code)), code);
    return table;
  }();
  const auto found = bytes.find(character);
  return found == bytes.end() ? -1 : found->second;
}

std::string StrictlyDecoded(const std::string& utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    const uint8_t b = static_cast<uint8_t>(utf8[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const Lead lead = LeadOf(b);
    size_t j = i + 1;
    if (lead.count == 0) {
      i = j;
      continue;
    }
    char32_t code = lead.bits;
    int have = 0;
    for (; have < lead.count && j < utf8.size(); ++have, ++j) {
      const uint8_t c = static_cast<uint8_t>(utf8[j]);
      const uint8_t low = have == 0 ? lead.low : 0x80, high = have == 0 ? lead.high : 0xBF;
      if (c < low || c > high) break;
      code = code << 6 | (c & 0x3F);
    }
    if (have == lead.count) {
      const int cp437 = HighCp437(code);
      if (cp437 >= 0) out.push_back(static_cast<char>(cp437));
    }
    i = j;  // past the sequence, or at the byte that broke it (or at the end: it waits there)
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  uint32_t seed = in.Byte() * 2654435761u + 1;
  const std::string bytes = in.Rest();

  const Utf8Codec out_codec;
  std::string utf8;
  out_codec.ToCaller(Bytes(bytes), bytes.size(), utf8);
  Utf8Codec back;
  std::string again;
  back.FromCaller(Bytes(utf8), utf8.size(), again);
  FUZZ_CHECK_EQ(again, bytes);
  // Control bytes and ASCII go as themselves, so the ANSI sequences and line ends act the same.
  FUZZ_CHECK_EQ(StrictlyDecoded(utf8), bytes);

  const std::string expected = StrictlyDecoded(bytes);
  Utf8Codec whole;
  std::string got;
  whole.FromCaller(Bytes(bytes), bytes.size(), got);
  FUZZ_CHECK_EQ(got, expected);

  Utf8Codec pieces;
  std::string split;
  for (size_t at = 0; at < bytes.size();) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    const size_t take = std::min<size_t>(1 + seed % 5, bytes.size() - at);
    pieces.FromCaller(Bytes(bytes) + at, take, split);
    at += take;
  }
  FUZZ_CHECK_EQ(split, expected);
  return 0;
}
