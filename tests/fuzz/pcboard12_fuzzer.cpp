// PCBOARD.SYS in the 12.x layout: the 128-byte record read, written back and read again.
#include <algorithm>

#include "drop_file_round_trip.h"
#include "dropfiles/formats.h"

namespace {

// As in 14.x, but the request is two characters at 8.
bool HoldsSwitch(int which, std::size_t size) {
  return which == fuzz::kRequest ? size >= 10 : size >= 2 * static_cast<std::size_t>(which) + 2;
}

// The minutes left go back as seconds in the single real at 76 (never below 0), when it fits.
float TimeAfter(const CallerRecord& first, int minutes_left, std::size_t size) {
  return size >= 80 ? static_cast<float>(std::max(minutes_left, 0)) : first.TimeAllowed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::DropFormat kFormat{"PCBOARD.SYS",  "PCB121",    false,    LoadPcboard12,
                                        WritePcboard12, HoldsSwitch, TimeAfter};
  return fuzz::RoundTrip(kFormat, data, size);
}
