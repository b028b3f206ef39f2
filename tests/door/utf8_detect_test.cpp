// Whether the caller's terminal speaks UTF-8, found before the first screen.
#include <gtest/gtest.h>

#include <functional>

#include "door/door_start.h"
#include "door/remote_door.h"
#include "door/utf8_detect.h"
#include "driver/serial.h"
#include "link/utf8_probe.h"
#include "terminal/input.h"

namespace {

const std::string kData = TIDMRK_TEST_DATA "/door/";

std::string BbsDirectory(const std::string& door_sys) {
  const std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/DOOR.SYS", door_sys);
  WriteFileBytes(dir + "/TIDMRK.CFG", dir + "/DOOR.SYS\r\nBoard\r\nRobin\r\nTidewell\r\nFD.LOG\r\n");
  return dir + "/TIDMRK.CFG";
}

// A terminal on the caller's line: once the question has arrived whole it answers as `answer`
// says, given the column it stood in before and after the two bytes (none: it never answers).
struct Terminal {
  std::function<std::string(int before, int after)> answer;
  int columns_moved = 1;    // a UTF-8 terminal moves one column for the two bytes, code page 437 two
  std::string typed_first;  // keys the caller typed before the question came
};

struct ProbeRun {
  RemoteDoor t;
  SimUart* uart = nullptr;
  int waits = 0;

  void Start(const Terminal& terminal, const std::vector<std::string>& options, const std::string& drop) {
    t.driver.background_service = false;
    uart = &t.bus.Add(1, 0x3F8);
    bool answered = false;
    t.fake.waiter.on_wait = [&, terminal, answered]() mutable {
      ++waits;
      ComServiceOnce(t.driver);
      if (!answered && uart->PeerReceived().find(Utf8ProbeText()) != std::string::npos) {
        answered = true;
        if (terminal.answer)
          uart->PeerSend(terminal.typed_first + terminal.answer(1, 1 + terminal.columns_moved));
      }
      ComServiceOnce(t.driver);
    };
    std::vector<std::string> args = {BbsDirectory(drop)};
    args.insert(args.end(), options.begin(), options.end());
    DoorStart(t.door, args);
  }
};

std::string Report(int column) { return "\x1b[7;" + std::to_string(column) + "R"; }
std::string TwoReports(int before, int after) { return Report(before) + Report(after); }

std::string RemoteDrop() { return ReadFileBytes(kData + "remote.sys"); }
std::string NoAnsiDrop() {
  std::string drop = RemoteDrop();
  drop.replace(drop.find("\r\nGR\r\n"), 6, "\r\nNG\r\n");
  return drop;
}

TEST(DetectUtf8, TheTerminalsAnswerDecides) {
  struct Case {
    const char* name;
    Terminal terminal;
    bool utf8;
    int owed;
  } cases[] = {
      {"a UTF-8 terminal", {TwoReports, 1, ""}, true, 0},
      {"a code page 437 terminal", {TwoReports, 2, ""}, false, 0},
      {"keys typed meanwhile", {TwoReports, 1, "12-2"}, true, 0},
      {"no answer", {nullptr, 1, ""}, false, 2},
      {"only one answer", {[](int before, int) { return Report(before); }, 1, ""}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeRun run;
    run.Start(c.terminal, {"STDIO"}, RemoteDrop());
    EXPECT_EQ(run.t.door.settings.Utf8, c.utf8);
    ASSERT_EQ(run.t.bus.probe_ends.size(), 1u);
    EXPECT_EQ(run.t.bus.probe_ends[0].utf8, c.utf8);
    EXPECT_EQ(run.t.bus.probe_ends[0].answers_owed, c.owed);
    EXPECT_EQ(run.t.bus.links[1], "stdio,utf8probe");
    // The question, then the line erased once more; nothing of the answers (or of what was typed
    // before the door was ready) is left for the first prompt.
    EXPECT_EQ(run.uart->PeerReceived(), Utf8ProbeText() + Utf8ProbeEraseText());
    EXPECT_EQ(RemoteKeyCount(run.t.door), 0);
    EXPECT_EQ(run.uart->PeerPending(), 0u);
  }
}

// With no answer the door waits about a second, without spinning, and goes on in code page 437.
TEST(DetectUtf8, NoAnswerWaitsAMomentOnly) {
  ProbeRun run;
  const long long before = run.t.fake.clock.TotalMs();
  run.Start({nullptr, 1, ""}, {"STDIO"}, RemoteDrop());
  const long long waited = run.t.fake.clock.TotalMs() - before;
  EXPECT_GE(waited, 1000);
  EXPECT_LE(waited, 1100);
  EXPECT_LE(run.waits, 5);
}

TEST(DetectUtf8, WhoIsAsked) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool no_ansi;
    std::string env_link;
    bool asked;
  } cases[] = {
      {"standard I/O", {"STDIO"}, false, "", true},
      {"an inherited socket", {"SOCKET=0"}, false, "", true},
      {"a connection the door makes", {"CONNECT=2323"}, false, "", true},
      {"DOOR_COM1 naming standard I/O", {}, false, "stdio", true},
      {"UTF8 given", {"STDIO", "UTF8"}, false, "", false},
      {"CP437 given", {"STDIO", "CP437"}, false, "", false},
      {"a caller without ANSI", {"STDIO"}, true, "", false},
      {"a serial line", {}, false, "", false},
      {"DOOR_COM1 naming a device", {}, false, "/dev/ttyUSB0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeRun run;
    if (!c.env_link.empty()) run.t.fake.system.env["DOOR_COM1"] = c.env_link;
    run.Start({TwoReports, 1, ""}, c.options, c.no_ansi ? NoAnsiDrop() : RemoteDrop());
    EXPECT_EQ(run.t.door.settings.AskUtf8, c.asked);
    EXPECT_EQ(run.uart->PeerReceived().find("\x1b[6n") != std::string::npos, c.asked);
    EXPECT_EQ(run.t.bus.links[1].find(",utf8probe") != std::string::npos, c.asked);
    EXPECT_EQ(run.t.door.settings.Utf8, c.asked || std::string(c.name) == "UTF8 given");
  }
}

}  // namespace
