#include "terminal/caller_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Every key the bytes make, fed one at a time at now_ms, with a look at the clock afterwards.
std::string Keys(CallerKeys& keys, const std::string& bytes, int now_ms = 1000) {
  std::string out;
  for (char byte : bytes) {
    keys.Take(static_cast<uint8_t>(byte), now_ms);
    while (keys.HasKey()) out += keys.Next();
  }
  keys.Idle(now_ms);
  while (keys.HasKey()) out += keys.Next();
  return out;
}

std::string Keys(const std::string& bytes) {
  CallerKeys keys;
  return Keys(keys, bytes);
}

struct KeyCase {
  const char* name;
  std::string bytes;
  std::string keys;
};

TEST(CallerKeys, BytesBecomeTheKeysOfTheDoorsKeyboard) {
  const std::vector<KeyCase> cases = {
      {"plain text", "12-24", "12-24"},
      {"DEL erases as BS does",
       "12-24\x7f"
       "5",
       "12-24\b5"},
      {"BS stays BS", "a\bb", "a\bb"},
      {"CR", "a\rb", "a\rb"},
      {"CR LF is one Enter", "a\r\nb", "a\rb"},
      {"CR NUL is one Enter", std::string("a\r\0b", 4), "a\rb"},
      {"lone LF is Enter", "QUIT\n", "QUIT\r"},
      {"LF LF: two Enters", "\n\n", "\r\r"},
      {"CR CR: two Enters", "\r\r", "\r\r"},
      {"only the first LF after CR is its pair", "\r\n\n", "\r\r"},
      {"NUL elsewhere is a key", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[Dxy", "xy"},
      {"SS3 cursor and function keys", "\x1bOA\x1bOPz", "z"},
      {"CSI with parameters and modifiers", "\x1b[1;5A\x1b[15~\x1b[200~q", "q"},
      {"intermediate bytes", "\x1b[ qk", "k"},
      {"mouse report", "\x1b[<0;12;34Mm", "m"},
      {"ESC then a letter: both keys", "\x1bx", "\x1bx"},
      {"ESC ESC [ A: one ESC", "\x1b\x1b[A", "\x1b"},
      {"a control inside a sequence ends it and counts", "\x1b[12\ry", "\ry"},
      {"DEL inside a sequence erases", "\x1b[1\x7f", "\b"},
      {"a high byte inside a sequence is a key", "\x1b[\xc4", "\xc4"},
      {"ESC inside a sequence starts another", "\x1b[1\x1b[Bz", "z"},
      {"CR then a sequence", "\r\x1b[A\n", "\r\r"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Keys(c.bytes), c.keys);
  }
}

// However the bytes are split between reads, and however long between the reads of an Enter's
// two halves, the keys are the same.
TEST(CallerKeys, SplitsAcrossReadsChangeNothing) {
  const std::string bytes = "ab\r\n\x1b[1;5Ac\r\0d\x1bOBe\x7f\n"s;
  const std::string whole = Keys(bytes);
  ASSERT_EQ(whole, "ab\rc\rde\b\r");
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    CallerKeys keys;
    std::string got = Keys(keys, bytes.substr(0, cut), 1000);
    got += Keys(keys, bytes.substr(cut), 1100);  // within the pause
    EXPECT_EQ(got, whole);
  }
  CallerKeys keys;
  std::string got = Keys(keys, "x\r", 1000);
  got += Keys(keys, "\ny", 50000);  // an LF long after its CR is still its pair
  EXPECT_EQ(got, "x\ry");
}

TEST(CallerKeys, ALoneEscIsAKeyOnceThePauseIsOver) {
  CallerKeys keys;
  EXPECT_EQ(Keys(keys, "\x1b", 1000), "");
  EXPECT_EQ(keys.MsToPauseEnd(1000), CallerKeys::kPauseMs);
  EXPECT_EQ(keys.MsToPauseEnd(1100), CallerKeys::kPauseMs - 100);
  keys.Idle(1000 + CallerKeys::kPauseMs - 1);
  EXPECT_FALSE(keys.HasKey());
  keys.Idle(1000 + CallerKeys::kPauseMs);
  EXPECT_EQ(keys.Next(), "\x1b");
  EXPECT_EQ(keys.MsToPauseEnd(2000), -1);
  // An ESC and a [ with a pause between: the ESC, then the [ typed as itself.
  EXPECT_EQ(Keys(keys, "\x1b", 5000), "");
  EXPECT_EQ(Keys(keys, "[A", 5000 + CallerKeys::kPauseMs), "\x1b[A");
  // Across midnight the pause is measured the same.
  EXPECT_EQ(Keys(keys, "\x1b", 86399900), "");
  keys.Idle(CallerKeys::kPauseMs - 100);
  EXPECT_EQ(keys.Next(), "\x1b");
  // A clock read a few milliseconds backwards is no pause at all.
  EXPECT_EQ(Keys(keys, "\x1b", 7000), "");
  keys.Idle(6990);
  EXPECT_FALSE(keys.HasKey());
}

// A caller who sends ESC [ and then stops, or a sequence that never ends, costs at most the
// sequence itself: after the pause, or past the longest sequence, typing counts again.
TEST(CallerKeys, AnUnfinishedSequenceSwallowsNothingAfterIt) {
  CallerKeys keys;
  EXPECT_EQ(Keys(keys, "\x1b[", 1000), "");
  EXPECT_EQ(keys.MsToPauseEnd(1000), CallerKeys::kPauseMs);
  EXPECT_EQ(Keys(keys, "abc\r", 1000 + CallerKeys::kPauseMs), "abc\r");

  const std::string endless = "\x1b[" + std::string(CallerKeys::kLongestSequence, '1');
  EXPECT_EQ(Keys(keys, endless + "2abc", 9000), "abc");
  // Past its longest the sequence is over: what follows is typed text, nothing is held for it.
  EXPECT_EQ(Keys(keys, "\x1b[" + std::string(CallerKeys::kLongestSequence + 8, ';') + "q\r", 9000),
            ";;;;;;;q\r");
  // A sequence that keeps growing slowly is still cut at its longest.
  std::string got;
  got += Keys(keys, "\x1b[", 20000);
  for (int i = 0; i < CallerKeys::kLongestSequence + 1; ++i) got += Keys(keys, "1", 20100 + i * 100);
  got += Keys(keys, "z", 30000);
  EXPECT_EQ(got, "z");
}

}  // namespace
