// DoorOutput and DoorPrint over fakes: any text with any codes reaches the caller exactly as the
// code rules say (the visible characters and macro values; for an ANSI caller the colour
// sequences between them), PlainText measures the same visible text, and nothing breaks the
// door, whatever the pauses the text asks for read from the caller (a pause that finds them all
// taken ends the input).
//
// Input: a flags byte (bit 0 an ANSI caller; bit 1 through DoorPrint, bit 2 centred first), the
// colour and the line ends DoorPrint gets, the caller's typed bytes (piece), then the text.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "fuzz_door.h"
#include "fuzz_support.h"
#include "terminal/output.h"

namespace {

const std::string kEsc = "\x1b";

// PC colour to the ANSI colour number, red and blue trading places; others as they are.
int AnsiNumber(int colour) {
  static constexpr int kAnsi[8] = {30, 34, 32, 36, 31, 35, 33, 37};
  return colour >= 0 && colour <= 7 ? kAnsi[colour] : colour;
}

std::string Sequence(int foreground, int background) {
  const bool bright = foreground > 7;
  return kEsc + "[" + (bright ? "1" : "0") + ";" +
         std::to_string(AnsiNumber(bright ? foreground - 8 : foreground)) + ";" +
         std::to_string(AnsiNumber(background) + 10) + "m";
}

int HexAt(const std::string& text, size_t at) {
  if (at >= text.size()) return 0;
  const char c = text[at];
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// The macros' values for the door's caller; those that act, or read the clock, are not modelled.
const std::map<std::string, std::string>& MacroValues(const Door& door) {
  static const std::map<std::string, std::string> values = {
      {"@BYTESLEFT@", " 0"},
      {"@BYTELIMIT@", " 0"},
      {"@CITY@", door.caller.City.str()},
      {"@DATAPHONE@", door.caller.DataPhone.str()},
      {"@DLBYTES@", " 0"},
      {"@DLFILES@", " 0"},
      {"@EXPDATE@", door.caller.ExpireDate.str()},
      {"@FIRST@", "John"},
      {"@FIRSTU@", "JOHN"},
      {"@HOMEPHONE@", door.caller.HomePhone.str()},
      {"@KBLEFT@", " 0"},
      {"@LASTDATEON@", door.caller.LastDateOn.str()},
      {"@LASTTIMEON@", door.caller.LastTimeOn.str()},
      {"@NUMTIMESON@", " 0"},
      {"@SECURITY@", " 10"},
      {"@UPBYTES@", " 0"},
      {"@UPFILES@", " 0"},
      {"@USER@", "JOHN SMITH"},
      {"@BOARDNAME@", "TIDEWATER BBS"},
      {"@NODE@", " 1"},
      {"@SYSDATE@", "01-15-1996"},
  };
  return values;
}

bool Unmodelled(const std::string& token) {
  for (const char* name : {"@MINLEFT@", "@TIMELEFT@", "@SYSTIME@", "@BEEP@", "@CLS@", "@MORE@", "@WAIT@"})
    if (token == name) return true;
  return false;
}

// The code rules: @Xb, @Xi, @Xn, @X and two hex digits (a missing or other digit is 0), @@,
// @NAME@ up to the next @, and a lone @ that takes the next character with it.
struct Expected {
  std::string plain, ansi;
  bool modelled = true;
};

Expected Model(const Door& door, const std::string& text) {
  Expected out;
  const auto both = [&out](const std::string& shown) {
    out.plain += shown;
    out.ansi += shown;
  };
  for (size_t at = 0; at < text.size();) {
    if (text[at] != '@') {
      both(std::string(1, text[at++]));
      continue;
    }
    const char next = at + 1 < text.size() ? text[at + 1] : '\0';
    if (next == 'X') {
      const char after = at + 2 < text.size() ? text[at + 2] : '\0';
      if (after == 'b' || after == 'i' || after == 'n') {
        out.ansi += kEsc + (after == 'b' ? "[5m" : after == 'i' ? "[7m" : "[0m");
        at += 3;
      } else {
        out.ansi += Sequence(HexAt(text, at + 3), HexAt(text, at + 2));
        at += 4;
      }
      continue;
    }
    if (next == '@') {
      at += 2;
      continue;
    }
    const size_t close = text.find('@', at + 1);
    if (close == std::string::npos) {
      at += 2;
      continue;
    }
    const std::string token = text.substr(at, close - at + 1);
    if (Unmodelled(token)) out.modelled = false;
    const auto& values = MacroValues(door);
    const auto value = values.find(token);
    if (value != values.end()) both(value->second);
    at = close + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t flags = in.Byte();
  const uint8_t colour_byte = in.Byte();
  const int colour = colour_byte % 17 == 16 ? KeepColour : colour_byte % 17;
  const int newlines = in.Byte() % 4;
  const std::string typed = in.Piece(64);
  std::string text = in.Rest();

  fuzz::FuzzDoor t;
  Door& door = t.door;
  door.caller.GraphicsMode = static_cast<float>(flags & 1);
  door.caller.DataPhone = "555-0100";
  door.caller.HomePhone = "555-0101";
  door.caller.ExpireDate = "12-31-99";
  door.caller.LastDateOn = "01-14-96";
  door.caller.LastTimeOn = "21:30";
  t.uart->PeerSend(typed);
  // A pause whose keys are all taken would wait out the keyboard time-out and close the call.
  t.LeaveWhenSpent([] {});

  Expected expected = Model(door, text);
  std::string prefix;
  const bool print = flags & 2;
  if (print && (flags & 4)) {
    // Centred on the 80 columns from the cursor at column 1: the blanks go before the text.
    if (t.Run([&] { DoorCenter(door, text); }) != fuzz::FuzzDoor::kReturned) return 0;
    const int free = 80 - static_cast<int>(expected.plain.size());
    const int centre = free >= 0 ? free / 2 : -((1 - free) / 2);
    if (centre > 1) prefix.assign(static_cast<size_t>(centre - 1), ' ');
  }
  if (expected.modelled) FUZZ_CHECK_EQ(PlainText(door, text), expected.plain);

  const std::string before = text;
  const auto outcome = t.Run([&] {
    if (print) DoorPrint(door, text, 0, newlines, colour);
    else DoorOutput(door, text);
  });
  if (outcome != fuzz::FuzzDoor::kReturned || !expected.modelled) return 0;

  std::string wanted = door.caller.GraphicsMode != 0 ? expected.ansi : expected.plain;
  if (print) {
    const std::string line_ends = [&] {
      std::string ends;
      for (int k = 0; k < newlines; ++k) ends += "\r\n";
      return ends;
    }();
    const std::string colour_sequence =
        door.caller.GraphicsMode != 0 && colour != KeepColour ? Sequence(colour, 0) : "";
    wanted = colour_sequence + prefix + wanted + line_ends;
    // DoorPrint writes the centring blanks back into the caller's text.
    FUZZ_CHECK_EQ(text, prefix + before);
  }
  FUZZ_CHECK_EQ(t.Sent(), wanted);
  return 0;
}
