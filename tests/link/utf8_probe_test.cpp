/*
 * Checks how cursor position reports are picked out of a caller's bytes and how two of them lead
 * to a verdict on UTF-8. The parse table goes through CursorReportParser whole and again cut in
 * two at each position, while VerdictOf gets ready-made report lists and needs no parser. The
 * later tests deal with answers that come after the question is over: LateAnswerFilter removes
 * only as many reports as it is owed. The last test shows the same through a LayeredLink on a
 * socket pair, where the debt has to be set before the reports are read.
 */
#include "link/utf8_probe.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/layered_link.h"
#include "link/stream_link.h"

namespace {

std::vector<CursorReport> Parse(const std::string& bytes) {
  CursorReportParser parser;
  parser.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return parser.Reports();
}

struct ParseCase {
  const char* name;
  std::string bytes;
  std::vector<CursorReport> reports;
};

// Reports are {row, column}, so ESC [ 4 ; 1 R gives {4, 1}. Both numbers must be present and have
// at most five digits; a sequence that breaks the form gives nothing, and the parser goes on to
// find the next one.
const ParseCase kParseCases[] = {
    {"one report", "\x1b[4;1R", {{4, 1}}},
    {"two, keys typed between and around", "ab\x1b[12;40Rxy\r\x1b[12;41R\n", {{12, 40}, {12, 41}}},
    {"an arrow key is no report", "\x1b[A\x1b[3;2R", {{3, 2}}},
    {"an ESC inside a report begins the next", "\x1b[3\x1b[5;6R", {{5, 6}}},
    {"ESC ESC [", "\x1b\x1b[7;8R", {{7, 8}}},
    {"no column", "\x1b[5R\x1b[5;R", {}},
    {"no row", "\x1b[;5R", {}},
    {"six digits", "\x1b[123456;1R\x1b[1;123456R", {}},
    {"five digits", "\x1b[99999;99999R", {{99999, 99999}}},
    {"another final byte", "\x1b[1;2H\x1b[1;2r", {}},
    {"SS3 is not CSI", "\x1bO1;2R", {}},
    {"the digits alone", "4;1R", {}},
};

TEST(CursorReportParser, PicksReportsOutOfEverythingElse) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Parse(c.bytes), c.reports);
  }
}

TEST(CursorReportParser, AnySplitGivesTheSameReports) {
  for (const ParseCase& c : kParseCases) {
    // Runs up to and including the full size, so the first and last rounds feed an empty half. The
    // cuts between fall inside reports too, such as after ESC or between two digits.
    for (size_t at = 0; at <= c.bytes.size(); ++at) {
      SCOPED_TRACE(std::string(c.name) + ", split at " + std::to_string(at));
      CursorReportParser parser;
      const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
      parser.Feed(bytes, at);
      parser.Feed(bytes + at, c.bytes.size() - at);
      EXPECT_EQ(parser.Reports(), c.reports);
    }
  }
}

TEST(CursorReportParser, SaysWhileAReportIsUnfinished) {
  CursorReportParser parser;
  const std::string parts[] = {"x", "\x1b", "[", "12", ";", "4", "R"};
  // Entry i is the state after part i: a lone ESC already counts as unfinished, and the final R
  // ends it.
  const bool unfinished[] = {false, true, true, true, true, true, false};
  for (size_t i = 0; i < std::size(parts); ++i) {
    parser.Feed(reinterpret_cast<const uint8_t*>(parts[i].data()), parts[i].size());
    EXPECT_EQ(parser.InReport(), unfinished[i]) << "after " << i + 1 << " parts";
  }
}

TEST(Utf8Probe, VerdictFromTheTwoReports) {
  struct Case {
    const char* name;
    std::vector<CursorReport> reports;
    Utf8Verdict verdict;
  } cases[] = {
      {"none yet", {}, Utf8Verdict::kWaiting},
      {"one", {{3, 1}}, Utf8Verdict::kWaiting},
      {"one column: UTF-8", {{3, 1}, {3, 2}}, Utf8Verdict::kUtf8},
      {"two columns: code page 437", {{3, 1}, {3, 3}}, Utf8Verdict::kCp437},
      {"did not move", {{3, 1}, {3, 1}}, Utf8Verdict::kCp437},
      {"another row", {{3, 80}, {4, 81}}, Utf8Verdict::kCp437},
      {"a third report changes nothing", {{3, 1}, {3, 2}, {9, 9}}, Utf8Verdict::kUtf8},
  };
  // UTF-8 needs the same row and a column exactly one further: {3, 1} then {3, 2}. With {3, 80}
  // then {4, 81} the column fits but the row does not.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VerdictOf(c.reports), c.verdict);
  }
}

TEST(LateAnswerFilter, TakesOutOnlyWhatIsOwed) {
  struct Case {
    const char* name;
    int owed;
    std::vector<std::string> arrivals;
    std::vector<std::string> passed;
  } cases[] = {
      {"both answers before the typed line", 2, {"\x1b[4;1R\x1b[4;3R01-15-96\r"}, {"01-15-96\r"}},
      {"one owed: a second report is kept", 1, {"\x1b[4;1Rx\x1b[4;3R"}, {"x\x1b[4;3R"}},
      {"nothing owed", 0, {"\x1b[4;1R"}, {"\x1b[4;1R"}},
      {"split across reads", 1, {"a\x1b[4", ";1", "Rb"}, {"a", "", "b"}},
      {"an arrow key passes", 2, {"\x1b[A\x1b[B"}, {"\x1b[A\x1b[B"}},
      {"a lone ESC waits for the next byte", 2, {"\x1b", "x"}, {"", "\x1bx"}},
      {"a report begun and broken off passes", 2, {"\x1b[4;", "x"}, {"", "\x1b[4;x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One filter serves all arrivals of a case, because bytes held back from one arrival come out
    // with a later one: ESC alone gives "", then "x" gives ESC and "x" together.
    LateAnswerFilter filter;
    filter.Owe(c.owed);
    for (size_t i = 0; i < c.arrivals.size(); ++i) {
      // Filter edits its argument in place, so it gets a copy of the const table entry.
      std::string text = c.arrivals[i];
      filter.Filter(text);
      EXPECT_EQ(text, c.passed[i]) << "arrival " << i + 1;
    }
  }
}

}  // namespace

// The layer the question leaves on the link: off until told, then the caller's side as UTF-8;
// late answers taken out of what the caller sends, whichever way the layer is switched.
TEST(LayeredLinkAfterTheQuestion, SwitchesToUtf8AndDropsLateAnswers) {
  int fd[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0);
  LayeredLink link(std::make_unique<StreamLink>(fd[0], fd[0], FdOwnership::kOpened), false, false);
  auto send_rule = [&] {
    // C4h is the horizontal line of code page 437, U+2500 in Unicode, which UTF-8 writes as E2 94
    // 80. Write must still return 1, the bytes it was given, not the three it sent.
    const uint8_t rule = 0xC4;
    EXPECT_EQ(link.Write(&rule, 1), 1);
    char got[8] = {};
    const ssize_t n = read(fd[1], got, sizeof got);
    return std::string(got, n > 0 ? static_cast<size_t>(n) : 0);
  };
  auto caller_types = [&](const std::string& bytes) {
    EXPECT_EQ(write(fd[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    uint8_t out[64];
    const int n = link.Read(out, sizeof out);
    return std::string(reinterpret_cast<char*>(out), n > 0 ? static_cast<size_t>(n) : 0);
  };
  EXPECT_EQ(send_rule(), "\xc4") << "code page 437 until the door decides";
  EXPECT_EQ(caller_types("\x1b[4;1R"), "\x1b[4;1R") << "nothing owed yet: a report is the caller's";
  link.OweAnswers(2);
  link.SetUtf8(true);
  EXPECT_EQ(send_rule(), "\xe2\x94\x80");
  EXPECT_EQ(caller_types("\x1b[4;1R\x1b[4;2R"
                         "01-15-96\r"),
            "01-15-96\r");
  EXPECT_EQ(caller_types("\x1b[4;3R"), "\x1b[4;3R") << "only as many as were owed";
  close(fd[1]);
}
