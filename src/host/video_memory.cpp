/*
 * Keeps two text screens, colour and mono, as byte arrays reached by segment and offset, plus the
 * cursor state. Each access first turns its segment into an array through Segment(). Reads outside
 * the arrays give 0xFF and writes there are dropped. Methods that change bytes or the cursor call
 * Touch() afterwards.
 */
#include "host/video_memory.h"

#include <algorithm>
#include <cstring>

VideoMemory::VideoMemory() {
  // Power-on text memory: blanks in light grey on black, made once and copied: every test and
  // fuzz input starts a screen of its own.
  static const std::array<uint8_t, kSegmentBytes> blank = [] {
    std::array<uint8_t, kSegmentBytes> cells{};
    // A cell is two bytes: the character at the even offset, its attribute at the odd one.
    for (int i = 0; i < kSegmentBytes; i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x07;
    }
    return cells;
  }();
  colour_ = blank;
  mono_ = blank;
}

// Null for any other segment, so callers must test the result.
uint8_t* VideoMemory::Segment(uint16_t segment) {
  return segment == kMonoSegment ? mono_.data() : segment == kColourSegment ? colour_.data() : nullptr;
}

const uint8_t* VideoMemory::Segment(uint16_t segment) const {
  return const_cast<VideoMemory*>(this)->Segment(segment);
}

uint8_t VideoMemory::Peek(uint16_t segment, uint16_t offset) const {
  const uint8_t* base = Segment(segment);
  return base && offset < kSegmentBytes ? base[offset] : 0xFF;
}

void VideoMemory::Poke(uint16_t segment, uint16_t offset, uint8_t value) {
  uint8_t* base = Segment(segment);
  if (base && offset < kSegmentBytes) {
    base[offset] = value;
    Touch();
  }
}

void VideoMemory::Move(uint16_t segment, uint16_t to, uint16_t from, int bytes) {
  uint8_t* base = Segment(segment);
  // The higher offset sets the limit: moving from 160 to 0 leaves kSegmentBytes - 160 bytes.
  // Longer moves are cut, not wrapped.
  int room = kSegmentBytes - std::max<int>(to, from);
  bytes = std::min(bytes, room);
  if (!base || bytes <= 0) return;
  std::memmove(base + to, base + from, static_cast<size_t>(bytes));
  Touch();
}

void VideoMemory::Read(uint16_t segment, uint16_t offset, int bytes, uint8_t* out) const {
  const uint8_t* base = Segment(segment);
  // The upper bound is held at 0 or more because clamp needs ordered bounds; an offset past the
  // end gives 0, and the whole output is then filled with 0xFF.
  const int inside = base ? std::clamp(kSegmentBytes - offset, 0, std::max(bytes, 0)) : 0;
  if (inside > 0) std::memcpy(out, base + offset, static_cast<size_t>(inside));
  if (bytes > inside) std::memset(out + inside, 0xFF, static_cast<size_t>(bytes - inside));
}

void VideoMemory::Write(uint16_t segment, uint16_t offset, int bytes, const uint8_t* in) {
  uint8_t* base = Segment(segment);
  if (!base) return;
  bool changed = false;
  for (int k = 0; k < bytes; ++k) {
    // Offsets wrap at 16 bits: the second byte written at 0xFFFF lands at offset 0.
    const auto at = static_cast<uint16_t>(offset + k);
    if (at >= kSegmentBytes) continue;
    base[at] = in[k];
    changed = true;
  }
  if (changed) Touch();
}

void VideoMemory::Fill(uint16_t segment, uint16_t offset, int count, uint8_t ch, uint8_t attr) {
  uint8_t* base = Segment(segment);
  if (!base) return;
  // count is in cells: 80 from offset 0 ends at 160. From an odd offset the end can split a cell,
  // so the attribute is checked separately.
  int end = std::min(kSegmentBytes, offset + 2 * std::max(count, 0));
  for (int at = offset; at < end; at += 2) {
    base[at] = ch;
    if (at + 1 < end) base[at + 1] = attr;
  }
  if (end > offset) Touch();
}

uint8_t VideoMemory::CharAt(int row, int column, uint16_t segment) const {
  // Rows are 80 cells wide: row 1, column 2 is offset 164, its attribute 165.
  return Peek(segment, static_cast<uint16_t>((row * 80 + column) * 2));
}

uint8_t VideoMemory::AttrAt(int row, int column, uint16_t segment) const {
  return Peek(segment, static_cast<uint16_t>((row * 80 + column) * 2 + 1));
}

// The position is stored as given, without a range check.
void VideoMemory::SetCursor(int row, int column) {
  cursor_row_ = row;
  cursor_column_ = column;
  Touch();
}

void VideoMemory::SetCursorVisible(bool visible) {
  cursor_visible_ = visible;
  Touch();
}
