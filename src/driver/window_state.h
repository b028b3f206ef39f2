#pragma once
#include <array>
#include <cstdint>

// Where the ANSI interpreter stands in a sequence.
enum class AnsiState : uint8_t {
  kNormal,      // plain text
  kEscape,      // after ESC
  kParameters,  // inside ESC[, reading parameters up to the final byte
};

// One local text window. Coordinates are 0-based screen cells; the rectangle is inclusive.
struct WindowRecord {
  bool ansi = false;         // the ANSI interpreter sits in front of the plain writer
  uint16_t page_offset = 0;  // page * 4096
  uint8_t cursor_column = 0, cursor_row = 0;
  uint16_t segment = 0;          // B000h or B800h
  uint16_t output_position = 0;  // video-memory offset of the cell at the cursor
  uint16_t retrace_port = 0;     // CGA status port when writes must wait for retrace, else 0
  uint16_t columns = 80;
  uint8_t page = 0;
  uint8_t top = 0xFF, left = 0, bottom = 0, right = 0;  // top FFh: never defined
  uint8_t word_wrap = 0;
  uint8_t attribute = 0x07;
  uint8_t tab_width = 8;
  std::array<uint16_t, 10> params{};  // numeric parameters of the sequence being read
  uint8_t current_param = 0;
  uint8_t saved_column = 0, saved_row = 0;
  uint8_t param_count = 0;  // ';' separators read, at most 9
  AnsiState ansi_state = AnsiState::kNormal;

  bool Defined() const { return top != 0xFF; }
  bool operator==(const WindowRecord&) const = default;
};

// The two windows and what the whole driver knows about the display.
struct WindowState {
  std::array<WindowRecord, 2> window{};  // windows 1 and 2
  uint16_t video_segment = 0;            // detected or forced; 0 until known
  bool avoid_snow = false;               // CGA without EGA/VGA: wait for retrace before writes
  uint8_t bell_mode = 1;                 // 0 BIOS beep, 1 two-tone speaker beep, FFh silent
};
