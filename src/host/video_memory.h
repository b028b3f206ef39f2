#pragma once
#include <array>
#include <atomic>
#include <cstdint>

// Emulated text-mode video memory: 16 KB at segment B800h (four 4096-byte pages) and 16 KB at
// B000h. A cell is a character byte followed by its attribute byte, at page offset +
// (row * columns + column) * 2. The console draws page 0 of the active segment from here.
class VideoMemory {
 public:
  static constexpr uint16_t kColourSegment = 0xB800;
  static constexpr uint16_t kMonoSegment = 0xB000;
  static constexpr int kSegmentBytes = 16384;
  static constexpr int kPageBytes = 4096;

  VideoMemory();

  uint8_t Peek(uint16_t segment, uint16_t offset) const;
  void Poke(uint16_t segment, uint16_t offset, uint8_t value);
  // Block forms for scrolling and clearing, one change each. Bytes outside the segment are
  // left out; the ranges may overlap.
  void Move(uint16_t segment, uint16_t to, uint16_t from, int bytes);
  // bytes bytes from offset on into out; those outside the segment read as FFh, as Peek's do.
  void Read(uint16_t segment, uint16_t offset, int bytes, uint8_t* out) const;
  // As Poke for each of bytes bytes from offset on, the offset wrapping at 64 KB; one change.
  void Write(uint16_t segment, uint16_t offset, int bytes, const uint8_t* in);
  // count cells of character ch and attribute attr from offset on.
  void Fill(uint16_t segment, uint16_t offset, int count, uint8_t ch, uint8_t attr);
  // The character and attribute of a cell of page 0 (row and column 0-based, 80 columns).
  uint8_t CharAt(int row, int column, uint16_t segment = kColourSegment) const;
  uint8_t AttrAt(int row, int column, uint16_t segment = kColourSegment) const;

  // The segment the console shows (the one the windows write into).
  uint16_t DisplaySegment() const { return display_segment_; }
  void SetDisplaySegment(uint16_t segment) {
    display_segment_ = segment;
    Touch();
  }

  // The hardware cursor: 0-based row and column on the displayed page, and whether it is shown.
  void SetCursor(int row, int column);
  int CursorRow() const { return cursor_row_; }
  int CursorColumn() const { return cursor_column_; }
  void SetCursorVisible(bool visible);
  bool CursorVisible() const { return cursor_visible_; }

  // The speaker: every bell rung since start (the console sounds the ones it has not yet sounded).
  void RingBell() {
    ++bells_;
    Touch();
  }
  unsigned Bells() const { return bells_; }

  // Bumped on every change, so a console can skip redraws when nothing changed.
  unsigned Generation() const { return generation_.load(std::memory_order_acquire); }

 private:
  uint8_t* Segment(uint16_t segment);
  const uint8_t* Segment(uint16_t segment) const;
  void Touch() { generation_.fetch_add(1, std::memory_order_release); }

  std::array<uint8_t, kSegmentBytes> colour_{};
  std::array<uint8_t, kSegmentBytes> mono_{};
  uint16_t display_segment_ = kColourSegment;
  int cursor_row_ = 0, cursor_column_ = 0;
  bool cursor_visible_ = true;
  unsigned bells_ = 0;
  std::atomic<unsigned> generation_{0};
};
