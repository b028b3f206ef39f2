// DORINFO: the 12 lines read, written back (with any further lines) and read again.
#include <algorithm>

#include "drop_file_round_trip.h"
#include "dropfiles/formats.h"

namespace {

// No switch has a line.
bool HoldsSwitch(int, std::size_t) { return false; }

// Line 12 holds the minutes left, never below 0.
float TimeAfter(const CallerRecord&, int minutes_left, std::size_t) {
  return static_cast<float>(std::max(minutes_left, 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::DropFormat kFormat{"DORINFO1.DEF", "RBBS",      true,     LoadDorinfo,
                                        WriteDorinfo,   HoldsSwitch, TimeAfter};
  return fuzz::RoundTrip(kFormat, data, size);
}
