// DOOR.SYS: the 31 lines read, written back (with whatever follows them) and read again.
#include <algorithm>

#include "drop_file_round_trip.h"
#include "dropfiles/formats.h"

namespace {

// Lines 6 to 9 hold the four switches (Y or N); the sysop's requests have no line.
bool HoldsSwitch(int which, std::size_t) { return which != fuzz::kRequest; }

// Line 19 holds the minutes left, never below 0.
float TimeAfter(const CallerRecord&, int minutes_left, std::size_t) {
  return static_cast<float>(std::max(minutes_left, 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::DropFormat kFormat{"DOOR.SYS",   "DOORSYS",   true,     LoadDoorSys,
                                        WriteDoorSys, HoldsSwitch, TimeAfter};
  return fuzz::RoundTrip(kFormat, data, size);
}
