// DoorPrint and DoorOutput: texts with embedded codes to the caller and the local window.
#include "terminal/output.h"
#include "driver/serial.h"
#include "terminal/embedded_codes.h"
#include "terminal/macros.h"
#include "terminal/status_line.h"
#include "terminal/time_limit.h"

namespace {

void SendAttribute(Door& door, const char* sequence) {
  if (door.caller.GraphicsMode != 0) DoorSend(door, sequence);
}

// A run of ordinary characters goes to the ring in one piece: one send per run, not per byte.
void OutputPlain(Door& door, const std::string& run) {
  if (!door.caller.Local()) {
    int err = 0;
    ComSend(door.driver, CallerPort(door), run, err);
    // A full ring (the modem holding the line) would lose the characters: wait for room instead.
    if (err == ComErrTxFull) DoorSend(door, run);
  }
  if (door.out.LocalQuiet == 0) LocalWrite(door, run, 0);
}

void OutputCode(Door& door, const std::string& text, size_t at, const EmbeddedCode& code) {
  OutputState& out = door.out;
  switch (code.kind) {
    case CodeKind::Plain: OutputPlain(door, text.substr(at, code.length)); break;
    case CodeKind::Blink:  // @Xb
      SendAttribute(door, "\x1b[5m");
      LocalColour(door, out.ForeColour + 16, out.BackColour);
      break;
    case CodeKind::Inverse:  // @Xi
      SendAttribute(door, "\x1b[7m");
      LocalColour(door, out.BackColour, out.ForeColour);
      break;
    case CodeKind::Normal:  // @Xn
      SendAttribute(door, "\x1b[0m");
      LocalColour(door, out.ForeColour, out.BackColour);
      break;
    case CodeKind::Colour:  // @Xbf
      DoorSend(door, DoorColour(door, code.foreground, code.background));
      break;
    case CodeKind::Macro: {
      std::string value = MacroValue(door, text.substr(at, code.length));
      DoorSend(door, value);
      LocalWrite(door, value, 0);
      break;
    }
    case CodeKind::AtAt:
    case CodeKind::LoneAt: break;
  }
}

void AfterOutput(Door& door) {
  door.host.console.MaybeRefresh(door.host.video);
  if (!door.caller.Local() && CarrierPresent(door) == 0) CarrierLost(door);
}

// The steps DoorPrint takes before the text: its colour, the centring, the blink, the time check.
void BeforePrint(Door& door, std::string& text, int colour) {
  OutputState& out = door.out;
  DoorSend(door, DoorColour(door, colour, out.BackColour));
  if (out.CentreColumn != 0) {
    text.insert(0, static_cast<size_t>(CentrePad(door)), ' ');
    out.CentreColumn = 0;
  }
  if (out.BlinkNext == 1) {
    // The caller's copy blinks until this reset; the local copy is set back before it is written.
    text += "\x1b[0m";
    LocalColour(door, colour == KeepColour ? out.ForeColour : colour, 0);
    out.BlinkNext = 0;
  }
  if (out.SkipTimeCheck != "N") {
    int minutes = MinutesLeft(door);
    door.caller.MinutesRemaining = static_cast<float>(minutes);
    const int fore = out.ForeColour, back = out.BackColour, level = door.time.WarnLevel;
    TimeCheck(door, minutes);
    // A warning leaves its light red behind; the line itself keeps the colour it was given.
    if (door.time.WarnLevel != level) DoorSend(door, DoorColour(door, fore, back));
  } else {
    out.SkipTimeCheck = "Y";
  }
}

void AfterPrint(Door& door, int beep, int newlines) {
  if (beep == 1) DoorBeep(door);
  if (newlines > 0) DoorNewLines(door, newlines);
}

}  // namespace

void DoorOutput(Door& door, const std::string& shown) {
  StatusLine(door);
  // Scanned from a copy: a pause macro reads a new answer, and the text shown may be that answer.
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): shown can change during the scan
  const std::string text = shown;
  const size_t length = text.size();
  for (size_t at = 0; at < length;) {
    EmbeddedCode code = NextCode(text, at);
    if (code.kind == CodeKind::Plain) {
      size_t end = at + 1;
      while (end < length && NextCode(text, end).kind == CodeKind::Plain) ++end;
      code.length = end - at;
    }
    OutputCode(door, text, at, code);
    at += code.length;
  }
  AfterOutput(door);
}

void DoorPrintLiteral(Door& door, const std::string& text, int beep, int newlines, int colour) {
  std::string shown = text;
  BeforePrint(door, shown, colour);
  StatusLine(door);
  OutputPlain(door, shown);
  AfterOutput(door);
  AfterPrint(door, beep, newlines);
}

std::string PlainText(Door& door, const std::string& measured) {
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): measured can change, as above
  const std::string text = measured;  // as in DoorOutput: a pause may replace the original
  std::string visible;
  for (size_t at = 0; at < text.size();) {
    EmbeddedCode code = NextCode(text, at);
    if (code.kind == CodeKind::Plain) visible += text[at];
    if (code.kind == CodeKind::Macro) visible += MacroValue(door, text.substr(at, code.length));
    at += code.length;
  }
  return visible;
}

void DoorPrint(Door& door, std::string& text, int beep, int newlines, int colour) {
  BeforePrint(door, text, colour);
  DoorOutput(door, text);
  AfterPrint(door, beep, newlines);
}

void DoorPrint(Door& door, std::string&& text, int beep, int newlines, int colour) {
  std::string own = std::move(text);
  DoorPrint(door, own, beep, newlines, colour);
}
