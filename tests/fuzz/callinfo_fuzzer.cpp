// CALLINFO.BBS: the 29 caller lines read, written back (with every further line) and read again.
#include <algorithm>

#include "drop_file_round_trip.h"
#include "dropfiles/formats.h"

namespace {

// No switch has a line: the page bell and the alarm are off whatever the file says.
bool HoldsSwitch(int, std::size_t) { return false; }

// Line 5 holds the minutes left, never below 0.
float TimeAfter(const CallerRecord&, int minutes_left, std::size_t) {
  return static_cast<float>(std::max(minutes_left, 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::DropFormat kFormat{"CALLINFO.BBS", "WILDCAT",   true,     LoadCallinfo,
                                        WriteCallinfo,  HoldsSwitch, TimeAfter};
  return fuzz::RoundTrip(kFormat, data, size);
}
