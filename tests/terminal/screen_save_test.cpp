// The screen-save file in a directory other users may write: another user's link in its place
// is never written through, the screen still comes back, and the sysop is told.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/keyboard.h"
#include "terminal/input_door.h"
#include "terminal/sysop_shell.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

struct LinkCase {
  const char* name;
  bool other_owner;  // the link is uid 65534's
  fs::perms dir_mode;
  bool followed;
};

// The whole local screen as one text, rows one after the other, so a line that wraps reads whole.
std::string Screen(const InputDoor& t) {
  std::string text;
  for (int row = 0; row < 25; ++row) text += ScreenRow(t.fake.video, row);
  return text;
}

TEST(ScreenSave, FollowsOnlyALinkNobodyElseCouldHavePlaced) {
  const LinkCase cases[] = {
      {"another user's link in a sticky world-writable directory", true, fs::perms::all | fs::perms::sticky_bit,
       false},
      {"the door user's own link in a private directory", false, fs::perms::owner_all, true},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.other_owner && geteuid() != 0) continue;  // only root can give a link to uid 65534
    const std::string dir = MakeTempDir();
    const std::string shared = dir + "/shared", victim = dir + "/victim";
    fs::create_directory(shared);
    WriteFileBytes(victim, "only the door's user writes this");
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    const std::string link = shared + "/PL40.BSV";
    fs::create_symlink(victim, link);
    if (c.other_owner) {
      ASSERT_EQ(lchown(link.c_str(), kNobody, kNobody), 0);
    }
    fs::permissions(shared, c.dir_mode);

    InputDoor t;
    t.door.settings.ScreenSaveFile = link;
    DoorPrint(t.door, "keep me", 0, 1, 14);
    std::string during;
    t.fake.system.on_shell = [&] {
      during = ReadFileBytes(victim);
      const auto segment = static_cast<uint16_t>(t.door.settings.VideoSegment);
      for (uint16_t at = 0; at < 4000; ++at) t.fake.video.Poke(segment, at, 'Z');
    };
    t.fake.keyboard.Press(pc_key::Extended(pc_key::kF5));
    t.fake.keyboard.Type("\r");
    ASSERT_FALSE(t.Input("? ", 0));
    EXPECT_EQ(t.fake.system.shells, 1);
    EXPECT_EQ(t.Text(1), "keep me") << "the screen came back";
    EXPECT_TRUE(fs::is_symlink(link));
    if (c.followed) {
      EXPECT_EQ(during.size(), 4007u) << "the screen was saved where the link leads";
      EXPECT_EQ(Screen(t).find("not written"), std::string::npos);
    } else {
      EXPECT_EQ(during, "only the door's user writes this");
      EXPECT_EQ(ReadFileBytes(victim), "only the door's user writes this");
      EXPECT_NE(Screen(t).find(link + " not written (PL40.BSV is a symbolic link of another user (uid 65534)); "
                               "screen kept in memory."),
                std::string::npos)
          << Screen(t);
    }
    fs::remove_all(dir);
  }
}

}  // namespace
