#include "door/local_login.h"

#include "driver/windows.h"
#include "dropfiles/names.h"
#include "dropfiles/reader_steps.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/time_limit.h"

namespace {

// The console's line input holds at most this many characters; further keys are not taken.
constexpr std::size_t kLineLimit = 255;

// Waits for the next key at the local keyboard, the screen drawn first so the sysop sees the prompt.
// A request to end (SIGTERM) ends the run here too, through the normal shutdown.
std::string NextLocalKey(Door& door) {
  for (;;) {
    ActOnPendingSignal(door);
    std::string key = door.host.keyboard.ReadKey();
    if (!key.empty()) return key;
    door.host.console.Refresh(door.host.video);
    door.host.waiter.Wait(50);
  }
}

// One typed line up to Enter, echoed; Backspace takes the last character back.
std::string LocalLine(Door& door) {
  std::string line;
  for (;;) {
    const std::string key = NextLocalKey(door);
    const unsigned char c = static_cast<unsigned char>(key[0]);
    if (key.size() != 1) continue;  // extended keys mean nothing here
    if (c == 13) break;
    if (c == 8) {
      if (!line.empty()) {
        line.pop_back();
        LocalWrite(door, "\b \b", 0);
      }
    } else if (c >= 32 && line.size() < kLineLimit) {
      line += key;
      LocalWrite(door, key, 0);
    }
  }
  LocalWrite(door, "", 1);
  return line;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Capitals(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

std::string LocalInputItem(Door& door, const std::string& prompt) {
  for (;;) {
    LocalWrite(door, prompt + "? ", 0);
    std::string answer = Trimmed(LocalLine(door));
    if (answer.find(',') == std::string::npos) return answer;
    LocalWrite(door, "Redo from start", 1);
  }
}

void LocalLogin(Door& door) {
  CallerRecord& caller = door.caller;
  SetSysopFullName(caller);
  caller.BaudRate = 1;
  caller.DownloadLimitK = 999;
  int err = 0;
  WinClear(door.driver, 1, err);
  WinClear(door.driver, 2, err);

  LocalColour(door, 14, 0);
  caller.UserName = Capitals(LocalInputItem(door, "Please enter your full complete name"));
  SplitNameWithoutBlank(caller);
  LocalColour(door, 10, 0);
  const std::string ansi = LocalInputItem(door, "Do you want ANSI graphics (Y/N)");
  caller.GraphicsMode = !ansi.empty() && (ansi[0] == 'Y' || ansi[0] == 'y') ? 1 : 0;

  caller.TimeAllowed = 500;
  caller.PortNumber = 0;
  const int now = door.host.clock.SecondsSinceMidnight();
  SetEntryTimes(caller, now, FormatTimeOfDay(now));
  caller.MinutesRemaining = static_cast<float>(MinutesLeft(door));
  caller.PageBell = kOn;
  caller.CallerAlarm = kOn;
  caller.PrinterOn = kOff;
  caller.NodeNumber = 1;
  door.out.LocalQuiet = 0;
  door.out.ForeColour = 7;
}
