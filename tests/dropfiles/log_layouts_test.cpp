// Which layout a mail log is written in, from its lines, and binkd's strict line shape.
#include "dropfiles/log_layouts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(BinkdShaped, BinkdsOwnLinesAndLinesThatAlmostAre) {
  const struct {
    const char* line;
    bool shaped;
  } cases[] = {
      // As binkd writes them, one of each mark.
      {"+ 25 Dec 05:42:52 [6831] call to 2:9999/2@fidonet", true},
      {"  25 Dec 05:42:52 [6831] trying 127.0.0.1 [127.0.0.1]:24555...", true},
      {"- 03 Dec 10:00:01 [24371] SYS Node a", true},
      {"? 25 Dec 09:30:00 [25425] connection to 2:9999/3@fidonet failed: Connection refused", true},
      {"! 25 Dec 05:42:52 [6820] got signal #15.", true},
      {"+ 25 Dec 05:42:52 [6831]", true},  // nothing after the pid
      // Almost binkd's: each breaks one rule.
      {"* 25 Dec 05:42:52 [6831] call", false},   // a mark binkd never writes
      {"+25 Dec 05:42:52 [6831] call", false},    // no blank after the mark
      {"+  5 Dec 05:42:52 [6831] call", false},   // day not in two digits
      {"+ 25 dec 05:42:52 [6831] call", false},   // month in the wrong case
      {"+ 25 Dex 05:42:52 [6831] call", false},   // no month
      {"+ 25-Dec 05:42:52 [6831] call", false},
      {"+ 25 Dec 5:42:52 [6831] call", false},    // time not in two-digit fields
      {"+ 25 Dec 05-42-52 [6831] call", false},
      {"+ 25 Dec 05:42:52 6831 call", false},     // no brackets
      {"+ 25 Dec 05:42:52 [] call", false},       // no pid
      {"+ 25 Dec 05:42:52 [68a1] call", false},
      {"+ 25 Dec 05:42:52 [6831]call", false},    // no blank after the pid
      {"+ 25 Dec 05:42:52 [6831", false},
      {"+ 25 Dec 05:42", false},
      // The DOS mailer's lines.
      {"----------  Mon 15 Jan 96, Quayside Mail 1.40", false},
      {"+ 02:22:37  Address: 9:999/10 using Quayside Mail 1.40", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(BinkdShaped(c.line), c.shaped) << '"' << c.line << '"';
}

using Lines = std::vector<std::string>;

Lines Repeat(const std::string& line, int count) { return Lines(static_cast<std::size_t>(count), line); }

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(DetectLogLayout, MoreThanHalfOfTheFirstLinesDecide) {
  const std::string binkd = "+ 25 Dec 05:42:52 [6831] call to 2:9999/2@fidonet";
  const std::string near = "+ 25 Dec 05:42:52 6831 call to 2:9999/2@fidonet";
  const std::string dos = "+ 02:22:37  Address: 9:999/10 using Quayside Mail 1.40";
  const struct {
    const char* name;
    Lines lines;
    const LogLayout* layout;
  } cases[] = {
      {"binkd", Join({{""}, Repeat(binkd, 30)}), &BinkdLogLayout()},
      {"dos", Join({{"----------  Mon 15 Jan 96, Quayside Mail 1.40"}, Repeat(dos, 30)}), &DosLogLayout()},
      {"near binkd", Repeat(near, 30), &DosLogLayout()},
      {"empty log", {}, &DosLogLayout()},
      {"only empty lines", Repeat("", 40), &DosLogLayout()},
      // A torn first line after a crash does not turn binkd's log into something else.
      {"binkd after a torn line", Join({{"05:42:52 [68"}, Repeat(binkd, 5)}), &BinkdLogLayout()},
      // Empty lines are not counted: nine binkd lines against eight others.
      {"binkd with runs", Join({Repeat(dos, 7), Repeat("", 20), Repeat(binkd, 9)}), &BinkdLogLayout()},
      {"half is not more than half", Join({Repeat(dos, 8), Repeat(binkd, 8)}), &DosLogLayout()},
      // Only the first 16 non-empty lines count, whatever follows them.
      {"late binkd lines do not count", Join({Repeat(dos, 16), Repeat(binkd, 100)}), &DosLogLayout()},
  };
  for (const auto& c : cases) EXPECT_EQ(&DetectLogLayout(c.lines), c.layout) << c.name;
}

TEST(LogLayoutNamed, TheSettingsWords) {
  EXPECT_EQ(LogLayoutNamed("BINKD"), &BinkdLogLayout());
  EXPECT_EQ(LogLayoutNamed("binkd"), &BinkdLogLayout());
  EXPECT_EQ(LogLayoutNamed("Dos"), &DosLogLayout());
  for (const char* word : {"AUTO", "", "BINK", "BINKD ", "FD"}) EXPECT_EQ(LogLayoutNamed(word), nullptr) << word;
}

}  // namespace
