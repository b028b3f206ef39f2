#include "driver/windows.h"

#include <algorithm>
#include <vector>

#include "driver/window_writer.h"
#include "host/system.h"
#include "host/video_memory.h"

namespace {

// Colour CRT controller base (3D4h) + 6: the status port whose retrace bit guards CGA writes.
constexpr uint16_t kCgaStatusPort = 0x3D4 + 6;

WindowRecord* Lookup(Driver& d, int window, int& err) {
  DriverInit(d);
  if (window != 1 && window != 2) {
    err = ComErrBadPort;
    return nullptr;
  }
  err = kOk;
  return &d.windows.window[window - 1];
}

// As Lookup, for operations that draw: a window never defined has no rectangle to draw in.
WindowRecord* LookupDefined(Driver& d, int window, int& err) {
  WindowRecord* w = Lookup(d, window, err);
  if (w && !w->Defined()) {
    err = WinErrUndefined;
    return nullptr;
  }
  return w;
}

uint16_t CellOffset(const WindowRecord& w, int row, int column) {
  return static_cast<uint16_t>(w.page_offset + (row * w.columns + column) * 2);
}

// On a PC a CGA without EGA/VGA would wait for horizontal retrace here (retrace_port set);
// emulated memory has no snow.
void PutCell(Driver& d, const WindowRecord& w, int row, int column, uint8_t ch, uint8_t attr) {
  d.video.Fill(w.segment, CellOffset(w, row, column), 1, ch, attr);
}

uint8_t CellChar(const Driver& d, const WindowRecord& w, int row, int column) {
  return d.video.Peek(w.segment, CellOffset(w, row, column));
}

uint8_t CellAttr(const Driver& d, const WindowRecord& w, int row, int column) {
  return d.video.Peek(w.segment, static_cast<uint16_t>(CellOffset(w, row, column) + 1));
}

void BlankRow(Driver& d, const WindowRecord& w, int row, int from_column) {
  d.video.Fill(w.segment, CellOffset(w, row, from_column), w.right - from_column + 1, ' ', w.attribute);
}

void ScrollUp(Driver& d, const WindowRecord& w) {
  int bytes = (w.right - w.left + 1) * 2;
  for (int row = w.top; row < w.bottom; ++row)
    d.video.Move(w.segment, CellOffset(w, row, w.left), CellOffset(w, row + 1, w.left), bytes);
  BlankRow(d, w, w.bottom, w.left);
}

// The hardware cursor belongs to the page on show; windows on other pages keep theirs to themselves.
void FollowCursor(Driver& d, const WindowRecord& w) {
  if (w.page == 0) d.video.SetCursor(w.cursor_row, w.cursor_column);
}

void Bell(Driver& d) {
  // Both the BIOS beep and the two-tone beep come out as one bell on the console.
  if (d.windows.bell_mode != 0xFF) d.video.RingBell();
}

// Next multiple of the tab width counted from the window's left edge.
void Tab(Driver& d, WindowRecord& w) {
  int width = w.tab_width > 0 ? w.tab_width : 1;
  int next = w.left + ((w.cursor_column - w.left) / width + 1) * width;
  if (next > w.right) {
    PlaceCursor(w, w.cursor_row, w.left);
    LineFeed(d, w);
  } else {
    PlaceCursor(w, w.cursor_row, next);
  }
}

// Word wrap at the right edge: the word still being written moves to the start of the next line.
// Returns false when the row holds no blank to break at.
bool WrapWord(Driver& d, WindowRecord& w) {
  int row = w.cursor_row;
  int blank = -1;
  for (int column = w.right; column > w.left; --column) {
    if (CellChar(d, w, row, column) == ' ') {
      blank = column;
      break;
    }
  }
  if (blank < 0) return false;
  std::vector<std::pair<uint8_t, uint8_t>> word;
  for (int column = blank + 1; column <= w.right; ++column) {
    word.emplace_back(CellChar(d, w, row, column), CellAttr(d, w, row, column));
    PutCell(d, w, row, column, ' ', w.attribute);
  }
  PlaceCursor(w, row, w.left);
  LineFeed(d, w);
  for (size_t i = 0; i < word.size(); ++i)
    PutCell(d, w, w.cursor_row, w.left + static_cast<int>(i), word[i].first, word[i].second);
  PlaceCursor(w, w.cursor_row, w.left + static_cast<int>(word.size()));
  return true;
}

}  // namespace

int ClampInto(int value, int low, int high) {
  if (value > high) value = high;
  if (value < low) value = low;
  return value;
}

void PlaceCursor(WindowRecord& w, int row, int column) {
  w.cursor_row = static_cast<uint8_t>(row);
  w.cursor_column = static_cast<uint8_t>(column);
  w.output_position = CellOffset(w, row, column);
}

void LineFeed(Driver& d, WindowRecord& w) {
  if (w.cursor_row < w.bottom) PlaceCursor(w, w.cursor_row + 1, w.cursor_column);
  else ScrollUp(d, w);
}

void ClearWindow(Driver& d, WindowRecord& w) {
  for (int row = w.top; row <= w.bottom; ++row) BlankRow(d, w, row, w.left);
  PlaceCursor(w, w.top, w.left);
}

void ClearToRightEdge(Driver& d, WindowRecord& w) { BlankRow(d, w, w.cursor_row, w.cursor_column); }

void PlainWrite(Driver& d, WindowRecord& w, uint8_t byte) {
  PutCell(d, w, w.cursor_row, w.cursor_column, byte, w.attribute);
  int column = w.cursor_column + 1;
  if (column <= w.right) {
    PlaceCursor(w, w.cursor_row, column);
    return;
  }
  if (w.word_wrap && byte != ' ' && WrapWord(d, w)) return;
  PlaceCursor(w, w.cursor_row, w.left);
  LineFeed(d, w);
}

void WinDefine(Driver& d, int window, int page, int top, int left, int bottom, int right, int& err) {
  WindowRecord* w = Lookup(d, window, err);
  if (!w) return;
  WindowState& state = d.windows;
  if (state.video_segment == 0) {
    if ((d.system.EquipmentWord() & 0x30) == 0x30) {
      state.video_segment = VideoMemory::kMonoSegment;
      state.avoid_snow = false;
    } else {
      state.video_segment = VideoMemory::kColourSegment;
      state.avoid_snow = !d.system.EgaPresent();
    }
  }
  bool mono = state.video_segment == VideoMemory::kMonoSegment;
  if (mono) page = 0;
  // A rejected page leaves the window as it was, so no later write lands outside a rectangle
  // whose cursor and page were never set.
  if (page < 0 || page > 3) {
    err = WinErrBadPage;
    return;
  }
  w->page = static_cast<uint8_t>(page);
  w->top = static_cast<uint8_t>(top - 1);
  w->left = static_cast<uint8_t>(left - 1);
  w->bottom = static_cast<uint8_t>(bottom - 1);
  w->right = static_cast<uint8_t>(right - 1);
  w->columns = static_cast<uint16_t>(d.system.ScreenColumns());
  w->segment = state.video_segment;
  w->retrace_port = !mono && state.avoid_snow ? kCgaStatusPort : 0;
  w->page_offset = static_cast<uint16_t>(page * VideoMemory::kPageBytes);
  PlaceCursor(*w, w->top, w->left);
  // ESC[u before any ESC[s returns to the corner rather than to a cell outside the window.
  w->saved_row = w->top;
  w->saved_column = w->left;
  d.video.SetDisplaySegment(w->segment);
  FollowCursor(d, *w);
}

void WinAnsiOn(Driver& d, int window, int& err) {
  if (WindowRecord* w = Lookup(d, window, err)) {
    w->ansi = true;
    w->ansi_state = AnsiState::kNormal;
  }
}

void WinAnsiOff(Driver& d, int window, int& err) {
  if (WindowRecord* w = Lookup(d, window, err)) w->ansi = false;
}

void WinWrite(Driver& d, int window, const std::string& text, int& err) {
  WindowRecord* w = LookupDefined(d, window, err);
  if (!w || text.empty()) return;
  for (char c : text) {
    uint8_t byte = static_cast<uint8_t>(c);
    switch (byte) {
      case 13: PlaceCursor(*w, w->cursor_row, w->left); break;
      case 10: LineFeed(d, *w); break;
      case 8:
        if (w->cursor_column > w->left) PlaceCursor(*w, w->cursor_row, w->cursor_column - 1);
        break;
      case 7: Bell(d); break;
      case 9: Tab(d, *w); break;
      case 12: ClearWindow(d, *w); break;
      default:
        if (w->ansi) AnsiWrite(d, *w, byte);
        else PlainWrite(d, *w, byte);
    }
  }
  FollowCursor(d, *w);
}

void WinGetCursor(Driver& d, int window, int& row, int& column, int& err) {
  if (WindowRecord* w = Lookup(d, window, err)) {
    row = w->cursor_row + 1;
    column = w->cursor_column + 1;
  }
}

void WinSetCursor(Driver& d, int window, int row, int column, int& err) {
  WindowRecord* w = LookupDefined(d, window, err);
  if (!w) return;
  PlaceCursor(*w, ClampInto(row - 1, w->top, w->bottom), ClampInto(column - 1, w->left, w->right));
  FollowCursor(d, *w);
}

void WinClear(Driver& d, int window, int& err) {
  WindowRecord* w = LookupDefined(d, window, err);
  if (!w) return;
  ClearWindow(d, *w);
  FollowCursor(d, *w);
}

void WinSetColour(Driver& d, int window, int attribute, int& err) {
  if (WindowRecord* w = Lookup(d, window, err)) w->attribute = static_cast<uint8_t>(attribute);
}

void WinSetVideoSegment(Driver& d, int window, int segment, int& err) {
  if (Lookup(d, window, err)) d.windows.video_segment = static_cast<uint16_t>(segment);
}

void WinWordWrapOn(Driver& d, int window, int& err) {
  if (WindowRecord* w = Lookup(d, window, err)) w->word_wrap = 1;
}

void WinWordWrapOff(Driver& d, int window, int& err) {
  if (WindowRecord* w = Lookup(d, window, err)) w->word_wrap = 0;
}

void WinSetTabWidth(Driver& d, int window, int width, int& err) {
  // A width of 0 would never move; below 1 counts as 1, above the byte's range as 255.
  if (WindowRecord* w = Lookup(d, window, err)) w->tab_width = static_cast<uint8_t>(ClampInto(width, 1, 255));
}

void WinBellMode(Driver& d, int window, int mode, int& err) {
  if (Lookup(d, window, err)) d.windows.bell_mode = static_cast<uint8_t>(mode);
}

void WinImage(Driver& d, int window, WindowImage& image, int& err) {
  WindowRecord* w = Lookup(d, window, err);
  if (!w) return;
  image.record = *w;
  image.bell_mode = d.windows.bell_mode;
  image.bytes.clear();
  // An undefined window takes no write at all.
  image.whole = !w->Defined();
  if (image.whole) return;
  const int first = w->page_offset + (w->top * w->columns + w->left) * 2;
  const int last = w->page_offset + (w->bottom * w->columns + w->right) * 2 + 1;
  image.whole = w->top <= w->bottom && w->left <= w->right && w->right < w->columns && last <= 0xFFFF;
  if (!image.whole) return;
  // Past the segment there is nothing to write.
  const int end = std::min(last + 1, static_cast<int>(VideoMemory::kSegmentBytes));
  if (first >= end) return;
  image.bytes.resize(static_cast<size_t>(end - first));
  d.video.Read(w->segment, static_cast<uint16_t>(first), end - first, image.bytes.data());
}

int ColourAttribute(int foreground, int background) {
  if (foreground > 15) {
    foreground -= 16;
    background += 8;
  }
  return (foreground + 16 * background) & 0xFF;
}
