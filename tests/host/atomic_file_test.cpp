#include "host/atomic_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fakes/fakes.h"

namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }
  static void Put(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  static std::string Get(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Every entry of the directory: a left-over temporary file shows up here.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
};

TEST_F(AtomicFileTest, ReplacesContentAndKeepsPermissions) {
  const fs::path file = dir_ / "DOOR.SYS";
  Put(file, "old content that is longer than the new one\r\n");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::string error;
  ASSERT_TRUE(ReplaceFileAtomically(file.string(), "new\r\n", error)) << error;
  EXPECT_EQ(Get(file), "new\r\n");
  EXPECT_EQ(fs::status(file).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Entries(), std::vector<std::string>{"DOOR.SYS"});
  EXPECT_TRUE(error.empty());
}

TEST_F(AtomicFileTest, CreatesAFileThatDidNotExist) {
  const fs::path file = dir_ / "CALLINFO.BBS";
  std::string error;
  ASSERT_TRUE(ReplaceFileAtomically(file.string(), std::string("a\0b", 3), error)) << error;
  EXPECT_EQ(Get(file), std::string("a\0b", 3));
  EXPECT_EQ(Entries(), std::vector<std::string>{"CALLINFO.BBS"});
}

TEST_F(AtomicFileTest, ReplacesTheTargetOfASymbolicLink) {
  const fs::path real = dir_ / "real.sys";
  const fs::path link = dir_ / "DOOR.SYS";
  Put(real, "old");
  fs::create_symlink(real, link);
  std::string error;
  ASSERT_TRUE(ReplaceFileAtomically(link.string(), "new", error)) << error;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Get(real), "new");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"DOOR.SYS", "real.sys"}));
}

TEST_F(AtomicFileTest, MissingDirectoryIsReportedAndNothingIsCreated) {
  const fs::path file = dir_ / "no-such-dir" / "DOOR.SYS";
  std::string error;
  EXPECT_FALSE(ReplaceFileAtomically(file.string(), "new", error));
  EXPECT_NE(error.find("no-such-dir"), std::string::npos) << error;
  EXPECT_TRUE(Entries().empty());
}

TEST_F(AtomicFileTest, ADirectoryInPlaceOfTheFileIsLeftAlone) {
  const fs::path file = dir_ / "DOOR.SYS";
  fs::create_directory(file);
  std::string error;
  EXPECT_FALSE(ReplaceFileAtomically(file.string(), "new", error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_EQ(Entries(), std::vector<std::string>{"DOOR.SYS"});
}

// A write that fails part-way (here: the file-size limit, as a full disk would) must leave the
// old file whole and no temporary file behind.
TEST_F(AtomicFileTest, FailedWriteKeepsTheOldFileWhole) {
  const fs::path file = dir_ / "PCBOARD.SYS";
  const std::string old_content(128, 'o');
  Put(file, old_content);

  std::string error;
  bool ok = true;
  ASSERT_TRUE(WithFileSizeLimit(64, [&] {
    ok = ReplaceFileAtomically(file.string(), std::string(4096, 'n'), error);
  }));

  EXPECT_FALSE(ok);
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_EQ(Get(file), old_content);
  EXPECT_EQ(Entries(), std::vector<std::string>{"PCBOARD.SYS"});
}

TEST_F(AtomicFileTest, ReadOnlyDirectoryKeepsTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  const fs::path file = dir_ / "DORINFO1.DEF";
  Put(file, "old");
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  std::string error;
  EXPECT_FALSE(ReplaceFileAtomically(file.string(), "new", error));
  EXPECT_FALSE(error.empty());
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(Get(file), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"DORINFO1.DEF"});
}

}  // namespace
