#pragma once
#include <memory>
#include <string>

#include "dropfiles/caller_record.h"
#include "dropfiles/line_reader.h"
#include "host/host.h"
#include "terminal/caller_keys.h"

struct Driver;
struct StatusDrawn;

constexpr int KeepColour = -5;

// Settings the door (start-up and the program built on it) gives the framework.
struct DoorSettings {
  std::string ProgramFile;
  std::string ProgramVersion;
  std::string ExitMessage;
  int ExitColour = 0;
  std::string ReturnMessage;
  int ReturnColour = 0;
  int InputColour = 11;
  int VideoSegment = 0xB800;
  int NetworkMode = 0;
  std::string AllowedKeys;         // bytes 1..255 unless the door narrows it
  std::string DefaultAllowedKeys;  // bytes 1..255, in force during a chat
  int InputTimeout = 300;          // seconds without an accepted key
  bool NoShell = false;            // NOSHELL: F5 does nothing
  // The caller's link as the command line names it ("stdio", "fd:5", "tcp:127.0.0.1:2323"), or
  // empty for the drop file's port; whether it speaks telnet unless TELNET or RAW say otherwise.
  std::string LinkSpec;
  bool LinkTelnetByDefault = false;
  int TelnetOption = -1;                    // TELNET 1, RAW 0, neither -1
  bool Utf8 = false;                        // UTF8: the caller's terminal speaks UTF-8
  bool Cp437 = false;                       // CP437: it speaks code page 437, so it is not asked
  bool AskUtf8 = false;                     // the link was opened to ask the terminal which it speaks
  int CharModeOption = -1;                  // CHARMODE=ON 1, CHARMODE=OFF 0, neither -1
  std::string ScreenSaveFile = "PL40.BSV";  // the local screen while the sysop is in the shell
  std::string ScreenSaveError;              // why the last ScreenSave wrote nothing, or ""
  std::string IrqToken;                     // "IRQ=5" as typed on the command line, or empty
  std::string AddressToken;                 // "ADDR=&H2E8" as typed, or empty
  int32_t LockedRate = 0;                   // "LOCKED:" rate, 0 when not locked
  std::unique_ptr<LineReader> ConfigFile;   // open after line 4 until the program reads line 5
};

// Output state: colours, paging and the one-shot switches of the next DoorPrint.
struct OutputState {
  int ForeColour = 0;
  int BackColour = 0;
  int LineCount = 0;
  int PageMode = 0;  // 0 none, 1 More prompt, 2 press-any-key prompt
  int BlinkNext = 0;
  int CentreColumn = 0;
  std::string SkipTimeCheck;  // "N": the next DoorPrint skips its time check
  int ActiveWindow = 1;
  int LocalQuiet = 0;
  int LastRefreshMs = -1;                   // console redraw throttle
  std::shared_ptr<StatusDrawn> StatusRows;  // the status rows' last redraw (status_line.cpp)
};

// Input state: the answer being typed and the More prompt's request fields.
struct InputState {
  std::string InputText;
  int NoEnterLineEnd = 0;
  CallerKeys Keys;  // the caller's bytes decoded into keys, across reads and answers
  std::string MoreWord;
  std::string MoreText;
  std::string MoreResult;
  int Deadline = 0;  // keyboard deadline of the running DoorInput, seconds since midnight
};

// How a call ended, for the line the system log gets at its end.
enum class CallEnd { kNormal, kCarrierLost, kTimeUp, kKeyboardTimeOut, kSysop, kSignal };

// Time-limit state.
struct TimeState {
  int WarnLevel = 0;                   // last warning given: 0 none, 5, 3, 1; 99 once time is up
  bool Closing = false;                // DoorClose has begun (a carrier loss inside it re-enters once)
  int LastMinute = -1;                 // minute of the day MinutesLeft last saw; -1 before the first look
  int DayMinutes = 0;                  // 1440 for every midnight passed since the call began
  int StartSecond = -1;                // seconds since midnight when the door started; -1 before
  CallEnd EndedBy = CallEnd::kNormal;  // set by the DoorClose that began the shutdown
};

// One call, start to end. Created once in main (or by a test over fakes) and passed everywhere.
struct Door {
  Door(Driver& driver_, Host& host_) : driver(driver_), host(host_) {}
  CallerRecord caller;
  DoorSettings settings;
  OutputState out;
  InputState in;
  TimeState time;
  Driver& driver;
  Host& host;
};
