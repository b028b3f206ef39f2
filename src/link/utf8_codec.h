#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The UTF8 option: the caller's terminal speaks UTF-8 while the door's text is code page 437.
// A pure codec with no I/O; the link layer puts it between the caller's line and the serial
// driver. Output keeps control bytes and ASCII as they are, so ANSI sequences and line ends
// arrive exactly as without the option; input gives the door nothing it could not have typed
// on a code page 437 terminal.
class Utf8Codec {
 public:
  // The door's code page 437 bytes as UTF-8 for the caller's terminal; appends to out.
  // 00h-7Fh go as themselves (CR, LF, BS, BEL, ESC must act, not show their glyphs);
  // 80h-FFh go as the UTF-8 of their glyph (C4h is U+2500 '─').
  void ToCaller(const uint8_t* cp437, size_t n, std::string& out) const;

  // The caller's UTF-8 as code page 437 bytes; appends to out. A sequence split across calls is
  // completed by the next call. ASCII passes; a well-formed sequence gives its 80h-FFh byte, or
  // nothing when the set has none (the euro sign, an emoji) or only a control-range glyph (☺ is
  // not Ctrl-A). Malformed bytes are dropped; the byte that broke a sequence is read afresh.
  void FromCaller(const uint8_t* utf8, size_t n, std::string& out);

 private:
  // Starts the sequence lead begins; a byte that can begin none leaves needed_ at 0.
  void Begin(uint8_t lead);

  // The one sequence begun and not yet complete: its bits so far, how many continuation bytes
  // it still needs (0: none begun) and the range the next one must lie in.
  char32_t partial_ = 0;
  int needed_ = 0;
  uint8_t next_low_ = 0x80, next_high_ = 0xBF;
};
