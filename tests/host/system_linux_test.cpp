// The Linux stand-ins for the BIOS values and DOS services.
#include "host/system_linux.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fakes/fakes.h"

namespace {

TEST(LinuxSystemTest, PortTextFromSysfs) {
  struct Case { std::string text; uint16_t expected; };
  const Case cases[] = {
      {"0x3F8\n", 0x3F8}, {"0x000002f8\n", 0x2F8}, {"3e8", 0x3E8}, {"0x0\n", 0},
      {"", 0}, {"none", 0}, {"0x123456\n", 0}, {"  0x2E8 ", 0x2E8},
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
  setenv("COMSPEC", (dir_ + "/no-such-shell").c_str(), 1);
  LinuxSystem system;
  EXPECT_EQ(system.RunShell(), 127);
  EXPECT_FALSE(system.Environment("TIDMRK_SURELY_UNSET_VARIABLE").has_value());
}

}  // namespace
