// PCBOARD.SYS in the 14.x layout: the 128-byte record read, written back and read again.
#include "drop_file_round_trip.h"
#include "dropfiles/formats.h"

namespace {

// The switches are two-character texts at 0, 2, 4 and 6 and the request one byte at 8; a field
// that does not fit wholly in a short file is not written.
bool HoldsSwitch(int which, std::size_t size) {
  return which == fuzz::kRequest ? size >= 9 : size >= 2 * static_cast<std::size_t>(which) + 2;
}

// The 14.x write-back gives back the credit, never the minutes: the allowance stays as read.
float TimeAfter(const CallerRecord& first, int, std::size_t) { return first.TimeAllowed; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::DropFormat kFormat{"PCBOARD.SYS",  "PCB14",     false,    LoadPcboard14,
                                        WritePcboard14, HoldsSwitch, TimeAfter};
  return fuzz::RoundTrip(kFormat, data, size);
}
