// The Linux stand-ins for the BIOS values and DOS services.
#include "host/system_linux.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "fakes/fakes.h"

namespace {

TEST(LinuxSystemTest, PortTextFromSysfs) {
  struct Case {
    std::string text;
    uint16_t expected;
  };
  const Case cases[] = {
      {"0x3F8\n", 0x3F8}, {"0x000002f8\n", 0x2F8}, {"3e8", 0x3E8},      {"0x0\n", 0}, {"", 0},
      {"none", 0},        {"0x123456\n", 0},       {"  0x2E8 ", 0x2E8},
  };
  for (const Case& c : cases) EXPECT_EQ(ParsePortText(c.text), c.expected) << c.text;
}

TEST(LinuxSystemTest, ComAddressesComeFromTheTtySDevices) {
  std::string root = MakeTempDir();
  std::filesystem::create_directories(root + "/ttyS0");
  std::filesystem::create_directories(root + "/ttyS1");
  std::filesystem::create_directories(root + "/ttyS3");
  WriteFileBytes(root + "/ttyS0/port", "0x3F8\n");
  WriteFileBytes(root + "/ttyS1/port", "0x2F8\n");
  WriteFileBytes(root + "/ttyS3/port", "0x0\n");  // a device the kernel lists but has no UART
  LinuxSystem system(root);
  EXPECT_EQ(system.ComBaseAddress(0), 0x3F8);
  EXPECT_EQ(system.ComBaseAddress(1), 0x2F8);
  EXPECT_EQ(system.ComBaseAddress(2), 0);  // no ttyS2 at all
  EXPECT_EQ(system.ComBaseAddress(3), 0);
  EXPECT_EQ(system.ComBaseAddress(4), 0);
  EXPECT_EQ(system.ComBaseAddress(-1), 0);
  std::filesystem::remove_all(root);
}

TEST(LinuxSystemTest, FixedMachineValues) {
  LinuxSystem system;
  EXPECT_EQ(system.EquipmentWord() & 0x30, 0x20);  // colour, not monochrome
  EXPECT_EQ(system.ScreenColumns(), 80);
  EXPECT_FALSE(system.SystemModel().has_value());
  EXPECT_TRUE(system.EgaPresent());
  EXPECT_FALSE(system.ShareInstalled());
  EXPECT_FALSE(system.ShareRetry().has_value());
  system.SetShareRetry(3, 1);
  system.SetShareRetry(0, 0);
  EXPECT_EQ(system.ShareRetry(), std::make_pair(0, 0));
}

TEST(LinuxSystemTest, ShellIsComspecThenShellThenBinSh) {
  FakeSystem fake;
  EXPECT_EQ(ShellPath(fake), "/bin/sh");
  fake.env["SHELL"] = "/bin/bash";
  EXPECT_EQ(ShellPath(fake), "/bin/bash");
  fake.env["COMSPEC"] = "";
  EXPECT_EQ(ShellPath(fake), "/bin/bash");
  fake.env["COMSPEC"] = "/usr/bin/dash";
  EXPECT_EQ(ShellPath(fake), "/usr/bin/dash");
}

// A stand-in interpreter: a script that leaves a mark and ends with its own code.
class RunShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    const char* old = std::getenv("COMSPEC");
    if (old) old_comspec_ = old;
  }
  void TearDown() override {
    if (old_comspec_) setenv("COMSPEC", old_comspec_->c_str(), 1);
    else unsetenv("COMSPEC");
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
  std::optional<std::string> old_comspec_;
};

TEST_F(RunShellTest, RunsComspecAndReturnsItsExitCode) {
  std::string script = dir_ + "/shell.sh";
  WriteFileBytes(script, "#!/bin/sh\necho ran > \"" + dir_ + "/mark\"\nexit 3\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  setenv("COMSPEC", script.c_str(), 1);
  LinuxSystem system;
  EXPECT_EQ(system.Environment("COMSPEC"), script);
  EXPECT_EQ(system.RunShell(), 3);
  EXPECT_EQ(ReadFileBytes(dir_ + "/mark"), "ran\n");
}

TEST_F(RunShellTest, MissingInterpreterIsReportedNotFatal) {
  const std::string missing = dir_ + "/no-such-shell";
  setenv("COMSPEC", missing.c_str(), 1);
  LinuxSystem system;
  EXPECT_EQ(system.RunShell(), 127);
  EXPECT_EQ(system.TakeShellFailure(),
            "cannot start the command interpreter " + missing + ": No such file or directory");
  EXPECT_EQ(system.TakeShellFailure(), "") << "told once";
  EXPECT_FALSE(system.Environment("TIDMRK_SURELY_UNSET_VARIABLE").has_value());
}

// A descriptor of the door's own (here: two that are not close-on-exec, as an inherited caller
// socket was), an ignored SIGPIPE and a blocked signal must not reach the shell. The stand-in is
// perl, which leaves the mask as it finds it (sh clears it at start).
TEST_F(RunShellTest, ShellStartsWithNoDescriptorOfTheDoorsAndDefaultSignals) {
  constexpr int kLeakIn = 40, kLeakOut = 41;
  int leak[2];
  ASSERT_EQ(pipe(leak), 0);
  ASSERT_EQ(dup2(leak[0], kLeakIn), kLeakIn);
  ASSERT_EQ(dup2(leak[1], kLeakOut), kLeakOut);
  close(leak[0]);
  close(leak[1]);
  const std::string report = dir_ + "/report";
  const std::string script = dir_ + "/shell.pl";
  WriteFileBytes(script,
                 "#!/usr/bin/perl\nmy $seen = '';\n"
                 "for my $fd (40, 41) { $seen .= \"open $fd\\n\" if -e \"/proc/self/fd/$fd\"; }\n"
                 "open(my $st, '<', '/proc/self/status') or die;\n"
                 "while (<$st>) { $seen .= $_ if /^Sig(Blk|Ign):/; }\n"
                 "open(my $out, '>', '" +
                     report + "') or die;\nprint $out $seen;\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  setenv("COMSPEC", script.c_str(), 1);
  struct sigaction ignore {
  }, old_pipe{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old_pipe);
  sigset_t usr1, old_mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &old_mask);
  LinuxSystem system;
  const int code = system.RunShell();
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGPIPE, &old_pipe, nullptr);
  close(kLeakIn);
  close(kLeakOut);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(system.TakeShellFailure(), "");
  const std::string seen = ReadFileBytes(report);
  EXPECT_EQ(seen.find("open"), std::string::npos) << seen;
  EXPECT_NE(seen.find("SigBlk:\t0000000000000000\n"), std::string::npos) << seen;
  // perl ignores SIGFPE (bit 7) itself; nothing else may be ignored.
  const size_t ignored = seen.find("SigIgn:\t");
  ASSERT_NE(ignored, std::string::npos) << seen;
  EXPECT_EQ(std::stoull(seen.substr(ignored + 8, 16), nullptr, 16) & ~0x80ULL, 0U) << seen;
}

// A bare name is a program on PATH; one that lies only in the current directory (a BBS node's,
// where a caller's upload may land) is not run.
TEST_F(RunShellTest, BareComspecIsLookedForOnPathOnly) {
  const std::string bin = dir_ + "/bin", cwd = dir_ + "/node";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(cwd);
  for (const std::string& where : {bin, cwd}) {
    WriteFileBytes(where + "/tmshell", "#!/bin/sh\necho " + where + " >> \"" + dir_ + "/mark\"\n");
    std::filesystem::permissions(where + "/tmshell", std::filesystem::perms::owner_all);
  }
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const std::filesystem::path old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(cwd);
  setenv("COMSPEC", "tmshell", 1);
  LinuxSystem system;
  setenv("PATH", ("/usr/bin:/bin:" + bin).c_str(), 1);
  EXPECT_EQ(system.RunShell(), 0);
  setenv("PATH", "/usr/bin:/bin", 1);
  EXPECT_EQ(system.RunShell(), 127);
  EXPECT_NE(system.TakeShellFailure(), "");
  setenv("PATH", old_path.c_str(), 1);
  std::filesystem::current_path(old_cwd);
  EXPECT_EQ(ReadFileBytes(dir_ + "/mark"), bin + "\n");
}

}  // namespace
