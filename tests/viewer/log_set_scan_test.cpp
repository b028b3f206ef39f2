// The scan of a whole mail log: binkd's layout, the rotated and compressed files read as one log,
// the files that cannot be read, and the door's looks at the line while a long log is read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/serial.h"
#include "dropfiles/gzip_bytes.h"
#include "fakes/fakes.h"
#include "host/program_end.h"
#include "host/signals.h"
#include "viewer/log_scan.h"
#include "viewer/viewer.h"
#include "viewer_run.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// One binkd run on a day: the empty line binkd leaves before it, then its lines.
std::string BinkdRun(const std::string& day, const std::string& what) {
  return "\n  " + day + " Dec 05:42:52 [100] BEGIN, binkd\n+ " + day + " Dec 05:42:53 [101] " + what +
         "\n- " + day + " Dec 05:42:54 [101] SYS Node B\n";
}

struct SetScan {
  Lines entries;
  Lines notes;
  const LogLayout* layout = nullptr;
};

SetScan ScanSet(const std::string& log, const std::string& day, const LogLayout* forced = nullptr) {
  ViewerState state;
  state.LogPath = log;
  state.DayText = day;
  state.MonthName = "Dec";
  state.ForcedLayout = forced;
  SetScan scan;
  ScanHooks hooks;
  hooks.note = [&scan](const std::string& text) { scan.notes.push_back(text); };
  OpenLogSet(state, hooks);
  ScanLogSet(state, hooks);
  scan.entries = state.ActivityLines;
  scan.layout = state.Layout;
  return scan;
}

TEST(BinkdScan, TheDayAtColumnsThreeToEightAndNoEmptyEntries) {
  const std::string dir = MakeTempDir();
  const struct {
    const char* name;
    std::string bytes;
    Lines entries;
  } cases[] = {
      {"from the first line of the day", BinkdRun("02", "call to 2:9999/2") + BinkdRun("03", "call to 2:9999/3"),
       {"  03 Dec 05:42:52 [100] BEGIN, binkd", "+ 03 Dec 05:42:53 [101] call to 2:9999/3", "- 03 Dec 05:42:54 [101] SYS Node B"}},
      {"later days kept, their empty lines not", BinkdRun("03", "a") + BinkdRun("04", "b"),
       {"  03 Dec 05:42:52 [100] BEGIN, binkd", "+ 03 Dec 05:42:53 [101] a", "- 03 Dec 05:42:54 [101] SYS Node B",
        "  04 Dec 05:42:52 [100] BEGIN, binkd", "+ 04 Dec 05:42:53 [101] b", "- 04 Dec 05:42:54 [101] SYS Node B"}},
      // The date elsewhere in a line, or almost at its place, starts nothing.
      {"the date elsewhere", BinkdRun("02", "TIME Thu, 03 Dec 2026 10:01:00") + "+  3 Dec 05:42:53 [1] x\n+ 03-Dec 05:42:53 [1] x\n", {}},
      {"no such day", BinkdRun("01", "a") + BinkdRun("02", "b"), {}},
  };
  for (const auto& c : cases) {
    WriteFileBytes(dir + "/binkd.log", c.bytes);
    const SetScan scan = ScanSet(dir + "/binkd.log", "03");
    EXPECT_EQ(scan.layout, &BinkdLogLayout()) << c.name;
    EXPECT_EQ(scan.entries, c.entries) << c.name;
  }
}

TEST(BinkdScan, LogLayoutForcesTheLayout) {
  const std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/binkd.log", BinkdRun("03", "a"));
  EXPECT_EQ(ScanSet(dir + "/binkd.log", "03", &DosLogLayout()).entries, Lines{});
  // And the other way: a DOS mailer's log read as binkd's finds nothing of its date.
  WriteFileBytes(dir + "/FD.LOG", "----------  Thu 03 Dec 26, Quayside Mail 1.40\r\n+ 02:22:37  Address\r\n");
  EXPECT_EQ(ScanSet(dir + "/FD.LOG", "03").entries.size(), 2u);
  EXPECT_EQ(ScanSet(dir + "/FD.LOG", "03", &BinkdLogLayout()).entries, Lines{});
}

// Debian's rotation: binkd, binkd.1 (not yet compressed), binkd.2.gz and older.
class RotatedSet : public ::testing::Test {
 protected:
  void SetUp() override {
    Put("binkd.4.gz", GzipBytes(BinkdRun("01", "one")));
    Put("binkd.3.gz", GzipBytes(BinkdRun("02", "two")));
    Put("binkd.2.gz", GzipBytes(BinkdRun("03", "three")));
    Put("binkd.1", BinkdRun("04", "four"));
    Put("binkd", BinkdRun("05", "five"));
  }
  void Put(const std::string& name, const std::string& bytes) { WriteFileBytes(dir + "/" + name, bytes); }
  // The "+" lines of a scan: one per run.
  static Lines Calls(const SetScan& scan) {
    Lines calls;
    for (const std::string& entry : scan.entries)
      if (entry.starts_with("+")) calls.push_back(entry.substr(24));
    return calls;
  }
  std::string dir = MakeTempDir();
};

TEST_F(RotatedSet, ADayInACompressedFileReadsOnThroughTheNewerFiles) {
  const SetScan scan = ScanSet(dir + "/binkd", "02");
  EXPECT_EQ(scan.layout, &BinkdLogLayout());
  EXPECT_EQ(Calls(scan), (Lines{"two", "three", "four", "five"}));
  EXPECT_EQ(scan.entries.size(), 12u);
  EXPECT_EQ(scan.entries.front(), "  02 Dec 05:42:52 [100] BEGIN, binkd");
  EXPECT_TRUE(scan.notes.empty());
  EXPECT_EQ(Calls(ScanSet(dir + "/binkd", "05")), (Lines{"five"}));
  EXPECT_EQ(Calls(ScanSet(dir + "/binkd", "01")), (Lines{"one", "two", "three", "four", "five"}));
  EXPECT_EQ(ScanSet(dir + "/binkd", "06").entries, Lines{});
}

TEST_F(RotatedSet, AFileThatCannotBeReadIsSkippedWithANote) {
  fs::remove(dir + "/binkd.3.gz");
  ASSERT_EQ(mkfifo((dir + "/binkd.3.gz").c_str(), 0600), 0);  // would block a reader for ever
  // Long lines of digits that do not compress, so the damage lands well after the run's lines
  // and the list does not fill up before it.
  std::string noise;
  for (unsigned n = 1; noise.size() < 200000; n = n * 1103515245u + 12345u) {
    noise += "- 03 Dec 05:42:55 [101] ";
    for (int part = 0; part < 30; ++part, n = n * 1103515245u + 12345u) noise += std::to_string(n >> 8);
    noise += "\n";
  }
  std::string damaged = GzipBytes(BinkdRun("03", "three") + noise);
  damaged[damaged.size() / 2] ^= 0x55;
  Put("binkd.2.gz", damaged);
  const SetScan scan = ScanSet(dir + "/binkd", "01");
  EXPECT_EQ(Calls(scan), (Lines{"one", "three", "four", "five"}));
  ASSERT_EQ(scan.notes.size(), 2u);
  EXPECT_EQ(scan.notes[0], dir + "/binkd.3.gz: not a regular file, skipped");
  EXPECT_EQ(scan.notes[1], dir + "/binkd.2.gz: unreadable past this point, skipped");
}

TEST_F(RotatedSet, TheLogGoneSinceItsRotationLeavesTheRotatedFiles) {
  fs::remove(dir + "/binkd");
  const SetScan scan = ScanSet(dir + "/binkd", "03");
  EXPECT_EQ(Calls(scan), (Lines{"three", "four"}));
  ASSERT_EQ(scan.notes.size(), 1u);
  EXPECT_NE(scan.notes[0].find("No such file"), std::string::npos) << scan.notes[0];
}

TEST(OpenLogSet, TheConfiguredFileDecidesTheFailure) {
  const std::string dir = MakeTempDir();
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  const struct {
    std::string path;
    bool missing;
  } cases[] = {{dir + "/binkd", true}, {dir + "/nowhere/binkd", true}, {"", true},
               {dir + "/fifo", false}, {"/dev/zero", false}, {dir, false}};
  for (const auto& c : cases) {
    try {
      ScanSet(c.path, "03");
      ADD_FAILURE() << c.path << " read";
    } catch (const LogFailure& failure) {
      EXPECT_EQ(failure.missing, c.missing) << c.path;
    }
  }
}

// A log far too long to read in a test's time (a sparse file: a hole of NULs): the scan answers
// to what the line and the signals say long before its end.
class LongScan : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSignalHandlers();
    TakePendingSignal();
    std::filesystem::resize_file(Touch(), std::uintmax_t{8} << 30);
  }
  void TearDown() override {
    TakePendingSignal();
    for (int s : {SIGHUP, SIGTERM, SIGINT, SIGPIPE}) std::signal(s, SIG_DFL);
  }
  std::string Touch() {
    WriteFileBytes(log, "");
    return log;
  }
  // True when the scan ended the call.
  bool Scan(TestDoor& test) {
    ViewerState state;
    state.LogPath = log;
    state.DayText = "03";
    state.MonthName = "Dec";
    try {
      const ScanHooks hooks = DoorScanHooks(test.door);
      OpenLogSet(state, hooks);
      ScanLogSet(state, hooks);
    } catch (const ProgramEnd&) {
      return true;
    }
    return false;
  }
  static bool ScreenHas(TestDoor& test, const std::string& text) {
    for (int row = 1; row <= 25; ++row)
      if (test.Row(row).find(text) != std::string::npos) return true;
    return false;
  }
  std::string log = MakeTempDir() + "/huge.log";
};

TEST_F(LongScan, TheCallersHangUpEndsIt) {
  TestDoor test(2400);
  test.uart->SetCarrier(false);
  ComServiceOnce(test.driver);  // what the port's service thread does in a call
  EXPECT_TRUE(Scan(test));
  EXPECT_TRUE(ScreenHas(test, "Carrier Dropped..."));
}

TEST_F(LongScan, SighupAndSigtermEndIt) {
  for (int s : {SIGHUP, SIGTERM}) {
    TestDoor test(2400);
    std::raise(s);
    EXPECT_TRUE(Scan(test)) << s;
    EXPECT_EQ(ScreenHas(test, "Carrier Dropped..."), s == SIGHUP) << s;
    EXPECT_TRUE(ScreenHas(test, "Closing Door")) << s;
  }
}

// The whole call on a binkd log: each entry in its mark's colour, blank marks light grey, and
// configuration line 6 forcing the layout.
TEST(BinkdCall, EntriesInTheirMarksColours) {
  TestDoor test;
  test.fake.clock.SetDate("12-03-2026");
  ViewerRun run(test);
  run.WriteLog(BinkdRun("02", "x") + BinkdRun("03", "call") + "? 03 Dec 09:30:00 [25] connection failed\n! 03 Dec 09:31:00 [20] got signal #15.\n");
  ASSERT_TRUE(run.Run({"", "E"}));
  ASSERT_EQ(run.prompts.size(), 2u);
  const PromptScreen& s = run.prompts[1];
  const Lines rows = {Text(s, 1), Text(s, 2), Text(s, 3), Text(s, 4), Text(s, 5)};
  EXPECT_EQ(rows, (Lines{"  03 Dec 05:42:52 [100] BEGIN, binkd", "+ 03 Dec 05:42:53 [101] call",
                         "- 03 Dec 05:42:54 [101] SYS Node B", "? 03 Dec 09:30:00 [25] connection failed",
                         "! 03 Dec 09:31:00 [20] got signal #15."}));
  const int colours[] = {7, 11, 10, 12, 12};
  for (int row = 1; row <= 5; ++row) EXPECT_EQ(Foreground(s, row, 3), colours[row - 1]) << row;
}

TEST(BinkdCall, ConfigurationLineSixForcesALayout) {
  for (const auto& [setting, shown] : {std::pair{"LOGLAYOUT=dos", 0}, std::pair{"loglayout=BINKD  ", 3},
                                       std::pair{"LOGLAYOUT=AUTO", 3}, std::pair{"something else", 3}}) {
    TestDoor test;
    test.fake.clock.SetDate("12-03-2026");
    ViewerRun probe(test);
    ViewerRun run(test, {"C:\\BBS\\DOOR.SYS", "Harbour BBS", "Ann", "Pike", probe.LogPath(), setting});
    probe.WriteLog(BinkdRun("03", "call"));
    ASSERT_TRUE(run.Run({"", "", "E"})) << setting;
    const std::string first = Text(run.prompts.at(1), 1);
    EXPECT_EQ(first.starts_with("There was no activity"), shown == 0) << setting << ": " << first;
  }
}

}  // namespace
