// DOOR32.SYS: read only, so read twice (the same record each time), and the link it names is one
// the door can act on: a serial or telnet link is remote, any other comm type a local call.
#include "drop_file_round_trip.h"
#include "dropfiles/formats.h"

namespace {

bool HoldsSwitch(int, std::size_t) { return false; }
float TimeAfter(const CallerRecord& first, int, std::size_t) { return first.TimeAllowed; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::DropFormat kFormat{"door32.sys", "DOOR32",    true,     LoadDoor32Sys,
                                        nullptr,      HoldsSwitch, TimeAfter};
  fuzz::RoundTrip(kFormat, data, size);

  CallerRecord caller;
  caller.DropFilePath = fuzz::Scratch().Path() + "/door32.sys";
  LoadDoor32Sys(caller);
  const bool link = caller.CommType == 1 || caller.CommType == 2;
  FUZZ_CHECK_EQ(caller.RemoteLink, link);
  FUZZ_CHECK_EQ(caller.Local(), !link);
  // A local call touches no port.
  if (!link) FUZZ_CHECK_EQ(caller.PortNumber, 0.0f);
  return 0;
}
