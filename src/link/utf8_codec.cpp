#include "link/utf8_codec.h"

#include "host/cp437.h"

void Utf8Codec::ToCaller(const uint8_t* cp437, size_t n, std::string& out) const {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t code = cp437[i];
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
      continue;
    }
    // Every glyph of the upper half lies in U+00A0..U+25A0: two or three bytes.
    const char32_t glyph = Cp437ToUnicode(code);
    if (glyph < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (glyph >> 6)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (glyph >> 12)));
      out.push_back(static_cast<char>(0x80 | ((glyph >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (glyph & 0x3F)));
  }
}

void Utf8Codec::Begin(uint8_t lead) {
  // The second byte's range is narrowed where a lead alone cannot rule out a bad form: E0h and
  // F0h would be overlong below A0h and 90h, EDh above 9Fh is a surrogate, F4h above 8Fh is past
  // U+10FFFF. With this, every completed sequence is well-formed and needs no check after.
  next_low_ = 0x80;
  next_high_ = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    partial_ = lead & 0x1F;
    needed_ = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    partial_ = lead & 0x0F;
    needed_ = 2;
    if (lead == 0xE0) next_low_ = 0xA0;
    if (lead == 0xED) next_high_ = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    partial_ = lead & 0x07;
    needed_ = 3;
    if (lead == 0xF0) next_low_ = 0x90;
    if (lead == 0xF4) next_high_ = 0x8F;
  }
  // 80h-BFh with nothing begun, C0h and C1h (overlong forms of ASCII only) and F5h-FFh (past
  // U+10FFFF) begin nothing and are dropped.
}

void Utf8Codec::FromCaller(const uint8_t* utf8, size_t n, std::string& out) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t byte = utf8[i];
    if (needed_ > 0) {
      if (byte >= next_low_ && byte <= next_high_) {
        partial_ = (partial_ << 6) | (byte & 0x3F);
        next_low_ = 0x80;
        next_high_ = 0xBF;
        if (--needed_ == 0) {
          // Only an upper-half byte is taken. UnicodeToCp437 gives -1 for the control-range
          // glyphs (☺ ♥ ♪ ◘ ¶ § ⌂ ...) today; were it to map them to 01h-1Fh or 7Fh, a typed
          // glyph would still not turn into a key such as Ctrl-A, BS, CR or ESC.
          const int code = UnicodeToCp437(partial_);
          if (code >= 0x80) out.push_back(static_cast<char>(code));
        }
        continue;
      }
      // The sequence is broken: what was begun is dropped and this byte is read on its own,
      // so the ASCII byte or the lead that follows a truncated sequence is kept.
      needed_ = 0;
    }
    if (byte < 0x80) out.push_back(static_cast<char>(byte));
    else Begin(byte);
  }
}
