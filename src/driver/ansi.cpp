// The windows' ANSI interpreter: ESC, ESC[ with up to ten numeric parameters, one final byte.
#include "driver/window_writer.h"

namespace {

// A parameter read as 0 (or not given) means 1 where it is a count or a position.
int Count(uint16_t parameter) { return parameter == 0 ? 1 : parameter; }

uint16_t Current(const WindowRecord& w) { return w.params[w.current_param]; }

// ANSI colour number to PC colour number (red and blue trade places).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void StartSequence(WindowRecord& w) {
  w.ansi_state = AnsiState::kEscape;
  w.params.fill(0);
  w.param_count = 0;
  w.current_param = 0;
}

// ESC[nA
void CursorUp(WindowRecord& w) {
  PlaceCursor(w, ClampInto(w.cursor_row - Count(Current(w)), w.top, w.bottom), w.cursor_column);
}

// ESC[nB
void CursorDown(WindowRecord& w) {
  PlaceCursor(w, ClampInto(w.cursor_row + Count(Current(w)), w.top, w.bottom), w.cursor_column);
}

// ESC[nC
void CursorRight(WindowRecord& w) {
  PlaceCursor(w, w.cursor_row, ClampInto(w.cursor_column + Count(Current(w)), w.left, w.right));
}

// ESC[nD
void CursorLeft(WindowRecord& w) {
  PlaceCursor(w, w.cursor_row, ClampInto(w.cursor_column - Count(Current(w)), w.left, w.right));
}

// ESC[row;colH and ESC[row;colf: screen coordinates, kept inside the window.
void CursorPosition(WindowRecord& w) {
  PlaceCursor(w, ClampInto(Count(w.params[0]) - 1, w.top, w.bottom),
              ClampInto(Count(w.params[1]) - 1, w.left, w.right));
}

// ESC[s
void SaveCursor(WindowRecord& w) {
  w.saved_row = w.cursor_row;
  w.saved_column = w.cursor_column;
}

// ESC[u
void RestoreCursor(WindowRecord& w) { PlaceCursor(w, w.saved_row, w.saved_column); }

// ESC[2J clears the window; any other ESC[nJ is not understood and shows its "J".
void EraseDisplay(Driver& d, WindowRecord& w) {
  if (Current(w) == 2) ClearWindow(d, w);
  else PlainWrite(d, w, 'J');
}

// ESC[K
void EraseToRightEdge(Driver& d, WindowRecord& w) { ClearToRightEdge(d, w); }

// ESC[7h
void WrapOn(WindowRecord& w) {
  if (Current(w) == 7) w.word_wrap = 1;
}

// ESC[nl
void WrapOff(WindowRecord& w) { w.word_wrap = 0; }

// ESC[n;...;nm
void SelectGraphicRendition(WindowRecord& w) {
  uint8_t a = w.attribute;
  for (int i = 0; i <= w.param_count; ++i) {
    uint16_t p = w.params[i];
    if (p == 0) a = 0x07;
    else if (p == 1) a |= 0x08;
    else if (p == 2) a &= ~0x08;
    else if (p == 4) a = (a & 0xF0) | 0x01;  // the whole foreground, bright bit included
    else if (p == 5) a |= 0x80;
    else if (p == 7) a = (a & 0x88) | ((a & 0x07) << 4) | ((a >> 4) & 0x07);
    else if (p == 8) a = 0x00;
    else if (p >= 30 && p <= 37) a = (a & ~0x07) | kAnsiToPc[p - 30];
    else if (p >= 40 && p <= 47) a = (a & ~0x70) | (kAnsiToPc[p - 40] << 4);
  }
  w.attribute = a;
}

void FinalByte(Driver& d, WindowRecord& w, uint8_t byte) {
  w.ansi_state = AnsiState::kNormal;
  switch (byte) {
    case 'A': CursorUp(w); break;
    case 'B': CursorDown(w); break;
    case 'C': CursorRight(w); break;
    case 'D': CursorLeft(w); break;
    case 'H':
    case 'f': CursorPosition(w); break;
    case 's': SaveCursor(w); break;
    case 'u': RestoreCursor(w); break;
    case 'J': EraseDisplay(d, w); break;
    case 'K': EraseToRightEdge(d, w); break;
    case 'h': WrapOn(w); break;
    case 'l': WrapOff(w); break;
    case 'm': SelectGraphicRendition(w); break;
    default: PlainWrite(d, w, byte);  // not understood: shown as it came
  }
}

void InsideSequence(Driver& d, WindowRecord& w, uint8_t byte) {
  if (byte == '=') return;
  if (byte == ';') {
    if (w.current_param < w.params.size() - 1) {
      ++w.current_param;
      ++w.param_count;
    }
    return;
  }
  if (byte >= '0' && byte <= '9') {
    uint16_t& p = w.params[w.current_param];
    p = static_cast<uint16_t>(p * 10 + (byte - '0'));
    return;
  }
  FinalByte(d, w, byte);
}

}  // namespace

void AnsiWrite(Driver& d, WindowRecord& w, uint8_t byte) {
  switch (w.ansi_state) {
    case AnsiState::kEscape:
      if (byte == '[') {
        w.ansi_state = AnsiState::kParameters;
        return;
      }
      w.ansi_state = AnsiState::kNormal;  // the ESC is dropped, the byte shown
      PlainWrite(d, w, byte);
      return;
    case AnsiState::kParameters: InsideSequence(d, w, byte); return;
    case AnsiState::kNormal:
      if (byte == 27) {
        StartSequence(w);
        return;
      }
      PlainWrite(d, w, byte);
  }
}
