// Text macros: caller fields, the date and time, and the actions met inside a printed line.
#include <cmath>
#include <string>
#include <utility>

#include "dropfiles/numbers.h"
#include "terminal/macros.h"
#include "terminal/more_prompt.h"
#include "terminal/output.h"
#include "terminal/time_limit.h"

namespace {

std::string Number(double value) { return PrintedDouble(value); }

// Borrows MorePrompt's NAME request, which waits for no key and only puts MoreText through
// NameCase, so "JOHN" comes back as "John". MoreWord, MoreText and MoreResult are overwritten on
// the way, so an earlier More answer must be read before a line with this macro is printed.
std::string FirstNameCase(Door& door) {
  door.in.MoreWord = "NAME";
  door.in.MoreText = door.caller.FirstName;
  MorePrompt(door);
  return door.in.MoreResult;
}

// MorePrompt prints through DoorPrint, so DoorOutput runs again inside its own scan of the outer
// line. Shared state changes under that line: LineCount goes back to 0 and InputText takes the
// key. The empty return leaves nothing in the token's place; the answer to MORE stays in
// MoreResult.
std::string Pause(Door& door, const char* word) {
  door.in.MoreWord = word;
  MorePrompt(door);
  return "";
}

using Value = std::string (*)(Door&);

// In the order the names are tested; the comparison is exact (capitals, no blanks).
const std::pair<const char*, Value> kMacros[] = {
    {"@BYTESLEFT@", [](Door& d) { return Number(d.caller.BytesLeft); }},
    {"@BYTELIMIT@", [](Door& d) { return Number(d.caller.DownloadLimitK); }},
    {"@CITY@", [](Door& d) { return d.caller.City.str(); }},
    {"@DATAPHONE@", [](Door& d) { return d.caller.DataPhone.str(); }},
    {"@DLBYTES@", [](Door& d) { return Number(d.caller.DownloadKToday); }},
    {"@DLFILES@", [](Door& d) { return PrintedInteger(d.caller.Downloads); }},
    {"@EXPDATE@", [](Door& d) { return d.caller.ExpireDate.str(); }},
    {"@FIRST@", FirstNameCase},
    {"@FIRSTU@", [](Door& d) { return d.caller.FirstName; }},
    {"@HOMEPHONE@", [](Door& d) { return d.caller.HomePhone.str(); }},
    {"@KBLEFT@", [](Door& d) { return Number(std::floor(d.caller.BytesLeft / 1024)); }},
    {"@LASTDATEON@", [](Door& d) { return d.caller.LastDateOn.str(); }},
    {"@LASTTIMEON@", [](Door& d) { return d.caller.LastTimeOn.str(); }},
    {"@MINLEFT@", [](Door& d) { return PrintedInteger(MinutesLeft(d)); }},
    {"@NUMTIMESON@", [](Door& d) { return PrintedInteger(d.caller.TimesOn); }},
    {"@SECURITY@", [](Door& d) { return PrintedInteger(d.caller.SecurityLevel); }},
    {"@TIMELEFT@", [](Door& d) { return PrintedInteger(MinutesLeft(d)); }},
    {"@UPBYTES@", [](Door& d) { return Number(d.caller.UploadBytes); }},
    {"@UPFILES@", [](Door& d) { return PrintedInteger(d.caller.Uploads); }},
    {"@USER@", [](Door& d) { return d.caller.UserName; }},
    {"@BOARDNAME@", [](Door& d) { return d.caller.BoardName; }},
    {"@NODE@", [](Door& d) { return PrintedSingle(d.caller.NodeNumber); }},
    {"@SYSDATE@", [](Door& d) { return d.host.clock.Date(); }},
    {"@SYSTIME@", [](Door& d) { return d.host.clock.TimeOfDay().substr(0, 5); }},
    {"@BEEP@",
     [](Door& d) {
       // PlainText calls MacroValue too, so an action macro acts when its text is measured as well
       // as when it is printed.
       DoorBeep(d);
       return std::string();
     }},
    {"@CLS@",
     [](Door& d) {
       DoorCls(d);
       return std::string();
     }},
    {"@MORE@", [](Door& d) { return Pause(d, "MORE"); }},
    {"@WAIT@", [](Door& d) { return Pause(d, "PRES"); }},
};

}  // namespace

// The value is worked out at the moment the token is met. DoorOutput sends it on without scanning
// it again, so a token inside a value, such as a city holding "@CLS@", is shown and does not act.
std::string MacroValue(Door& door, const std::string& token) {
  for (const auto& [name, value] : kMacros)
    if (token == name) return value(door);
  return "";
}
