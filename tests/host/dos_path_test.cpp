/*
 * Checks how DOS-style names find files on a file system that tells upper from lower case. A
 * fixture builds one small mixed-case tree in a temporary directory, and the tests look names up
 * in it through ResolveDosPath, which gives the path, and DosFileExists, which says whether
 * something is there.
 */
#include "host/dos_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fakes/fakes.h"

namespace fs = std::filesystem;

namespace {

class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    fs::create_directories(dir_ / "Bbs" / "Node1");
    std::ofstream(dir_ / "Bbs" / "Node1" / "Door.Sys") << "x";
  }
  // The environment belongs to the whole process, so a drive mapping left set would leak into
  // later tests.
  void TearDown() override {
    unsetenv("DOOR_DRIVE_C");
    fs::remove_all(dir_);
  }
  // Plain joining, not fs::path's operator: rest must bring its own leading slash or backslash,
  // and doubled slashes and dots reach the resolver untouched.
  std::string In(const std::string& rest) const { return dir_.string() + rest; }
  fs::path dir_;
};

TEST_F(DosPathTest, MatchesEachComponentWithoutRegardToCase) {
  const std::string actual = In("/Bbs/Node1/Door.Sys");
  struct Case {
    const char* name;
    std::string expected;
  };
  const Case cases[] = {
      {"/Bbs/Node1/Door.Sys", actual},
      {"/BBS/NODE1/DOOR.SYS", actual},
      {"/bbs/node1/door.sys", actual},
      {"\\BBS\\NODE1\\DOOR.SYS", actual},
      {"/Bbs\\node1/DOOR.SYS", actual},
      {"/BBS//NODE1/DOOR.SYS", actual},
      {"/bbs/./NODE1/../Node1/door.sys", In("/Bbs/./Node1/../Node1/Door.Sys")},
      {"/BBS/NODE1", In("/Bbs/Node1")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveDosPath(In(c.name)), c.expected) << c.name;
    EXPECT_TRUE(DosFileExists(In(c.name))) << c.name;
  }
}

TEST_F(DosPathTest, TheNameAsWrittenComesFirst) {
  // Now two names differ only in case. The lookup in lower case matches neither exactly and must
  // give DOOR.SYS, which also sorts first by bytes, as 'O' is 0x4F and 'o' is 0x6F.
  std::ofstream(dir_ / "Bbs" / "Node1" / "DOOR.SYS") << "y";
  EXPECT_EQ(ResolveDosPath(In("/Bbs/Node1/DOOR.SYS")), In("/Bbs/Node1/DOOR.SYS"));
  EXPECT_EQ(ResolveDosPath(In("/Bbs/Node1/Door.Sys")), In("/Bbs/Node1/Door.Sys"));
  // Neither as written: the choice among names differing only in case does not depend on
  // directory order.
  EXPECT_EQ(ResolveDosPath(In("/bbs/node1/door.sys")), In("/Bbs/Node1/DOOR.SYS"));
}

TEST_F(DosPathTest, ExistenceCountsEveryKindOfEntryAndNothingMissing) {
  EXPECT_TRUE(DosFileExists(In("/BBS")));  // a directory counts, as with attribute mask 63
  fs::permissions(dir_ / "Bbs" / "Node1" / "Door.Sys", fs::perms::none);
  EXPECT_TRUE(DosFileExists(In("/bbs/node1/door.sys")));  // read-only / unreadable still exists

  EXPECT_FALSE(DosFileExists(In("/BBS/NODE1/DORINFO1.DEF")));
  EXPECT_FALSE(DosFileExists(In("/NOSUCH/NODE1/DOOR.SYS")));  // missing directory = missing
  EXPECT_FALSE(DosFileExists(In("/BBS/NODE1/DOOR.SYS/X")));   // a file is not a directory
  EXPECT_FALSE(DosFileExists(In("/BBS/NODE1/*.SYS")));        // no wildcards
  EXPECT_FALSE(DosFileExists(""));
  // With nothing to match, the name comes back in the case it was written, with its backslashes
  // turned into slashes.
  EXPECT_EQ(ResolveDosPath(In("\\NOSUCH\\DOOR.SYS")), In("/NOSUCH/DOOR.SYS"));
}

TEST_F(DosPathTest, ADrivePrefixMapsToItsDirectoryOrIsDropped) {
  setenv("DOOR_DRIVE_C", dir_.c_str(), 1);
  EXPECT_EQ(ResolveDosPath("C:\\BBS\\NODE1\\DOOR.SYS"), In("/Bbs/Node1/Door.Sys"));
  EXPECT_EQ(ResolveDosPath("c:\\BBS\\NODE1\\DOOR.SYS"), In("/Bbs/Node1/Door.Sys"));
  // The same directory with a slash at its end must serve as well.
  setenv("DOOR_DRIVE_C", (dir_.string() + "/").c_str(), 1);
  EXPECT_TRUE(DosFileExists("C:\\BBS\\NODE1\\DOOR.SYS"));
  unsetenv("DOOR_DRIVE_C");
  // Without a mapping the drive letter and colon are dropped: a rooted name stays rooted, and
  // "C:DOOR.SYS" becomes relative.
  EXPECT_EQ(ResolveDosPath("C:\\BBS\\DOOR.SYS"), "/BBS/DOOR.SYS");
  EXPECT_EQ(ResolveDosPath("C:DOOR.SYS"), "DOOR.SYS");
}

}  // namespace
