/*
 * Runs DoorClose against a fake door and checks what it leaves behind: the goodbye lines and their
 * colours, the drop file, the serial port and the exit code. DoorClose finishes by throwing
 * ProgramEnd, so a test fills the caller record and the settings first, then closes the door, and
 * reads the screen, the disk and the UART afterwards. The on_wait hook is the way into the middle
 * of the call, since it runs while the door pauses. Where a file should be written back, a second
 * copy made by the format's own function gives the bytes to expect.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/serial.h"
#include "driver/windows.h"
#include "dropfiles/formats.h"
#include "fakes/test_door.h"
#include "terminal/shutdown.h"

namespace {

// A door ready to be closed: local when built without a rate, on a fake line when given one. Both
// constructors set the board name because the built-in second line and @BOARDNAME@ show it.
struct CloseDoor : TestDoor {
  CloseDoor() { door.caller.BoardName = "TIDEWATER BBS"; }
  explicit CloseDoor(int32_t baud_rate) : TestDoor(baud_rate) { door.caller.BoardName = "TIDEWATER BBS"; }
  // Asks the driver for the receive count of port 1 and looks at the error alone: a port that was
  // given back reports one, while an open port with nothing received does not.
  bool PortOpen() {
    int count = 0, err = 0;
    ComRxCount(driver, 1, count, err);
    return err == 0;
  }
  // Runs DoorClose, which must end the program with code 0.
  void Close() {
    // An EXPECT rather than an ASSERT, so a test still goes on to its own checks and removes its
    // directory when DoorClose comes back.
    EXPECT_TRUE(EndsTheProgram([&] { DoorClose(door); })) << "DoorClose returned";
  }
  // Counts matches on rows 1 to 23, which leaves out status rows 24 and 25. Rows are searched one
  // at a time, so a text that wraps onto the next row is not found. The search resumes one cell
  // after a match, so overlapping matches count too.
  int ScreenCount(const std::string& text) const {
    int count = 0;
    for (int row = 1; row <= 23; ++row)
      for (size_t at = Row(row).find(text); at != std::string::npos; at = Row(row).find(text, at + 1))
        ++count;
    return count;
  }
  // Keeps the low four bits, the foreground colour, and drops background and blink: attribute 0x1E
  // gives 14.
  int Colour(int row, int column) const { return Attr(row, column) & 0x0F; }
};

// What the screen shows once the dots are complete. The second line contains the board name set by
// CloseDoor, so the two must change together.
const std::string kBuiltInFirst = "Closing Door . . . Click!";
const std::string kBuiltInSecond = "Returning you to TIDEWATER BBS . . . Please wait . . .";

TEST(DoorClose, BuiltInLinesWhenThereIsNoExitMessage) {
  // Four blanks must count as no message, just like the empty string.
  for (const std::string message : {"", "    "}) {
    SCOPED_TRACE("ExitMessage \"" + message + "\"");
    CloseDoor t;
    t.door.settings.ExitMessage = message;
    std::vector<std::string> seen_while_waiting;
    // Samples row 1 during the pauses and keeps a sample only when it differs from the last one,
    // so the number of waits that make up one pause does not matter. Twenty cells hold "Closing
    // Door" and the dots, and stop just before "Click!".
    t.fake.waiter.on_wait = [&] {
      const std::string row = t.Row(1).substr(0, 20);
      if (seen_while_waiting.empty() || seen_while_waiting.back() != row) seen_while_waiting.push_back(row);
    };
    const long long start = t.fake.clock.TotalMs();
    t.Close();
    // The extra blank in the comparison proves that the line ends there and nothing was left
    // behind it.
    EXPECT_EQ(t.Row(1).substr(0, kBuiltInFirst.size() + 1), kBuiltInFirst + " ");
    EXPECT_EQ(t.Row(2).substr(0, kBuiltInSecond.size() + 1), kBuiltInSecond + " ");
    EXPECT_EQ(t.Cursor(), std::make_pair(3, 1));
    // Each dot comes after a one-second pause.
    const std::vector<std::string> growing = {"Closing Door        ", "Closing Door .      ",
                                              "Closing Door . .    "};
    // The hook sees the line with no dot, one dot and two dots. The third dot and "Click!" are not
    // in the list because no further wait follows them.
    EXPECT_EQ(seen_while_waiting, growing);
    const long long paused = t.fake.clock.TotalMs() - start;
    EXPECT_GE(paused, 2000);
    EXPECT_LE(paused, 3000);
    // Columns are 1-based: "Closing Door" fills 1 to 12, so the first dot is at 14 and the C of
    // "Click!" at 20. In the second line the board name ends at column 30, which puts its first
    // dot at 32 and the P of "Please" at 38.
    EXPECT_EQ(t.Colour(1, 1), 10);
    EXPECT_EQ(t.Colour(1, 14), 13);
    EXPECT_EQ(t.Colour(1, 20), 12);
    EXPECT_EQ(t.Colour(2, 1), 14);
    EXPECT_EQ(t.Colour(2, 32), 13);
    EXPECT_EQ(t.Colour(2, 38), 15);
  }
}

// A door with its own messages gets them in its own colours, and the pauses of the built-in line
// are skipped altogether.
TEST(DoorClose, TheDoorsOwnLinesWithoutPauses) {
  CloseDoor t;
  t.door.settings.ExitMessage = "Thanks for using @X0ETidemark Remote";
  t.door.settings.ExitColour = 15;
  t.door.settings.ReturnMessage = "Returning you to TIDEWATER BBS";
  t.door.settings.ReturnColour = 9;
  t.Close();
  EXPECT_EQ(t.Row(1).substr(0, 33), "Thanks for using Tidemark Remote ");
  EXPECT_EQ(t.Row(2).substr(0, 31), "Returning you to TIDEWATER BBS ");
  EXPECT_EQ(t.Colour(1, 1), 15);
  // "Thanks for using " is 17 characters long, so column 18 is the first one after @X0E, whose E
  // is colour 14. The 15 from ExitColour holds up to there.
  EXPECT_EQ(t.Colour(1, 18), 14);
  EXPECT_EQ(t.Colour(2, 1), 9);
  EXPECT_EQ(t.fake.waiter.waits, 0);
}

TEST(DoorClose, ColoursOutsideTheRangeAreReplaced) {
  struct Case {
    int exit_colour, return_colour, exit_shown, return_shown;
  };
  // 0 lies below the range, 16 and 31 above it. A bad exit colour becomes 10 and a bad return
  // colour 13, while 12 and 15 are kept. The first two cases swap which setting is too low and
  // which too high.
  for (const Case& c : std::vector<Case>{{16, 0, 10, 13}, {0, 31, 10, 13}, {12, 15, 12, 15}}) {
    SCOPED_TRACE(std::to_string(c.exit_colour) + "/" + std::to_string(c.return_colour));
    CloseDoor t;
    t.door.settings.ExitMessage = "Bye";
    t.door.settings.ExitColour = c.exit_colour;
    t.door.settings.ReturnMessage = "Back";
    t.door.settings.ReturnColour = c.return_colour;
    t.Close();
    // The replacement is stored in the settings as well as used for printing, so both places are
    // compared.
    EXPECT_EQ(t.door.settings.ExitColour, c.exit_shown);
    EXPECT_EQ(t.door.settings.ReturnColour, c.return_shown);
    EXPECT_EQ(t.Colour(1, 1), c.exit_shown);
    EXPECT_EQ(t.Colour(2, 1), c.return_shown);
  }
}

TEST(DoorClose, LocalWritesNothingAndNetworkModePutsTheRetryBack) {
  const std::string dir = MakeTempDir();
  const std::string path = dir + "/DOOR.SYS";
  // The content is not a valid drop file, so a rewrite by one of the formats would show up in the
  // byte comparison.
  WriteFileBytes(path, "untouched\r\n");
  for (int network : {0, 1}) {
    CloseDoor t;
    t.door.caller.DropFilePath = path;
    t.door.settings.NetworkMode = network;
    t.Close();
    EXPECT_EQ(ReadFileBytes(path), "untouched\r\n");
    EXPECT_EQ(t.ScreenCount("Could not write"), 0);
    using Calls = std::vector<std::pair<int, int>>;
    // The whole list of calls is compared, so a second call in network mode fails the test just as
    // a call outside it does.
    const Calls expected = network == 1 ? Calls{{3, 1}} : Calls{};
    EXPECT_EQ(t.fake.system.share_retry_calls, expected);
  }
  std::filesystem::remove_all(dir);
}

TEST(DoorClose, DoorSysIsWrittenBackByItsWriter) {
  // Two copies of one fixture: DoorClose rewrites the first, a direct call to WriteDoorSys the
  // second, and the two must end up identical.
  const std::string dir = MakeTempDir();
  const std::string fixture = std::string(TIDMRK_TEST_DATA) + "/layouts/door-31-with-comments.sys";
  std::filesystem::copy_file(fixture, dir + "/DOOR.SYS");
  std::filesystem::copy_file(fixture, dir + "/EXPECTED.SYS");
  CloseDoor t;
  // The path has to be in the record before LoadDoorSys, which gets nothing but the record to find
  // the file by.
  t.door.caller.DropFilePath = dir + "/DOOR.SYS";
  LoadDoorSys(t.door.caller);
  t.door.caller.BbsType = "DOORSYS";
  // 42 minutes from the fake clock's present minute, so that DoorClose works out the same 42 that
  // is passed to WriteDoorSys below. The door's own exit message avoids the pauses that would move
  // the clock on.
  t.door.caller.LogoffMinute = static_cast<float>(t.fake.clock.MinuteOfDay() + 42);
  t.door.caller.BaudRate = 1;  // the fixture is a local call: no port to give back
  t.door.settings.ExitMessage = "Bye";

  // Copied after the last field is set, so the two writes differ in nothing but the path.
  CallerRecord expected_caller = t.door.caller;
  expected_caller.DropFilePath = dir + "/EXPECTED.SYS";
  std::string error;
  ASSERT_TRUE(WriteDoorSys(expected_caller, 42, error)) << error;

  t.Close();
  EXPECT_EQ(ReadFileBytes(dir + "/DOOR.SYS"), ReadFileBytes(dir + "/EXPECTED.SYS"));
  // Without this check the test would also pass if neither write had changed its file.
  EXPECT_NE(ReadFileBytes(dir + "/DOOR.SYS"), ReadFileBytes(fixture)) << "the minutes left are new";
  EXPECT_EQ(t.ScreenCount("Could not write"), 0);
  std::filesystem::remove_all(dir);
}

TEST(DoorClose, AFailedWriteIsShownOnTheLocalScreen) {
  const std::string dir = MakeTempDir();
  CloseDoor t;
  t.door.caller.BbsType = "DOORSYS";
  // The directory "missing" is not created, so the write has nowhere to go and must fail.
  t.door.caller.DropFilePath = dir + "/missing/DOOR.SYS";
  t.door.settings.ExitMessage = "Bye";
  t.Close();
  EXPECT_EQ(t.ScreenCount("Could not write " + dir + "/missing/DOOR.SYS"), 1);
  EXPECT_EQ(t.ScreenCount("there is no drop file now."), 1) << "nothing old to speak of";
  // The failure message starts on row 4, below the two goodbye lines, in colour 12.
  EXPECT_EQ(t.Colour(4, 1), 12);
  // A failed write must not try to help itself by creating the directory.
  EXPECT_FALSE(std::filesystem::exists(dir + "/missing"));
  std::filesystem::remove_all(dir);
}

// A write that fails with the old file there (the disk full) says the old file stays, and it does.
TEST(DoorClose, AFailedWriteOverTheOldFileSaysItIsUnchanged) {
  const std::string dir = MakeTempDir();
  const std::string path = dir + "/DOOR.SYS";
  // The old bytes are kept in memory because the file on disk is the thing under test.
  const std::string old_bytes =
      ReadFileBytes(std::string(TIDMRK_TEST_DATA) + "/layouts/door-31-with-comments.sys");
  WriteFileBytes(path, old_bytes);
  CloseDoor t;
  t.door.caller.BbsType = "DOORSYS";
  t.door.caller.DropFilePath = path;
  LoadDoorSys(t.door.caller);
  t.door.caller.BaudRate = 1;
  t.door.settings.ExitMessage = "Bye";
  // The limit of 16 is in force during Close alone: the old file was written and loaded before it,
  // and the comparisons run after it. The drop file is longer than that, so the write breaks off
  // part of the way.
  ASSERT_TRUE(WithFileSizeLimit(16, [&] { t.Close(); }));
  EXPECT_EQ(t.ScreenCount("the old file is unchanged."), 1);
  EXPECT_EQ(ReadFileBytes(path), old_bytes);
  // DOOR.SYS must be the one entry in the directory, which shows that a partly written temporary
  // file was cleared away.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1)
      << "no temporary file left";
  std::filesystem::remove_all(dir);
}

// Disks that refuse the write-back: a read-only directory (as a user who may not write it), a
// read-only file in it, a directory where the file was. The old file (if any) stays as it was,
// no temporary file is left, the local screen says so, and the door still ends with code 0.
TEST(DoorClose, RefusedWriteBacksLeaveEverythingAsItWas) {
  const std::string fixture = std::string(TIDMRK_TEST_DATA) + "/layouts/door-31-with-comments.sys";
  const std::string old_bytes = ReadFileBytes(fixture);
  enum class Disk { kReadOnlyDirectory, kReadOnlyFile, kDirectoryInItsPlace };
  for (const Disk disk : {Disk::kReadOnlyDirectory, Disk::kReadOnlyFile, Disk::kDirectoryInItsPlace}) {
    SCOPED_TRACE(static_cast<int>(disk));
    const std::string dir = MakeTempDir();
    const std::string path = dir + "/DOOR.SYS";
    // A directory named DOOR.SYS makes opening or replacing it as a file fail whatever the modes
    // say.
    if (disk == Disk::kDirectoryInItsPlace) {
      std::filesystem::create_directory(path);
    } else {
      WriteFileBytes(path, old_bytes);
    }
    // A child, so that it can become a user the modes apply to (root writes anywhere).
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The order matters: chown needs root and so comes before setuid, and the group has to go
      // before the user because setgid needs root as well. Owning the directory and the file then
      // lets the new user change their modes below. Without root the test's user owns them
      // already.
      if (geteuid() == 0) {
        if (chown(dir.c_str(), 65534, 65534) != 0 || chown(path.c_str(), 65534, 65534) != 0) _exit(2);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      }
      if (disk == Disk::kReadOnlyDirectory && chmod(dir.c_str(), 0555) != 0) _exit(2);
      // On POSIX a rename over a read-only file succeeds when the directory can be written, so a
      // writer that replaces the file by renaming must look at the file's own mode to refuse here.
      if (disk == Disk::kReadOnlyFile && chmod(path.c_str(), 0444) != 0) _exit(2);
      CloseDoor t;
      t.door.caller.BbsType = "DOORSYS";
      t.door.caller.DropFilePath = path;
      // There is no file to load when a directory stands in its place, so that case closes with
      // the record as built.
      if (disk != Disk::kDirectoryInItsPlace) LoadDoorSys(t.door.caller);
      t.door.caller.BaudRate = 1;
      t.door.settings.ExitMessage = "Bye";
      bool ended = false;
      // Caught by hand instead of through Close: a failed EXPECT in the child would be recorded in
      // the child's memory and lost to the parent, so the outcome has to travel in the exit
      // status.
      try {
        DoorClose(t.door);
      } catch (const ProgramEnd& end) {
        ended = end.code == 0;
      }
      // Write permission is put back so that a parent without root can delete the directory's
      // contents.
      chmod(dir.c_str(), 0755);
      // _exit leaves at once, without running the exit handlers or flushing the stdio buffers that
      // the child inherited from the test program.
      _exit(ended && t.ScreenCount("Could not write " + path) == 1 ? 0 : 1);
    }
    int status = 0;
    // Waiting first makes sure that the child has finished with the disk before the parent looks
    // at it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read, so that is ruled out before
    // WEXITSTATUS.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not set the disk up; 1: no exit 0 or no message";
    if (disk == Disk::kDirectoryInItsPlace) {
      EXPECT_TRUE(std::filesystem::is_directory(path));
    } else {
      EXPECT_EQ(ReadFileBytes(path), old_bytes);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
              1)
        << "no temporary file left";
    std::filesystem::remove_all(dir);
  }
}

// Once the goodbye has begun the caller's clock no longer counts: a time-up found by one of the
// closing prints would start a second shutdown inside the first.
TEST(DoorClose, NoTimeMessagesDuringTheGoodbye) {
  // 0 and -3 are times already used up, which would bring the time-up message; 5 is a short
  // remainder that could bring a "You have" warning.
  for (int minutes_left : {0, -3, 5}) {
    SCOPED_TRACE(minutes_left);
    CloseDoor t;
    t.door.caller.LogoffMinute = static_cast<float>(t.fake.clock.MinuteOfDay() + minutes_left);
    t.Close();
    EXPECT_EQ(t.ScreenCount("Sorry, but your time is up!"), 0);
    EXPECT_EQ(t.ScreenCount("You have"), 0);
    // Exactly one "Click!" shows that the goodbye ran to its end and was not begun again from
    // inside.
    EXPECT_EQ(t.ScreenCount("Click!"), 1);
    EXPECT_EQ(t.door.out.SkipTimeCheck, "Y");
  }
}

// A caller whose line is already dead when the goodbye starts: the first send finds no carrier,
// the carrier-loss procedure runs DoorClose again in local mode, and that run finishes the job.
TEST(DoorClose, CarrierLossDuringTheClosingLinesEndsOnce) {
  const std::string dir = MakeTempDir();
  CloseDoor t;
  // The door was built without a line, so setting the rate and port by hand makes a record that
  // looks remote with no carrier behind it.
  t.door.caller.BaudRate = 2400;
  t.door.caller.PortNumber = 1;
  t.door.caller.PortName = "COM1:";
  t.door.caller.BbsType = "DOORSYS";
  t.door.caller.DropFilePath = dir + "/missing/DOOR.SYS";
  t.Close();
  EXPECT_EQ(t.ScreenCount("Carrier Dropped..."), 1);
  // One complete line, although DoorClose was entered twice: the outer run does not carry on after
  // the inner one has ended the program.
  EXPECT_EQ(t.ScreenCount("Closing Door . . . Click!"), 1);
  EXPECT_EQ(t.ScreenCount("Could not write"), 1) << "the drop file is written once";
  EXPECT_TRUE(t.door.caller.Local());
  std::filesystem::remove_all(dir);
}

TEST(DoorCloseRemote, LinesGoToTheCallerAndThePortIsGivenBack) {
  CloseDoor t(2400);
  t.door.caller.PortName = "COM1:";
  t.door.settings.ExitMessage = "Bye";
  t.door.settings.ExitColour = 15;
  t.door.settings.ReturnMessage = "Back to @BOARDNAME@";
  t.door.settings.ReturnColour = 9;
  // Without graphics the caller gets plain text with no colour sequences, so the bytes can be
  // compared exactly.
  t.door.caller.GraphicsMode = 0;
  // Checked beforehand, so that the closed port at the end is known to be the work of DoorClose.
  ASSERT_TRUE(t.PortOpen());
  // Whatever went out before the goodbye is measured here and cut off the front below.
  const std::string sent_before = t.Sent();
  t.Close();
  EXPECT_EQ(t.uart->PeerReceived().substr(sent_before.size()), "Bye\r\nBack to TIDEWATER BBS\r\n");
  EXPECT_FALSE(t.PortOpen());
}

// The call is remote at 2400, yet the name COM0: alone keeps DoorClose from giving the port back.
TEST(DoorCloseRemote, PortNamedCom0IsLeftAlone) {
  CloseDoor t(2400);
  t.door.caller.PortName = "COM0:";
  t.door.settings.ExitMessage = "Bye";
  t.Close();
  EXPECT_TRUE(t.PortOpen());
}

// The line drops in the middle of the dots: the rest of the goodbye is shown locally only, and the
// drop file is written by the inner run alone.
TEST(DoorCloseRemote, CarrierLostDuringThePausesEndsOnce) {
  const std::string dir = MakeTempDir();
  CloseDoor t(2400);
  t.door.caller.PortName = "COM1:";
  t.door.caller.BbsType = "DOORSYS";
  t.door.caller.DropFilePath = dir + "/missing/DOOR.SYS";
  // The line is serviced before the carrier is dropped, so text already printed gets out to the
  // caller. The drop comes at a pause after the first dot, which is why the caller has "Closing
  // Door " but not "Click!".
  t.fake.waiter.on_wait = [&] {
    ComServiceOnce(t.driver);
    if (t.Row(1).starts_with("Closing Door . ")) t.uart->SetCarrier(false);
  };
  t.Close();
  EXPECT_EQ(t.ScreenCount("Carrier Dropped..."), 1);
  EXPECT_EQ(t.ScreenCount("Click!"), 1);
  EXPECT_EQ(t.ScreenCount("Could not write"), 1);
  const std::string sent = t.uart->PeerReceived();
  EXPECT_NE(sent.find("Closing Door "), std::string::npos);
  EXPECT_EQ(sent.find("Click!"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// DOOR32.SYS tells the door about a link the BBS goes on using: nothing in it is given back, and
// the file is not even replaced by a copy of itself. The same for a local and a remote call.
TEST(DoorClose, Door32SysIsLeftAsTheBbsWroteIt) {
  for (const char* fixture : {"local.sys", "telnet.sys"}) {
    SCOPED_TRACE(fixture);
    const std::string dir = MakeTempDir();
    // The file has a lower-case name while the record below asks for DOOR32.SYS, so loading also
    // depends on finding the name in another case.
    const std::string file = dir + "/door32.sys";
    const std::string original = ReadFileBytes(std::string(TIDMRK_TEST_DATA) + "/door32/" + fixture);
    WriteFileBytes(file, original);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    const bool remote = std::string(fixture) == "telnet.sys";
    // The line rate is chosen at construction, hence a pointer that can hold either kind of door.
    auto t = remote ? std::make_unique<CloseDoor>(38400) : std::make_unique<CloseDoor>();
    t->door.caller.BbsType = "DOOR32";
    t->door.caller.DropFilePath = dir + "/DOOR32.SYS";
    LoadDoor32Sys(t->door.caller);
    // Makes sure the fixture really is the kind of call that its name promises, or the remote
    // checks below would mean nothing.
    ASSERT_EQ(t->door.caller.Local(), !remote);
    // Minutes left other than the file's 45 or 120, which any write-back would put in.
    t->door.caller.LogoffMinute = static_cast<float>(t->fake.clock.MinuteOfDay() + 42);
    t->door.settings.ExitMessage = "Bye";
    t->Close();

    EXPECT_EQ(ReadFileBytes(file), original);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // Replacing a file by renaming a copy over it changes the inode even when the bytes are equal,
    // which the comparison of contents cannot see.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    const auto entries = std::distance(std::filesystem::directory_iterator(dir), {});
    EXPECT_EQ(entries, 1) << "no other file beside it";
    EXPECT_EQ(t->ScreenCount("Could not write"), 0);
    if (remote) {
      EXPECT_NE(t->Sent().find("Bye\r\n"), std::string::npos);
      // The file is left alone, but the door's own hold on the port is still given up.
      EXPECT_FALSE(t->PortOpen());
    }
    std::filesystem::remove_all(dir);
  }
}

// Every kind with a write-back gets its own format's: the file after DoorClose is the one that
// format's Write makes of the same record, and differs from the one the BBS wrote.
TEST(DoorClose, EachKindIsWrittenBackByItsOwnFormat) {
  using Load = void (*)(CallerRecord&);
  using Write = bool (*)(const CallerRecord&, int, std::string&);
  // One row per BbsType: the fixture to start from, the name it gets on disk and the pair of
  // functions for its format. PCB121 and PCB122 share all but the type string, so both spellings
  // must lead to the same writer.
  struct Case {
    const char* type;
    const char* fixture;
    const char* name;
    Load load;
    Write write;
  } cases[] = {
      {"PCB14", "pcboard/pcb14.sys", "PCBOARD.SYS", LoadPcboard14, WritePcboard14},
      {"PCB121", "pcboard/pcb12.sys", "PCBOARD.SYS", LoadPcboard12, WritePcboard12},
      {"PCB122", "pcboard/pcb12.sys", "PCBOARD.SYS", LoadPcboard12, WritePcboard12},
      {"DOORSYS", "door_sys/remote.sys", "DOOR.SYS", LoadDoorSys, WriteDoorSys},
      {"WILDCAT", "callinfo/remote-35.bbs", "CALLINFO.BBS", LoadCallinfo, WriteCallinfo},
      {"RBBS", "dorinfo/remote-com2.def", "DORINFO1.DEF", LoadDorinfo, WriteDorinfo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string dir = MakeTempDir();
    const std::string original = ReadFileBytes(std::string(TIDMRK_TEST_DATA) + "/" + c.fixture);
    WriteFileBytes(dir + "/" + c.name, original);
    WriteFileBytes(dir + "/EXPECTED", original);
    CloseDoor t;
    t.door.caller.BbsType = c.type;
    t.door.caller.DropFilePath = dir + "/" + c.name;
    c.load(t.door.caller);
    // Set after loading, because the load fills the record from a fixture that may describe a
    // remote call.
    t.door.caller.BaudRate = 1;  // no port to give back
    t.door.caller.LogoffMinute = static_cast<float>(t.fake.clock.MinuteOfDay() + 42);
    // Changes beyond the minutes left, made before the record is copied so that both writers start
    // from the same values.
    t.door.caller.PrinterOn = kOn;
    t.door.caller.ExitToDos = kOn;
    t.door.caller.TimeCredit = 3;
    t.door.settings.ExitMessage = "Bye";

    CallerRecord expected_caller = t.door.caller;
    expected_caller.DropFilePath = dir + "/EXPECTED";
    std::string error;
    ASSERT_TRUE(c.write(expected_caller, 42, error)) << error;

    t.Close();
    EXPECT_EQ(ReadFileBytes(dir + "/" + c.name), ReadFileBytes(dir + "/EXPECTED"));
    EXPECT_NE(ReadFileBytes(dir + "/" + c.name), original);
    EXPECT_EQ(t.ScreenCount("Could not write"), 0);
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
