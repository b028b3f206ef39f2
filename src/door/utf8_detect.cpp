#include "door/utf8_detect.h"

#include <algorithm>

#include "driver/serial.h"
#include "link/utf8_probe.h"
#include "terminal/input.h"
#include "terminal/output.h"

namespace {

// How long a terminal has to answer: a slow link's round trip, not a person typing.
constexpr int kAnswerMs = 1000;
// An answer begun by then may finish for this much longer, so no tail of it is left as keys.
constexpr int kLateTailMs = 500;
constexpr int kDayMs = 86400 * 1000;

int NowMs(Door& door) { return door.host.clock.SecondsSinceMidnight() * 1000 + door.host.clock.Millis(); }

int ElapsedMs(int since, int now) { return ((now - since) % kDayMs + kDayMs) % kDayMs; }

void TakeReceived(Door& door, CursorReportParser& parser) {
  const int count = RemoteKeyCount(door);
  if (count <= 0) return;
  int err = 0;
  const std::string bytes = ComRead(door.driver, CallerPort(door), count, err);
  parser.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

bool AsksForUtf8(const Door& door, const std::string& link_name) {
  const DoorSettings& s = door.settings;
  if (s.Utf8 || s.Cp437 || door.caller.GraphicsMode == 0) return false;
  const std::string base = link_name.substr(0, link_name.find(','));
  return base == "stdio" || base.starts_with("fd:") || base.starts_with("tcp:");
}

void DetectUtf8(Door& door) {
  DoorSend(door, Utf8ProbeText());
  CursorReportParser parser;
  const int asked = NowMs(door);
  while (VerdictOf(parser.Reports()) == Utf8Verdict::kWaiting) {
    TakeReceived(door, parser);
    if (VerdictOf(parser.Reports()) != Utf8Verdict::kWaiting) break;
    const int waited = ElapsedMs(asked, NowMs(door));
    const int limit = parser.InReport() ? kAnswerMs + kLateTailMs : kAnswerMs;
    if (waited >= limit) break;
    door.host.waiter.Wait(limit - waited);
  }
  // A client that echoes what its terminal answers (a line-mode one) has just put the answers on
  // this line: it goes blank again.
  DoorSend(door, Utf8ProbeEraseText());
  const bool utf8 = VerdictOf(parser.Reports()) == Utf8Verdict::kUtf8;
  const int owed = std::max(0, 2 - static_cast<int>(parser.Reports().size()));
  if (ComEndUtf8Probe(door.driver, CallerPort(door), utf8, owed) && utf8) door.settings.Utf8 = true;
  // What came in while the link was being told is still the question's time: an answer in it
  // passed the link before it knew any were owed (the link then takes out one too many later:
  // a report nobody asked for, which an answer ignores anyway).
  TakeReceived(door, parser);
}
