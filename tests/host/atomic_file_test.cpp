#include "host/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fakes/fakes.h"
#include "host/safe_path.h"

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

constexpr uid_t kNobody = 65534;

// Which symbolic links the write-back follows. Another user's link is made by root and handed to
// uid 65534 with lchown, so its owner is real; the victim is a file only the door's user may write.
TEST_F(AtomicFileTest, FollowsOnlyLinksNobodyElseCouldHavePlaced) {
  struct Case {
    const char* name;
    fs::perms dir_mode;   // of the directory the link sits in
    bool other_owner;     // the link belongs to uid 65534
    bool link_in_parent;  // the link stands for the directory, not the file
    bool followed;
    const char* why;  // part of the refusal
  };
  const Case cases[] = {
      {"own link, private directory", fs::perms::owner_all, false, false, true, ""},
      {"own directory link, private directory", fs::perms::owner_all, false, true, true, ""},
      {"another user's link, sticky world-writable directory", fs::perms::all | fs::perms::sticky_bit, true, false,
       false, "of another user (uid 65534)"},
      {"another user's directory link, sticky directory", fs::perms::all | fs::perms::sticky_bit, true, true, false,
       "of another user (uid 65534)"},
      {"another user's link, private directory", fs::perms::owner_all, true, false, false, "of another user"},
      {"own link, world-writable directory", fs::perms::all | fs::perms::sticky_bit, false, false, false,
       "in a directory others may write"},
      {"own link, group-writable directory", fs::perms::owner_all | fs::perms::group_all, false, false, false,
       "in a directory others may write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.other_owner && geteuid() != 0) continue;  // only root can give a link to uid 65534
    const fs::path shared = dir_ / c.name;
    const fs::path safe = dir_ / (std::string(c.name) + " victim");
    fs::create_directories(shared);
    fs::create_directories(safe);
    const fs::path victim = safe / "PL40.BSV";
    Put(victim, "only the door's user writes this");
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path link = shared / (c.link_in_parent ? "node1" : "PL40.BSV");
    fs::create_symlink(c.link_in_parent ? safe : victim, link);
    if (c.other_owner) {
      ASSERT_EQ(lchown(link.c_str(), kNobody, kNobody), 0);
    }
    fs::permissions(shared, c.dir_mode);
    const fs::path named = c.link_in_parent ? link / "PL40.BSV" : link;

    std::string error;
    EXPECT_EQ(ReplaceFileAtomically(named.string(), "screen", error), c.followed) << error;
    EXPECT_EQ(Get(victim), c.followed ? "screen" : "only the door's user writes this");
    EXPECT_TRUE(fs::is_symlink(link)) << "the link itself stays as it was";
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    if (!c.followed) {
      EXPECT_EQ(fs::directory_iterator(shared)->path(), link) << "no file is left beside the link";
    }
  }
}

// A name that is a link from the start is refused above; one swapped in after the door read the
// file is caught by the file's identity, and a swap after that check replaces the link, not its
// target, since a rename never follows one.
TEST_F(AtomicFileTest, AFileSwappedForALinkDuringTheCallIsLeftAlone) {
  const fs::path file = dir_ / "DOOR.SYS";
  const fs::path victim = dir_ / "victim";
  Put(file, "the BBS's file");
  Put(victim, "victim");
  std::string bytes, error;
  FileIdentity read{};
  ASSERT_TRUE(ReadFileSafely(file.string(), 1 << 20, bytes, read, error)) << error;
  fs::rename(file, dir_ / "DOOR.OLD");
  fs::create_symlink(victim, file);  // the door's own user could do this: the link is followed

  EXPECT_FALSE(ReplaceFileAtomically(file.string(), "written back", error, &read));
  EXPECT_NE(error.find("replaced by another file"), std::string::npos) << error;
  EXPECT_EQ(Get(victim), "victim");
  EXPECT_EQ(Get(dir_ / "DOOR.OLD"), "the BBS's file");

  fs::remove(file);
  fs::rename(dir_ / "DOOR.OLD", file);
  EXPECT_TRUE(ReplaceFileAtomically(file.string(), "written back", error, &read)) << error;
  EXPECT_EQ(Get(file), "written back");
}

// A hard link planted in the file's place is replaced, not written through, and the new file gets
// none of the special bits the linked file had.
TEST_F(AtomicFileTest, AHardLinkIsReplacedAndPassesOnNoSpecialBits) {
  const fs::path victim = dir_ / "victim";
  const fs::path file = dir_ / "PL40.BSV";
  Put(victim, "victim");
  fs::permissions(victim, fs::perms::owner_all | fs::perms::set_uid);
  fs::create_hard_link(victim, file);
  std::string error;
  ASSERT_TRUE(ReplaceFileAtomically(file.string(), "screen", error)) << error;
  EXPECT_EQ(Get(victim), "victim");
  EXPECT_EQ(Get(file), "screen");
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_all);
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
