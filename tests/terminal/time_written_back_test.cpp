// Calls over fakes that end with the time left written back into a real drop file: what the BBS
// reads must be the time the door showed the caller, whatever the sysop did during the call.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dropfiles/formats.h"
#include "dropfiles/reader_steps.h"
#include "host/keyboard.h"
#include "terminal/input_door.h"
#include "terminal/shutdown.h"
#include "terminal/time_limit.h"

namespace fs = std::filesystem;

namespace {

constexpr long long kSecond = 1000;
const std::string kData = std::string(TIDMRK_TEST_DATA) + "/";

// A caller on COM1 whose drop file, read by its own format, lies in a scratch directory.
struct DropFileCall : InputDoor {
  DropFileCall(const std::string& bbs_type, const std::string& name, const std::string& bytes,
               void (*load)(CallerRecord&))
      : InputDoor(2400), dir(MakeTempDir()) {
    door.settings.ScreenSaveFile = dir + "/PL40.BSV";
    door.settings.ExitMessage = "Bye";
    door.caller.BbsType = bbs_type;
    door.caller.DropFilePath = dir + "/" + name;
    WriteFileBytes(door.caller.DropFilePath, bytes);
    load(door.caller);
    door.caller.BaudRate = 2400;  // the line this door opened, whatever rate the file gives
    door.caller.PortNumber = 1;
    SetEntryTimes(door.caller, fake.clock.SecondsSinceMidnight(), fake.clock.TimeOfDay());
  }
  ~DropFileCall() { fs::remove_all(dir); }
  DropFileCall(const DropFileCall&) = delete;
  DropFileCall& operator=(const DropFileCall&) = delete;

  // The minutes left on the status line, as the sysop sees them.
  std::string StatusTimeLeft() const {
    for (int row : {24, 25}) {
      const std::string text = Row(row);
      const std::size_t at = text.find("Timeleft : ");
      if (at == std::string::npos) continue;
      const std::size_t digits = text.find_first_not_of(' ', at + 11);
      return text.substr(digits, text.find_first_not_of("-0123456789", digits) - digits);
    }
    return "";
  }
  std::string DropFile() const { return ReadFileBytes(door.caller.DropFilePath); }

  std::string dir;
};

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0, end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2)
    lines.push_back(text.substr(from, end - from));
  return lines;
}

float RealAt(const std::string& bytes, std::size_t offset) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes.at(offset + i));
  return std::bit_cast<float>(value);
}

std::string WithReal(std::string bytes, std::size_t offset, float value) {
  const auto bits = std::bit_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<char>(bits >> (8 * i));
  return bytes;
}

// A 65-second chat gives the caller one minute back, which the logoff minute takes in: the door
// shows 60 minutes left. PCBOARD.SYS 12.x must say 60 too, not the credit on top of it once more.
TEST(TimeWrittenBack, Pcboard12AfterAChatHoldsTheMinutesTheDoorShowed) {
  const std::string file = WithReal(ReadFileBytes(kData + "pcboard/pcb12.sys"), 76, 3600);
  DropFileCall t("PCB121", "PCBOARD.SYS", file, LoadPcboard12);
  ASSERT_EQ(t.door.caller.TimeAllowed, 60);
  const long long start = t.fake.clock.TotalMs();
  t.fake.keyboard.Press(pc_key::Extended(pc_key::kF10), start);
  t.fake.keyboard.Press("\x1b", start + 65 * kSecond);
  t.fake.keyboard.Type("\r", start + 65 * kSecond);
  ASSERT_FALSE(t.Input("? ", 0));
  EXPECT_EQ(t.door.caller.TimeCredit, 1);
  EXPECT_EQ(MinutesLeft(t.door), 60);
  EXPECT_EQ(t.StatusTimeLeft(), "60");

  EXPECT_TRUE(EndsTheProgram([&] { DoorClose(t.door); }));
  EXPECT_EQ(RealAt(t.DropFile(), 76), 60 * 60.0f);
}

// Two minutes left and a shell held for 200 s: the time runs out while the sysop is away, and the
// call ends once the shell returns. The BBS is told no time is left, not a negative one.
TEST(TimeWrittenBack, DoorSysAfterTheTimeRanOutInTheShellSaysNoneLeft) {
  std::vector<std::string> lines = CrLfLines(ReadFileBytes(kData + "door_sys/remote.sys"));
  lines.at(18) = "2";  // minutes left at entry
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  DropFileCall t("DOORSYS", "DOOR.SYS", file, LoadDoorSys);
  t.fake.system.on_shell = [&] { t.fake.clock.AdvanceSeconds(200); };
  t.fake.keyboard.Press(pc_key::Extended(pc_key::kF5));
  ASSERT_TRUE(t.Input("? ", 0));
  EXPECT_TRUE(t.ScreenHas("Sorry, but your time is up!"));
  EXPECT_EQ(MinutesLeft(t.door), -1);

  const std::vector<std::string> written = CrLfLines(t.DropFile());
  EXPECT_EQ(written.at(17), " 0 ");  // seconds left
  EXPECT_EQ(written.at(18), " 0 ");  // minutes left
}

}  // namespace
