// Which log lines the scan keeps, and how it splits connect lines, straight from log bytes.
#include "viewer/log_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fakes/fakes.h"
#include "fakes/line_rules.h"

namespace {

// Holds the two results the tests compare, taken out of the viewer state that ScanBytes drops on
// return.
struct Scan {
  std::vector<std::string> entries;
  bool cut = false;
};

// Puts the bytes into a real file, since OpenLog takes a path, and scans them with a fresh state
// so that no match carries over from an earlier scan. The default day and month are those of
// kBanner15.
Scan ScanBytes(const std::string& bytes, const std::string& day = "15", const std::string& month = "Jan") {
  const std::string path = MakeTempDir() + "/FD.LOG";
  WriteFileBytes(path, bytes);
  ViewerState state;
  state.DayText = day;
  state.MonthName = month;
  auto log = OpenLog(path);
  ScanLog(*log, state);
  return {state.ActivityLines, state.Cut};
}

// Ten dashes, two blanks, the weekday and one more blank fill columns 1 to 16, so the day lands on
// 17-18 and the month on 20-22, where the scan looks. A change to this prefix would stop the
// banners from matching.
const std::string kBanner14 = "----------  Sun 14 Jan 96, Quayside Mail 1.40";
const std::string kBanner15 = "----------  Mon 15 Jan 96, Quayside Mail 1.40";
const std::string kBanner16 = "----------  Tue 16 Jan 96, Quayside Mail 1.40";

struct ScanCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> entries;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScanCase. Without it, a failing case would be shown as a dump of the object's raw bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

// The LF CR inside does not end the line. The scan splits there into two entries, and the blank
// after the pair belongs to neither.
const std::string kConnect = "= 02:22:35  CONNECT\n\r 14400/ARQ/V32BIS";

const ScanCase kCases[] = {
    {"EmptyLog", "", {}},
    {"NoLineMatches", kBanner14 + "\r\n+ 10:00:00  x\r\n" + kBanner16 + "\r\n", {}},
    {"OnlyTheLastLineMatches", kBanner14 + "\r\n" + kBanner15, {kBanner15}},
    {"EverythingAfterTheFirstMatchIsKept",
     kBanner14 + "\r\na\r\n" + kBanner15 + "\r\nb\r\n" + kBanner16 + "\r\nc\r\n" + kBanner14 + "\r\n",
     {kBanner15, "b", kBanner16, "c", kBanner14}},
    // Columns 17-18 and 20-22, not the whole banner: any line with them there starts the list.
    {"MatchIsByColumnsOnly", "x               15 Jan\r\nrest\r\n", {"x               15 Jan", "rest"}},
    {"MatchIsExactCase", "x               15 JAN\r\nx               15 jan\r\n", {}},
    {"ShortLineNeverMatches", "x               15 Ja\r\n", {}},
    {"ConnectLineSplits",
     kBanner15 + "\r\n" + kConnect + "\r\n",
     {kBanner15, "= 02:22:35  CONNECT", "14400/ARQ/V32BIS"}},
    {"ConnectSecondHalfAtMost70",
     kBanner15 + "\r\n= 02:22:35  CONNECT\n\r " + std::string(75, 'x') + "\r\n",
     {kBanner15, "= 02:22:35  CONNECT", std::string(70, 'x')}},
    {"ConnectWithNothingAfterThePair",
     kBanner15 + "\r\n= 02:22:35  CONNECT\n\r\r\n",
     {kBanner15, "= 02:22:35  CONNECT", ""}},
    {"ConnectWithoutCrKeptWhole",
     kBanner15 + "\r\n= 02:30:00  CONNECT 2400\r\n= 02:31:00  CONNECT\n 9600\r\n",
     {kBanner15, "= 02:30:00  CONNECT 2400", "= 02:31:00  CONNECT\n 9600"}},
    {"ConnectElsewhereOnTheLineKeptWhole",
     kBanner15 + "\r\n= 02:22:35 CONNECT\n\r 2400\r\n",
     {kBanner15, "= 02:22:35 CONNECT\n\r 2400"}},
    {"ConnectBeforeTheDateSkipped", kConnect + "\r\n" + kBanner15 + "\r\n", {kBanner15}},
    {"LongLineCutPastWhatIsShown",
     kBanner15 + "\r\n" + std::string(300, 'y') + "\n\r" + std::string(70000, 'x') + "\r\nz",
     {kBanner15, std::string(256, 'y'), "z"}},
    {"NulsDropped", kBanner15 + "\r\n" + std::string("a\0b\r\n", 5), {kBanner15, "ab"}},
};

class ScanLogCases : public ::testing::TestWithParam<ScanCase> {};

// No case comes near the limit of a thousand entries, so the cut flag must stay false in all of
// them.
TEST_P(ScanLogCases, KeepsTheRightEntries) {
  const ScanCase& c = GetParam();
  const Scan scan = ScanBytes(c.bytes);
  EXPECT_EQ(scan.entries, c.entries);
  EXPECT_FALSE(scan.cut);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Viewer, ScanLogCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

std::string Lines(int count, const std::string& prefix = "e") {
  std::string bytes;
  for (int n = 0; n < count; ++n) bytes += prefix + std::to_string(n) + "\r\n";
  return bytes;
}

// The banner is the first entry, which leaves 999 places: e0 to e998 fill them and e999 is the
// first line refused.
TEST(ScanLogLimit, StopsAtAThousandAndSaysSo) {
  const Scan scan = ScanBytes(kBanner15 + "\r\n" + Lines(1500));
  ASSERT_EQ(scan.entries.size(), 1000u);
  EXPECT_EQ(scan.entries.back(), "e998");
  EXPECT_TRUE(scan.cut);
}

// The banner and 999 lines fill the list exactly. The flag tells that something was left out, not
// that the list is full.
TEST(ScanLogLimit, ExactlyAThousandIsNotCut) {
  const Scan scan = ScanBytes(kBanner15 + "\r\n" + Lines(999));
  EXPECT_EQ(scan.entries.size(), 1000u);
  EXPECT_FALSE(scan.cut);
}

// The banner and 998 lines leave one place, but a connect line needs two: its first half becomes
// entry 1000 and its second half sets the flag.
TEST(ScanLogLimit, ConnectLineAtTheLimitKeepsItsFirstHalf) {
  const Scan scan = ScanBytes(kBanner15 + "\r\n" + Lines(998) + kConnect + "\r\n");
  ASSERT_EQ(scan.entries.size(), 1000u);
  EXPECT_EQ(scan.entries.back(), "= 02:22:35  CONNECT");
  EXPECT_TRUE(scan.cut);
}

// A mail log of random days: banners, events, connect lines with their LF CR, now and then a
// NUL, a lone LF, a CR-only end or an LF CR put anywhere in a line, and lines whose tail after
// an LF CR looks like the banner of the day asked for.
std::string RandomLog(std::mt19937& random, int lines) {
  const char* months[] = {"Jan", "Feb", "Dec"};
  std::uniform_int_distribution<int> pick(0, 99);
  std::string bytes;
  for (int n = 0; n < lines; ++n) {
    const int kind = pick(random);
    // Gives days 10 to 17.
    const std::string day = std::to_string(10 + pick(random) % 8);  // 15 Jan now and then
    std::string line;
    if (kind < 10) {
      line = "----------  Mon " + day + " " + months[pick(random) % 3] + " 96, Quayside Mail 1.40";
    } else if (kind < 13) {
      // Only the part after the pair looks like the day's banner; the line as a whole does not.
      line = "= 02:22:35  CONNECT\n\r----------  Mon 15 Jan 96, Quayside Mail 1.40";
    } else if (kind < 20) {
      line = "= 02:22:35  CONNECT\n\r 14400/ARQ/V32BIS";
    } else {
      // One character repeated 0 to 69 times, so an event line can hold pieces of a date but never
      // a whole one.
      line = "+ 10:00:00  " + std::string(pick(random) % 70, "ab Jan15"[pick(random) % 8]);
    }
    const int oddity = pick(random);
    // The position may equal the line's length, so an oddity can also land just before the line
    // end: a lone LF there gives LF CR LF. The NUL needs the count form of insert, as a string
    // literal would end at it.
    if (oddity < 3) line.insert(pick(random) % (line.size() + 1), 1, '\0');
    else if (oddity < 6) line.insert(pick(random) % (line.size() + 1), "\n\r");
    else if (oddity < 9) line.insert(pick(random) % (line.size() + 1), "\n");
    bytes += line + (pick(random) < 90 ? "\r\n" : "\r");
  }
  return bytes;
}

// Compares two routes to the same list: every line passed to KeepLogLine one by one, and ScanLog
// reading the same bytes from a file.
TEST(ScanLogExactness, SkippingToTheDateKeepsWhatReadingEveryLineKeeps) {
  // The fixed seed repeats the same logs on each run of a build, so a trial number in a failure
  // message can be looked up again.
  std::mt19937 random(1401);
  const std::string dir = MakeTempDir();
  int found = 0;
  for (int trial = 0; trial < 40; ++trial) {
    // Sizes run from 50 to 1610 lines, so the longer logs can also reach the limit of a thousand
    // entries.
    const std::string bytes = RandomLog(random, 50 + trial * 40);
    ViewerState expected;
    expected.DayText = "15";
    expected.MonthName = "Jan";
    for (const std::string& line : LinesByTheRules(bytes)) {
      // False means the list has no more room. ScanLog sets the flag itself, but here the loop has
      // to set it and stop.
      if (!KeepLogLine(line, expected)) {
        expected.Cut = true;
        break;
      }
    }
    // Counts the trials in which the date turned up. Without the check on it at the end, the test
    // could pass by comparing empty lists.
    found += expected.Found;
    WriteFileBytes(dir + "/FD.LOG", bytes);
    // Small blocks put CRs, pairs and dates across block edges.
    for (std::size_t block : {std::size_t{5}, std::size_t{64}, std::size_t{333}, LineReader::kBufferSize}) {
      // Opened through LineReader, not OpenLog, because the block size has to be chosen here.
      auto log = LineReader::Open(dir + "/FD.LOG", block);
      ASSERT_NE(log, nullptr);
      ViewerState state;
      state.DayText = "15";
      state.MonthName = "Jan";
      ScanLog(*log, state);
      ASSERT_EQ(state.ActivityLines, expected.ActivityLines) << "trial " << trial << ", block " << block;
      EXPECT_EQ(state.Cut, expected.Cut) << "trial " << trial << ", block " << block;
    }
  }
  EXPECT_GT(found, 20);  // the trials mostly find the date, somewhere
}

// A plain file standing where a directory should be counts as missing too. The directory itself
// exists but cannot be read as a log, so that failure must not be reported as a missing file.
TEST(OpenLogFailure, MissingFileOrDirectoryIsMissingOtherFailuresAreNot) {
  const std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/plain", "");
  const struct {
    std::string path;
    bool missing;
  } cases[] = {{dir + "/FD.LOG", true},
               {dir + "/nowhere/FD.LOG", true},
               {dir + "/plain/FD.LOG", true},
               {"", true},
               {dir, false}};
  for (const auto& c : cases) {
    try {
      OpenLog(c.path);
      // Reached only if OpenLog did not throw. It records the failure without leaving the loop, so
      // the other paths are still tried.
      ADD_FAILURE() << c.path << " opened";
    } catch (const LogFailure& failure) {
      EXPECT_EQ(failure.missing, c.missing) << c.path;
    }
  }
}

}  // namespace
