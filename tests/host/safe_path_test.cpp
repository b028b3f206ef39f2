#include "host/safe_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fakes/fakes.h"

namespace fs = std::filesystem;

namespace {

class SafePathTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string In(const std::string& name) const { return (fs::path(dir_) / name).string(); }
  std::string dir_;
};

// Only a regular file within the limit is read; everything else is refused at once, without
// opening it for long or reading it at all (a FIFO with no writer would block for ever, and
// /dev/zero never ends).
TEST_F(SafePathTest, ReadsOnlyRegularFilesWithinTheLimit) {
  WriteFileBytes(In("DOOR.SYS"), "COM1:\r\n");
  WriteFileBytes(In("BIG.SYS"), std::string(4097, 'x'));
  ASSERT_EQ(mkfifo(In("FIFO.SYS").c_str(), 0600), 0);
  fs::create_directory(In("DIR.SYS"));
  struct Case {
    std::string path;
    bool read;
    const char* why;
  };
  const Case cases[] = {
      {In("DOOR.SYS"), true, ""},
      {In("BIG.SYS"), false, "is larger than 4096 bytes"},
      {In("FIFO.SYS"), false, "is not a regular file"},
      {"/dev/zero", false, "is not a regular file"},
      {In("DIR.SYS"), false, "is not a regular file"},
      {In("DIR.SYS/"), false, "names a directory"},
      {In("MISSING.SYS"), false, "No such file"},
      {In("NOWHERE/DOOR.SYS"), false, "NOWHERE: No such file"},
      {"", false, "no file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string bytes = "before", error;
    FileIdentity identity{};
    EXPECT_EQ(ReadFileSafely(c.path, 4096, bytes, identity, error), c.read) << error;
    EXPECT_EQ(bytes, c.read ? "COM1:\r\n" : "");
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
}

// Links are walked one at a time, relative ones from the link's own directory, ".." from where
// the walk stands; the file found is the one a plain open would find.
TEST_F(SafePathTest, WalksOwnLinksAsTheKernelWould) {
  fs::create_directories(In("bbs/node1"));
  WriteFileBytes(In("bbs/node1/DOOR.SYS"), "node 1");
  fs::create_symlink("node1/DOOR.SYS", In("bbs/DOOR.SYS"));
  fs::create_symlink("bbs", In("current"));
  fs::create_symlink(In("bbs/node1"), In("absolute"));
  fs::create_symlink("loop", In("loop"));
  struct Case {
    std::string path;
    const char* content;  // nullptr: refused
  };
  const Case cases[] = {
      {In("current/DOOR.SYS"), "node 1"},
      {In("absolute/../node1/./DOOR.SYS"), "node 1"},
      {In("bbs/node1/../DOOR.SYS"), "node 1"},
      {In("loop"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string bytes, error;
    FileIdentity identity{};
    EXPECT_EQ(ReadFileSafely(c.path, 4096, bytes, identity, error), c.content != nullptr) << error;
    if (c.content != nullptr) {
      EXPECT_EQ(bytes, c.content);
    }
  }
  std::string error;
  SafeName found;
  ASSERT_TRUE(ResolveSafely(In("current/NEW.SYS"), found, error)) << error;
  EXPECT_EQ(found.name, "NEW.SYS");
  struct stat there {}, expected {};
  ASSERT_EQ(fstat(found.dir.Get(), &there), 0);
  ASSERT_EQ(stat(In("bbs").c_str(), &expected), 0);
  EXPECT_EQ(there.st_ino, expected.st_ino) << "a file still to be made goes where the link leads";
}

TEST(SafePath, SizesInWords) {
  EXPECT_EQ(SizeInWords(1 << 20), "1 MB");
  EXPECT_EQ(SizeInWords(3 << 20), "3 MB");
  EXPECT_EQ(SizeInWords(4000), "4000 bytes");
}

}  // namespace
