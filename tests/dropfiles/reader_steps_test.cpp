/*
 * Checks how the time a caller has left becomes a logoff minute, and how the entry time and the
 * sysop's full name get onto the record. The first test calls the arithmetic directly with plain
 * numbers. The later ones go through SetEntryTimes, which works from the TimeAllowed already on
 * the record, so that field must be set or loaded first. The last test feeds altered fixture files
 * through the loaders and expects the same one-week limit of 10080 minutes from each.
 */
#include "dropfiles/reader_steps.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "dropfiles/drop_file_fixture.h"
#include "dropfiles/formats.h"
#include "fakes/fakes.h"

namespace {

TEST(LogoffMinuteAt, WholeMinutesSinceMidnightPlusTheTimeAllowed) {
  struct Case {
    int seconds;
    float allowed;
    float expected;
  };
  const Case cases[] = {
      {0, 0, 0},
      {59, 10, 10},  // the started minute does not count
      {60, 10, 11},
      {12 * 3600 + 30, 45, 765},
      {86399, 90, 1529},  // past midnight: not wrapped
      {3600, 0.5f, 60.5f},
      // A time allowed is held to a week either way.
      {3600, 10080, 60 + 10080},
      {3600, 9999999999.0f, 60 + 10080},
      {3600, std::numeric_limits<float>::infinity(), 60 + 10080},
      {3600, -1e12f, 60 - 10080},
      {3600, std::numeric_limits<float>::quiet_NaN(), 60},
  };
  for (const Case& c : cases) {
    // Exact comparison of floats is sound here because each expected value, 60.5 included, has an
    // exact float form.
    EXPECT_EQ(LogoffMinuteAt(c.seconds, c.allowed), c.expected) << c.seconds << " + " << c.allowed;
  }
}

TEST(ReaderSteps, EntryTimeAndSysopNameOnTheRecord) {
  CallerRecord caller;
  caller.SysopFirstName = "Sam";
  caller.SysopLastName = "Sysop";
  SetSysopFullName(caller);
  EXPECT_EQ(caller.SysopFullName, "Sam Sysop");
  // The joining space stays even when both names are empty.
  EXPECT_EQ(SysopFullNameOf("", ""), " ");

  caller.TimeAllowed = 30;
  // The seconds give the logoff minute, 545 + 30 = 575 with the 59 seconds dropped; the text gives
  // the entry time.
  SetEntryTimes(caller, 9 * 3600 + 5 * 60 + 59, "09:05:59");
  EXPECT_EQ(caller.EntryTime, "09:05");
  EXPECT_EQ(caller.LogoffMinute, 9 * 60 + 5 + 30);
  // A text shorter than hh:mm comes back as it is.
  EXPECT_EQ(EntryTimeOf("9:5"), "9:5");
}

class TimeAllowedTest : public DropFileTest {
 protected:
  TimeAllowedTest() : DropFileTest("DROP.FILE") {}
};

// A BBS's "no limit" in each format's own place for the time allowed: the record holds a week, and
// the logoff minute is a week after the minute of entry. Digits too small for a double are no time.
TEST_F(TimeAllowedTest, HeldToAWeekInEveryFormat) {
  const std::string data = std::string(TIDMRK_TEST_DATA) + "/";
  // Lines count from 1, as in the case names; at() throws if the fixture is too short.
  const auto line_changed = [&](const std::string& fixture, std::size_t line, const std::string& to) {
    Lines lines = SplitCrLf(ReadFileBytes(data + fixture));
    lines.at(line - 1) = to;
    return JoinCrLf(lines);
  };
  const auto seconds_at_76 = [&](float seconds) {
    std::string bytes = ReadFileBytes(data + "pcboard/pcb12.sys");
    const auto raw = std::bit_cast<uint32_t>(seconds);
    // Stores the float at offsets 76 to 79, low byte first whatever the host's byte order.
    for (int i = 0; i < 4; ++i) bytes[76 + i] = static_cast<char>(raw >> (8 * i));
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
    LoadFn load;
    float allowed;
  };
  const std::string ten_nines = "9999999999";
  // This is 1e-324, less than half the smallest double above zero (about 4.9e-324), so it rounds
  // to 0.
  const std::string tiny = "0." + std::string(323, '0') + "1";
  const Case cases[] = {
      {"DOOR.SYS line 19", line_changed("door_sys/remote.sys", 19, ten_nines), LoadDoorSys, 10080},
      {"DOOR.SYS line 19, tiny", line_changed("door_sys/remote.sys", 19, tiny), LoadDoorSys, 0},
      {"CALLINFO.BBS line 5", line_changed("callinfo/remote-35.bbs", 5, ten_nines), LoadCallinfo, 10080},
      {"CALLINFO.BBS line 5, tiny", line_changed("callinfo/remote-35.bbs", 5, tiny), LoadCallinfo, 0},
      {"DORINFO line 12", line_changed("dorinfo/remote-com2.def", 12, ten_nines), LoadDorinfo, 10080},
      {"DORINFO line 12, 400 digits",
       line_changed("dorinfo/remote-com2.def", 12, "1" + std::string(400, '0')), LoadDorinfo, 10080},
      {"DORINFO line 12, minus ten nines", line_changed("dorinfo/remote-com2.def", 12, "-" + ten_nines),
       LoadDorinfo, -10080},
      {"PCBOARD.SYS 12.x, 1e12 seconds", seconds_at_76(1e12f), LoadPcboard12, 10080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallerRecord caller = LoadFile(c.bytes, c.load);
    // Entry at minute 1265: a full week gives 11345, minus a week gives -8815.
    SetEntryTimes(caller, 21 * 3600 + 5 * 60, "21:05:00");
    EXPECT_EQ(caller.TimeAllowed, c.allowed);
    EXPECT_EQ(caller.LogoffMinute, 21 * 60 + 5 + c.allowed);
  }
}

}  // namespace
