/*
 * Runs DoorStart against a simulated door and checks what a start leaves behind: the caller
 * record, the settings and the screen. Each run gets its own TestDoor, with the clock, equipment
 * and keystrokes prepared before the call, because DoorStart reads them while it runs. Successful
 * runs use LOCAL, so the caller's details come from typed keys and not from a drop file. Failing
 * runs must end the program, and are then judged by the message on row 1.
 */
#include <gtest/gtest.h>

#include "door/door_start.h"
#include "fakes/test_door.h"

namespace {

// Text-mode attribute bytes: the low four bits are the foreground colour, and the zero high bits
// mean a black background.
constexpr int kLightRed = 0x0C;
constexpr int kYellow = 0x0E;

// A configuration file in a fresh directory, named in small letters as a sysop might save it.
struct ConfigDir {
  explicit ConfigDir(const std::string& text) : dir(MakeTempDir()), path(dir + "/tidmrk.cfg") {
    WriteFileBytes(path, text);
  }
  // The order matters: members are initialised as declared, and path is built from dir.
  std::string dir, path;
};

// Configuration names are shown in capitals in the error lines, so the expected text has to be
// raised the same way. The cast to unsigned char is needed because toupper is undefined for
// negative values other than EOF, which a plain char above 127 can be.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Runs DoorStart and expects it to end the program (code 0).
void StartExpectingEnd(TestDoor& t, const std::vector<std::string>& args) {
  // A non-fatal expectation, so the caller's checks of the screen still run and show what was
  // printed if DoorStart did return.
  EXPECT_TRUE(EndsTheProgram([&] { DoorStart(t.door, args); })) << "DoorStart returned";
}

// Two groups of failure: no usable configuration name, which adds the two example lines, and a
// name that cannot be opened, which does not. LOCAL in first place counts as the first group even
// when a file name follows it.
TEST(DoorStart, CommandLineFailuresShowTheirMessageLocallyAndEnd) {
  const std::string examples[] = {"Example: DOOR DOORCONF.CFG        (for local or remote use)",
                                  "         DOOR DOORCONF.CFG LOCAL  (for local mode use)"};
  const std::string dir = MakeTempDir();
  const std::string missing = Upper(dir) + "/NOPE.CFG";
  struct Case {
    std::vector<std::string> args;
    std::string message;
    bool with_examples;
  } cases[] = {
      {{}, "No configuration file given!", true},
      {{"local"}, "Must still include a configuration file for local mode use!", true},
      {{"LOCAL", "TIDMRK.CFG"}, "Must still include a configuration file for local mode use!", true},
      {{dir + "/nope.cfg", "LOCAL"}, "Configuration file ( " + missing + " ) not found!", false},
      {{dir + "/no-such-dir/x.cfg"},
       "Configuration file ( " + Upper(dir) + "/NO-SUCH-DIR/X.CFG ) not found!",
       false},
      // A directory by the configuration file's name is no file to read.
      {{dir}, "Configuration file ( " + Upper(dir) + " ) not found!", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TestDoor t;
    StartExpectingEnd(t, c.args);
    EXPECT_EQ(RightTrimmed(t.Row(1)), c.message);
    EXPECT_EQ(t.Attr(1, 1), kLightRed);
    if (c.with_examples) {
      EXPECT_EQ(RightTrimmed(t.Row(2)), examples[0]);
      EXPECT_EQ(RightTrimmed(t.Row(3)), examples[1]);
      EXPECT_EQ(t.Attr(2, 1), kYellow);
    } else {
      EXPECT_EQ(RightTrimmed(t.Row(2)), "");
    }
    // A start that failed must not leave a configuration file open in the settings.
    EXPECT_FALSE(t.door.settings.ConfigFile);
  }
}

TEST(DoorStart, LocalRunReadsFourLinesAndLeavesTheFifth) {
  ConfigDir config(
      "C:\\BBS\\DOOR.SYS\r\nHarbour Light BBS  \r\nAnne\r\nSysop\r\n/var/log/fd.log\r\nsixth\r\n");
  TestDoor t;
  // Seconds since midnight: 34215 is 09:30:15, and the "09:30" expected below shows that the
  // seconds are dropped.
  t.fake.clock.Set(9 * 3600 + 30 * 60 + 15);
  // Queued beforehand, as DoorStart asks for the name and one more answer before it returns. The
  // name is typed in small letters and expected in capitals.
  t.fake.keyboard.Type("john smith\rY\r");
  DoorStart(t.door, {config.path, "local"});

  const CallerRecord& c = t.door.caller;
  EXPECT_EQ(c.BbsType, "LOCAL");
  EXPECT_EQ(c.DropFilePath, "C:\\BBS\\DOOR.SYS");
  EXPECT_EQ(c.BoardName, "Harbour Light BBS  ");  // taken exactly as read
  EXPECT_EQ(c.SysopFirstName, "Anne");
  EXPECT_EQ(c.SysopLastName, "Sysop");
  EXPECT_EQ(c.UserName, "JOHN SMITH");
  EXPECT_EQ(c.WcLine10.str(), "09:30");
  EXPECT_EQ(c.TimeCredit, 0);

  const DoorSettings& s = t.door.settings;
  EXPECT_EQ(s.InputColour, 11);
  EXPECT_EQ(s.InputTimeout, 300);
  // Fatal on purpose: the loop below indexes 255 characters and must not run on a shorter string.
  ASSERT_EQ(s.AllowedKeys.size(), 255u);
  // Position i holds code i + 1, so the set runs from 1 to 255 and leaves out only code 0. Without
  // the cast, codes from 128 up would compare as negative numbers where char is signed.
  for (int i = 0; i < 255; ++i) ASSERT_EQ(static_cast<unsigned char>(s.AllowedKeys[i]), i + 1);
  EXPECT_EQ(s.DefaultAllowedKeys, s.AllowedKeys);
  EXPECT_EQ(s.VideoSegment, 0xB800);
  EXPECT_EQ(s.NetworkMode, 0);
  EXPECT_EQ(t.door.out.ActiveWindow, 1);

  ASSERT_TRUE(s.ConfigFile);
  std::string line;
  // The file stays open, placed just after the four lines DoorStart used, so the next read must
  // give the fifth. Reading one line more or less during the start would break whoever continues
  // from here.
  ASSERT_TRUE(s.ConfigFile->ReadLine(line));
  EXPECT_EQ(line, "/var/log/fd.log");
}

TEST(DoorStart, ShortConfigurationReadsMissingLinesAsEmpty) {
  ConfigDir config("C:\\BBS\\DOOR.SYS\r\nBoard");
  TestDoor t;
  t.fake.keyboard.Type("ann\rn\r");
  DoorStart(t.door, {config.path, "LOCAL"});
  EXPECT_EQ(t.door.caller.BoardName, "Board");
  EXPECT_EQ(t.door.caller.SysopFirstName, "");
  EXPECT_EQ(t.door.caller.SysopLastName, "");
  // The full name is first name, blank, last name; with both empty only the blank remains.
  EXPECT_EQ(t.door.caller.SysopFullName, " ");
  ASSERT_TRUE(t.door.settings.ConfigFile);
  // Filled beforehand to prove that a read at the end of the file empties the string as well as
  // returning false.
  std::string line = "untouched";
  EXPECT_FALSE(t.door.settings.ConfigFile->ReadLine(line));
  EXPECT_EQ(line, "");
}

TEST(DoorStart, VideoSegmentAndNetworkMode) {
  ConfigDir config("X\r\nB\r\nF\r\nL\r\nLOG\r\n");
  struct Case {
    const char* name;
    // The BIOS equipment word, whose bits 4 and 5 give the initial video mode. Only both together,
    // 0x0030, select the monochrome segment 0xB000; 0x0020 or 0x0010 alone gives 0xB800.
    uint16_t equipment;
    bool share;
    const char* option;
    int segment, network;
    // The calls expected to set the sharing retries. Loaded sharing support turns network mode on
    // and makes one call with 5 and 2; the NETWORK option gives the same mode without that call.
    std::vector<std::pair<int, int>> retries;
  } cases[] = {
      {"colour, no sharing", 0x0020, false, "", 0xB800, 0, {}},
      {"monochrome", 0x0030, false, "", 0xB000, 0, {}},
      {"bit 5 alone is colour", 0x0010, false, "", 0xB800, 0, {}},
      {"sharing loaded", 0x0020, true, "", 0xB800, 1, {{5, 2}}},
      {"NETWORK option", 0x0020, false, "network", 0xB800, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor t;
    t.fake.system.equipment = c.equipment;
    t.fake.system.share_installed = c.share;
    t.fake.keyboard.Type("a\rn\r");
    DoorStart(t.door, {config.path, "LOCAL", c.option});
    EXPECT_EQ(t.door.settings.VideoSegment, c.segment);
    EXPECT_EQ(t.door.settings.NetworkMode, c.network);
    EXPECT_EQ(t.fake.system.share_retry_calls, c.retries);
    EXPECT_FALSE(t.door.settings.NoShell);
  }
}

// A configuration file saved by a Linux editor (LF line ends, no CR) reads line by line.
TEST(DoorStart, AConfigurationWithUnixLineEndsReadsLineByLine) {
  ConfigDir config("DOOR.SYS\nHarbour Light BBS\nRobin\nTidewell\nFD.LOG\n");
  TestDoor t;
  t.fake.keyboard.Type("a\rn\r");
  DoorStart(t.door, {config.path, "LOCAL"});
  EXPECT_EQ(t.door.caller.DropFilePath, "DOOR.SYS");
  EXPECT_EQ(t.door.caller.BoardName, "Harbour Light BBS");
  EXPECT_EQ(t.door.caller.SysopFirstName, "Robin");
  EXPECT_EQ(t.door.caller.SysopLastName, "Tidewell");
  std::string line;
  ASSERT_TRUE(t.door.settings.ConfigFile->ReadLine(line));
  EXPECT_EQ(line, "FD.LOG");
}

// NOSHELL must reach the settings without disturbing the type chosen by another option on the same
// line.
TEST(DoorStart, NoShellOptionReachesTheSettings) {
  ConfigDir config("X\r\nB\r\nF\r\nL\r\nLOG\r\n");
  TestDoor t;
  t.fake.keyboard.Type("a\rn\r");
  DoorStart(t.door, {config.path, "local", "noshell"});
  EXPECT_TRUE(t.door.settings.NoShell);
  EXPECT_EQ(t.door.caller.BbsType, "LOCAL");
}

// The reader is chosen from configuration line 1 and the options; every one of them ends the run
// with the same local line when its drop file is not there.
TEST(DoorStart, ChosenReaderReportsAMissingDropFile) {
  const std::string dir = MakeTempDir();
  struct Case {
    std::string line1;
    std::vector<std::string> options;
    std::string type;
  } cases[] = {
      {dir + "/PCBOARD.SYS", {}, "PCB14"},
      {dir + "/DOOR.SYS", {}, "DOORSYS"},
      {dir + "/CALLINFO.BBS", {}, "WILDCAT"},
      {dir + "/DORINFO1.DEF", {}, "RBBS"},
      {dir + "/door.sys", {}, "PCB14"},
      {dir + "/door.sys", {"doorsys"}, "DOORSYS"},
      {dir + "/DOOR.SYS ", {}, "PCB14"},
      {dir + "/PCBOARD.SYS", {"PCB121"}, "PCB121"},
      {dir + "/PCBOARD.SYS", {"PCB122"}, "PCB122"},
      {dir + "/DOOR.SYS", {"WILDCAT"}, "WILDCAT"},
      {dir + "/DOOR.SYS", {"RBBS"}, "RBBS"},
      {dir + "/no-such-dir/DOOR.SYS", {}, "DOORSYS"},
      {"", {}, "PCB14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line1);
    ConfigDir config(c.line1 + "\r\nB\r\nF\r\nL\r\nLOG\r\n");
    TestDoor t;
    t.door.caller.BaudRate = 0;
    std::vector<std::string> args = {config.path};
    // The options go after the path because the first word is taken as the configuration name.
    args.insert(args.end(), c.options.begin(), c.options.end());
    StartExpectingEnd(t, args);
    // The type is checked after the run has ended, so it must be stored before the reader tries to
    // open the drop file.
    EXPECT_EQ(t.door.caller.BbsType, c.type);
    EXPECT_EQ(RightTrimmed(t.Row(1)), "Could not find ( " + c.line1 + " )!");
    EXPECT_EQ(t.Attr(1, 1), kLightRed);
  }
}

}  // namespace
