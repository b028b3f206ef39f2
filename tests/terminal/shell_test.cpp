#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/serial.h"
#include "driver/windows.h"
#include "host/keyboard.h"
#include "host/signals.h"
#include "terminal/input_door.h"
#include "terminal/sysop_shell.h"

namespace fs = std::filesystem;

namespace {

constexpr long long kSecond = 1000;
const std::string kF5 = pc_key::Extended(pc_key::kF5);
const std::string kF10 = pc_key::Extended(pc_key::kF10);

// A door whose screen-save file goes to a scratch directory of its own.
struct ShellDoor : InputDoor {
  ShellDoor() { UseScratch(); }
  explicit ShellDoor(int32_t baud_rate) : InputDoor(baud_rate) { UseScratch(); }
  ~ShellDoor() { fs::remove_all(dir); }
  ShellDoor(const ShellDoor&) = delete;
  ShellDoor& operator=(const ShellDoor&) = delete;
  void UseScratch() {
    dir = MakeTempDir();
    door.settings.ScreenSaveFile = dir + "/PL40.BSV";
  }
  std::string SaveFile() const { return door.settings.ScreenSaveFile; }
  // What a program run from the shell might do to the screen.
  void Scribble() {
    const auto segment = static_cast<uint16_t>(door.settings.VideoSegment);
    for (uint16_t at = 0; at < 4000; ++at) fake.video.Poke(segment, at, 'Z');
  }
  std::string dir;
};

// The 4007 bytes the file must hold for page 0 of this segment.
std::string ExpectedFile(const VideoMemory& video, uint16_t segment) {
  std::string bytes = {
      '\xFD', static_cast<char>(segment & 0xFF), static_cast<char>(segment >> 8), 0, 0, '\xA0', '\x0F'};
  for (uint16_t at = 0; at < 4000; ++at) bytes += static_cast<char>(video.Peek(segment, at));
  return bytes;
}

struct AdapterCase {
  const char* name;
  uint16_t segment;
};

TEST(SysopShell, TheScreenIsSavedInTheFileAndPutBack) {
  const std::vector<AdapterCase> cases = {{"colour", 0xB800}, {"monochrome", 0xB000}};
  for (const AdapterCase& c : cases) {
    SCOPED_TRACE(c.name);
    ShellDoor t;
    int err = 0;
    WinSetVideoSegment(t.driver, 1, c.segment, err);
    t.door.settings.VideoSegment = c.segment;
    DefineDoorWindows(t.door);
    DoorPrint(t.door, "before the shell", 0, 1, 14);
    std::string in_file, expected;
    t.fake.system.on_shell = [&] {
      in_file = ReadFileBytes(t.SaveFile());
      expected = ExpectedFile(t.fake.video, c.segment);
      t.Scribble();
    };
    t.fake.keyboard.Press(kF5);
    t.fake.keyboard.Type("ok\r");
    ASSERT_FALSE(t.Input("? ", 0));
    EXPECT_EQ(t.fake.system.shells, 1);
    ASSERT_EQ(in_file.size(), 4007u);
    EXPECT_EQ(in_file, expected);
    EXPECT_EQ(in_file.substr(7, 6),
              "b\x0E"
              "e\x0E"
              "f\x0E")
        << "cells: character, attribute";
    EXPECT_FALSE(fs::exists(t.SaveFile())) << "the file is gone afterwards";
    EXPECT_EQ(t.door.in.InputText, "ok");
    // The screen as it was when the shell began, with what followed written over it.
    EXPECT_EQ(t.fake.video.CharAt(0, 0, c.segment), 'b');
    EXPECT_EQ(t.fake.video.CharAt(24, 79, c.segment), static_cast<uint8_t>(expected[7 + 3998]));
    EXPECT_TRUE(t.ScreenHas("Thank you for waiting!"));
    EXPECT_EQ(t.fake.console.suspends, 1);
    EXPECT_EQ(t.fake.console.resumes, 1);
  }
}

// The caller sees the two messages, each after two line ends, and nothing of the shell; the
// port is paused while the shell runs, and what the caller typed meanwhile is read afterwards.
TEST(SysopShell, TheCallerGetsTheTwoMessagesAndNothingBetween) {
  ShellDoor t(2400);
  std::string before_shell;
  int suspended = -1;
  t.fake.system.on_shell = [&] {
    before_shell = t.uart->PeerReceived();
    int err = 0;
    ComIsSuspended(t.driver, 1, suspended, err);
    t.uart->PeerSend("later\r");
  };
  t.fake.keyboard.Type("ab");
  t.fake.keyboard.Press(kF5);
  ASSERT_FALSE(t.Input("? ", 0));
  EXPECT_EQ(suspended, 1);
  const std::string first = "? ab\r\n\r\nSysop has exited to DOS, please wait...\r\n";
  EXPECT_EQ(before_shell, first) << "the message is out before the port pauses";
  EXPECT_EQ(t.Sent(), first + "\r\n\r\nThank you for waiting!\r\nlater\r\n");
  EXPECT_EQ(t.door.in.InputText, "ablater");
  int flag = -1, err = 0;
  ComIsSuspended(t.driver, 1, flag, err);
  EXPECT_EQ(flag, 0);
}

TEST(SysopShell, TheMessagesInLightCyanOnTheLocalScreen) {
  ShellDoor t;
  t.fake.keyboard.Press(kF5);
  t.fake.keyboard.Type("\r");
  ASSERT_FALSE(t.Input("? ", 0));
  const int gone = t.RowOf("Sysop has exited to DOS, please wait...");
  const int back = t.RowOf("Thank you for waiting!");
  ASSERT_GT(gone, 0);
  EXPECT_EQ(back, gone + 3);
  EXPECT_EQ(t.Attr(gone, 1), ColourAttribute(11, 0));
  EXPECT_EQ(t.Attr(back, 1), ColourAttribute(11, 0));
}

// An interpreter that will not start (a COMSPEC naming no program) is the sysop's to know: the
// reason on the status area's lower row, the caller's area and the caller's line as ever.
TEST(SysopShell, AnInterpreterThatDidNotStartIsToldOnTheSysopsScreenOnly) {
  ShellDoor t(2400);
  const std::string why = "cannot start the command interpreter /no/such/shell: No such file or directory";
  t.fake.system.on_shell = [&] { t.fake.system.shell_failure = why; };
  t.fake.keyboard.Type("ab");
  t.fake.keyboard.Press(kF5);
  t.fake.keyboard.Type("c\r");
  ASSERT_FALSE(t.Input("? ", 0));
  EXPECT_EQ(t.Text(25), why);
  EXPECT_EQ(t.Attr(25, 1), ColourAttribute(12, 0));
  EXPECT_EQ(t.Sent(),
            "? ab\r\n\r\nSysop has exited to DOS, please wait...\r\n\r\n\r\nThank you for waiting!\r\nc\r\n");
  EXPECT_EQ(t.RowOf("/no/such/shell"), 25) << "nothing of it in the caller's area";
  EXPECT_EQ(t.door.in.InputText, "abc");
}

TEST(SysopShell, TheKeyboardDeadlineStartsAgainAfterTheShell) {
  ShellDoor t;
  const long long start = t.fake.clock.TotalMs();
  t.fake.system.on_shell = [&] { t.fake.clock.AdvanceSeconds(250); };
  t.fake.keyboard.Press(kF5, start + 10 * kSecond);
  ASSERT_TRUE(t.Input("? ", 0));
  EXPECT_TRUE(t.ScreenHas("Sorry, but your keyboard time has expired!"));
  EXPECT_EQ((t.fake.clock.TotalMs() - start) / kSecond, 10 + 250 + 300 + 3) << "plus the closing lines";
}

TEST(SysopShell, F5DuringAChatReturnsToTheChat) {
  ShellDoor t;
  t.door.caller.UserName = "JO CALLER";
  t.door.caller.SysopFullName = "ROBIN TIDEWELL";
  t.fake.keyboard.Type("12");
  t.fake.keyboard.Press(kF10);
  t.fake.keyboard.Type("ab");
  t.fake.keyboard.Press(kF5);
  t.fake.keyboard.Type("cd");
  t.fake.keyboard.Press("\x1b");
  t.fake.keyboard.Type("3\r");
  ASSERT_FALSE(t.Input("? ", 0));
  EXPECT_EQ(t.fake.system.shells, 1);
  const int back = t.RowOf("Thank you for waiting!");
  ASSERT_GT(back, 0);
  EXPECT_EQ(t.Text(back + 1), "cd") << "the chat goes on on the next line";
  EXPECT_EQ(t.Attr(back + 1, 1), ColourAttribute(10, 0)) << "in the sysop's chat colour";
  EXPECT_TRUE(t.ScreenHas("Sysop ended chat"));
  EXPECT_EQ(t.door.in.InputText, "123");
}

// Doors without a sysop's terminal, or told NOSHELL, have no shell key.
TEST(SysopShell, NoShellWithoutATerminalOrWithNoShell) {
  for (int variant : {0, 1}) {
    SCOPED_TRACE(variant == 0 ? "NOSHELL" : "no terminal");
    ShellDoor t(2400);
    if (variant == 0) t.door.settings.NoShell = true;
    if (variant == 1) t.fake.console.terminal = false;
    t.fake.keyboard.Press(kF5);
    t.fake.keyboard.Type("x\r");
    ASSERT_FALSE(t.Input("? ", 0));
    EXPECT_EQ(t.fake.system.shells, 0);
    EXPECT_EQ(t.Sent(), "? x\r\n");
    EXPECT_EQ(t.door.in.InputText, "x");
  }
}

// What happened to the call while the sysop was away is acted on once the shell returns: the
// screen comes back first, then the call ends as it would have at any prompt.
struct AwayCase {
  const char* name;
  std::function<void(ShellDoor&)> during_shell;
  const char* message;  // on the local screen afterwards
};

TEST(SysopShell, AHangUpTimeUpOrEndRequestDuringTheShellIsActedOnAfterIt) {
  InstallSignalHandlers();
  TakePendingSignal();
  const std::vector<AwayCase> cases = {
      {"hang-up", [](ShellDoor& t) { t.uart->SetCarrier(false); }, "Carrier Dropped..."},
      {"time up", [](ShellDoor& t) { t.fake.clock.AdvanceSeconds(121 * 60); }, "Sorry, but your time is up!"},
      {"SIGTERM", [](ShellDoor&) { std::raise(SIGTERM); }, "Closing Door"},
      {"SIGHUP", [](ShellDoor&) { std::raise(SIGHUP); }, "Carrier Dropped..."},
  };
  for (const AwayCase& c : cases) {
    SCOPED_TRACE(c.name);
    ShellDoor t(2400);
    t.fake.system.on_shell = [&] {
      c.during_shell(t);
      t.Scribble();
    };
    t.fake.keyboard.Press(kF5);
    ASSERT_TRUE(t.Input("? ", 0));
    EXPECT_TRUE(t.ScreenHas("Sysop has exited to DOS")) << "the screen came back first";
    EXPECT_TRUE(t.ScreenHas(c.message));
    EXPECT_TRUE(t.ScreenHas("Closing Door"));
    EXPECT_FALSE(fs::exists(t.SaveFile()));
  }
  TakePendingSignal();
  for (int s : {SIGHUP, SIGTERM, SIGINT, SIGPIPE}) std::signal(s, SIG_DFL);
}

// The screen comes back from the door's own copy when the file cannot be written (a full disk,
// a directory in its place).
TEST(SysopShell, AScreenSaveFileThatCannotBeWrittenStillGivesTheScreenBack) {
  for (int variant : {0, 1}) {
    SCOPED_TRACE(variant == 0 ? "full disk" : "a directory in the file's place");
    ShellDoor t;
    if (variant == 1) fs::create_directory(t.SaveFile());
    DoorPrint(t.door, "keep me", 0, 1, 14);
    bool file_written = true;
    t.fake.system.on_shell = [&] {
      file_written = fs::is_regular_file(t.SaveFile());
      t.Scribble();
    };
    t.fake.keyboard.Press(kF5);
    t.fake.keyboard.Type("\r");
    const auto run = [&] { ASSERT_FALSE(t.Input("? ", 0)); };
    if (variant == 0) {
      ASSERT_TRUE(WithFileSizeLimit(100, run));
    } else {
      run();
    }
    EXPECT_FALSE(file_written);
    EXPECT_EQ(t.Text(1), "keep me");
    EXPECT_EQ(t.fake.system.shells, 1);
    EXPECT_EQ(fs::is_directory(t.SaveFile()), variant == 1) << "a directory is left alone";
  }
}

// As a user who may not write the directory (root may write anywhere, so a child drops to
// nobody first).
TEST(SysopShell, AReadOnlyDirectoryStillGivesTheScreenBack) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    ShellDoor t;
    chmod(t.dir.c_str(), 0555);
    DoorPrint(t.door, "keep me", 0, 1, 14);
    bool file_written = true;
    t.fake.system.on_shell = [&] {
      file_written = fs::exists(t.SaveFile());
      t.Scribble();
    };
    t.fake.keyboard.Press(kF5);
    t.fake.keyboard.Type("\r");
    const bool ended = EndsTheProgram([&] { DoorInput(t.door, "? ", 0, 0, 14); });
    chmod(t.dir.c_str(), 0700);
    _exit(!ended && !file_written && t.Text(1) == "keep me" && t.fake.system.shells == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not become another user; 1: the screen was lost";
}

// Two nodes shelling out from one directory: neither puts the other's screen back, and neither
// deletes the file the other still has out.
TEST(SysopShell, TwoDoorsInOneDirectoryKeepTheirOwnScreens) {
  ShellDoor a;
  ShellDoor b;
  b.door.settings.ScreenSaveFile = a.SaveFile();
  DoorPrint(a.door, "node one", 0, 1, 14);
  DoorPrint(b.door, "node two", 0, 1, 14);
  const std::string b_image = ScreenImage(b.door);
  a.fake.system.on_shell = [&] {
    ASSERT_TRUE(ScreenSave(b.door, b_image));  // node two shells out while node one is away
    a.Scribble();
  };
  a.fake.keyboard.Press(kF5);
  a.fake.keyboard.Type("\r");
  ASSERT_FALSE(a.Input("? ", 0));
  EXPECT_EQ(a.Text(1), "node one");
  ASSERT_TRUE(fs::exists(a.SaveFile())) << "node two's file stays while it is away";
  EXPECT_EQ(ReadFileBytes(a.SaveFile()), b_image);

  b.Scribble();
  ScreenRestore(b.door, b_image);
  EXPECT_EQ(b.Text(1), "node two");
  EXPECT_FALSE(fs::exists(a.SaveFile()));
}

}  // namespace
