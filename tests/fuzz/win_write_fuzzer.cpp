// The windows and their ANSI interpreter over emulated video memory: whatever bytes and window
// operations come, each window's cursor stays inside its rectangle (and the hardware cursor
// follows a window on page 0), and no byte of video memory outside the two rectangles changes.
// A text without ESC shows the same with the interpreter on as with it off.
//
// Input: a flags byte (bit 0 rectangles from the input, else the door's two; bit 1 monochrome;
// bits 2-3 word wrap of window 1 and 2), then per window four rectangle bytes, a page byte and a
// tab width byte, then operations: a selector byte (bit 7 window 2, bits 4-6 the operation,
// bits 0-3 a length or value) and its bytes.
#include <array>
#include <cstdint>
#include <string>

#include "driver/driver.h"
#include "driver/windows.h"
#include "fakes/fakes.h"
#include "fuzz_support.h"
#include "host/video_memory.h"
#include "link/uart.h"

namespace {

class NoPorts : public UartBus {
 public:
  Uart* Find(int, uint16_t) override { return nullptr; }
};

struct Rect {
  int page = 0, top = 1, left = 1, bottom = 23, right = 80;  // 1-based and inclusive
  bool Holds(int row, int column) const {
    return row >= top && row <= bottom && column >= left && column <= right;
  }
};

struct Screen {
  FakeHost fake;
  NoPorts ports;
  Driver driver{fake.video, fake.system, ports, &fake.waiter};
  std::array<Rect, 2> rects;

  Screen(bool mono, const std::array<Rect, 2>& wanted, bool ansi, const std::array<bool, 2>& wrap,
         const std::array<int, 2>& tabs) {
    driver.background_service = false;
    if (mono) fake.system.equipment = 0x0030;
    rects = wanted;
    for (int w = 1; w <= 2; ++w) {
      Rect& r = rects[w - 1];
      if (mono) r.page = 0;  // the monochrome adapter has one page
      int err = 0;
      WinDefine(driver, w, r.page, r.top, r.left, r.bottom, r.right, err);
      FUZZ_CHECK_EQ(err, 0);
      if (ansi) WinAnsiOn(driver, w, err);
      if (wrap[w - 1]) WinWordWrapOn(driver, w, err);
      WinSetTabWidth(driver, w, tabs[w - 1], err);
    }
  }

  // After every operation: the window's cursor in its rectangle, and the hardware cursor on it
  // when the operation moved it on the page shown (an empty text moves nothing).
  void CheckCursor(int w, bool moved) {
    int row = 0, column = 0, err = 0;
    WinGetCursor(driver, w, row, column, err);
    const Rect& r = rects[w - 1];
    FUZZ_CHECK(r.Holds(row, column));
    if (moved && r.page == 0) {
      FUZZ_CHECK_EQ(fake.video.CursorRow(), row - 1);
      FUZZ_CHECK_EQ(fake.video.CursorColumn(), column - 1);
    }
  }

  void Run(uint8_t selector, const std::string& bytes) {
    const int w = selector & 0x80 ? 2 : 1;
    int err = 0;
    switch ((selector >> 4) & 7) {
      case 0:  // the common case, twice as often: text
      case 1: WinWrite(driver, w, bytes, err); break;
      case 2:
        WinSetCursor(driver, w, static_cast<int8_t>(bytes.empty() ? 0 : bytes[0]), selector & 0x0F ? 80 : 0,
                     err);
        break;
      case 3: WinClear(driver, w, err); break;
      case 4: WinSetColour(driver, w, bytes.empty() ? 0 : static_cast<uint8_t>(bytes[0]), err); break;
      case 5:
        if (selector & 1) WinWordWrapOn(driver, w, err);
        else WinWordWrapOff(driver, w, err);
        break;
      case 6: WinSetTabWidth(driver, w, static_cast<int8_t>(bytes.empty() ? 0 : bytes[0]), err); break;
      default: WinBellMode(driver, w, bytes.empty() ? 0 : static_cast<uint8_t>(bytes[0]), err); break;
    }
    FUZZ_CHECK_EQ(err, 0);
    const int operation = (selector >> 4) & 7;
    if (operation <= 3) CheckCursor(w, operation >= 2 || !bytes.empty());
  }

  bool Inside(int offset) const {
    const int page = offset / VideoMemory::kPageBytes;
    const int cell = offset % VideoMemory::kPageBytes / 2;
    const int row = cell / 80 + 1, column = cell % 80 + 1;
    return cell < 25 * 80 && ((page == rects[0].page && rects[0].Holds(row, column)) ||
                              (page == rects[1].page && rects[1].Holds(row, column)));
  }
};

// Video memory as it is at power-on, read once: the outside of the rectangles must stay so.
const std::array<uint8_t, VideoMemory::kSegmentBytes>& PowerOn(uint16_t segment) {
  static const auto read = [](uint16_t which) {
    const VideoMemory fresh;
    std::array<uint8_t, VideoMemory::kSegmentBytes> bytes{};
    for (int offset = 0; offset < VideoMemory::kSegmentBytes; ++offset)
      bytes[offset] = fresh.Peek(which, static_cast<uint16_t>(offset));
    return bytes;
  };
  static const auto colour = read(VideoMemory::kColourSegment), mono = read(VideoMemory::kMonoSegment);
  return segment == VideoMemory::kMonoSegment ? mono : colour;
}

// After the input, in one pass over the segment the windows were defined in: every byte outside
// the two rectangles as at power-on on both screens, and, for a text without ESC, the two screens
// alike everywhere. Kept out of the coverage the fuzzer steers by, which is the driver's.
__attribute__((no_sanitize("coverage"))) void CheckScreens(const Screen& ansi, const Screen& plain,
                                                           bool alike) {
  const uint16_t shown = ansi.driver.windows.video_segment;
  FUZZ_CHECK_EQ(plain.driver.windows.video_segment, shown);
  const auto& power_on = PowerOn(shown);
  for (int offset = 0; offset < VideoMemory::kSegmentBytes; ++offset) {
    const auto at = static_cast<uint16_t>(offset);
    const int with_ansi = ansi.fake.video.Peek(shown, at), without = plain.fake.video.Peek(shown, at);
    if (alike && with_ansi != without) FUZZ_CHECK_EQ(with_ansi, without);
    if ((with_ansi != power_on[offset] || without != power_on[offset]) && !ansi.Inside(offset)) {
      FUZZ_CHECK_EQ(with_ansi, static_cast<int>(power_on[offset]));
      FUZZ_CHECK_EQ(without, static_cast<int>(power_on[offset]));
    }
  }
}

Rect RectFrom(fuzz::Input& in) {
  Rect r;
  r.top = 1 + in.Byte() % 25;
  r.bottom = r.top + in.Byte() % (26 - r.top);
  r.left = 1 + in.Byte() % 80;
  r.right = r.left + in.Byte() % (81 - r.left);
  r.page = in.Byte() % 4;
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t flags = in.Byte();
  std::array<Rect, 2> rects{Rect{0, 1, 1, 23, 80}, Rect{0, 24, 1, 25, 80}};
  std::array<int, 2> tabs{8, 8};
  for (int w = 0; w < 2; ++w) {
    const Rect chosen = RectFrom(in);
    if (flags & 1) rects[w] = chosen;
    tabs[w] = in.Byte();
  }
  const bool mono = flags & 2;
  const std::array<bool, 2> wrap{(flags & 4) != 0, (flags & 8) != 0};

  Screen ansi(mono, rects, true, wrap, tabs);
  Screen plain(mono, rects, false, wrap, tabs);
  bool escape = false;
  while (!in.Empty()) {
    const uint8_t selector = in.Byte();
    const std::string bytes = in.Bytes(selector & 0x0F);
    escape = escape || bytes.find('\x1b') != std::string::npos;
    ansi.Run(selector, bytes);
    plain.Run(selector, bytes);
  }
  CheckScreens(ansi, plain, !escape);
  return 0;
}
