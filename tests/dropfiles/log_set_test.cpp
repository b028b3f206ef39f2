// A mail log's rotated files as logrotate names them, in the order they were written.
#include "dropfiles/log_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/fakes.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  names.reserve(paths.size());
  for (const std::string& path : paths) names.push_back(fs::path(path).filename().string());
  return names;
}

TEST(RotatedLogSet, OldestFirstTheLogItselfLast) {
  const std::string dir = MakeTempDir();
  for (const char* name : {"binkd", "binkd.1", "binkd.2.gz", "binkd.3.gz", "binkd.10.gz", "binkd.4",
                           "binkd.4.gz", "binkd-20261201.gz", "binkd-20261208", "binkd-20261130.gz",
                           // Not rotated files of binkd: another log, other suffixes.
                           "binkd2.1", "binkd.old", "binkd.01", "binkd.1.bz2", "binkd-2026120",
                           "binkd-202612011", "binkd.", "binkd-", "xbinkd.1", "binkd.1.gz.1"})
    WriteFileBytes(dir + "/" + name, name);
  EXPECT_EQ(Names(RotatedLogSet(dir + "/binkd")),
            (std::vector<std::string>{"binkd.10.gz", "binkd.4", "binkd.3.gz", "binkd.2.gz", "binkd.1",
                                      "binkd-20261130.gz", "binkd-20261201.gz", "binkd-20261208", "binkd"}));
}

TEST(RotatedLogSet, ALinkToAFileAlreadyListedIsLeftOut) {
  const std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/binkd", "live");
  WriteFileBytes(dir + "/binkd.2", "old");
  fs::create_symlink(dir + "/binkd", dir + "/binkd.1");
  fs::create_hard_link(dir + "/binkd.2", dir + "/binkd.3");
  EXPECT_EQ(Names(RotatedLogSet(dir + "/binkd")), (std::vector<std::string>{"binkd.3", "binkd"}));
}

TEST(RotatedLogSet, AMissingLogOrDirectoryIsListedAlone) {
  const std::string dir = MakeTempDir();
  EXPECT_EQ(RotatedLogSet(dir + "/binkd"), (std::vector<std::string>{dir + "/binkd"}));
  EXPECT_EQ(RotatedLogSet(dir + "/nowhere/binkd"), (std::vector<std::string>{dir + "/nowhere/binkd"}));
  WriteFileBytes(dir + "/binkd.1", "rotated, the log not yet written again");
  EXPECT_EQ(Names(RotatedLogSet(dir + "/binkd")), (std::vector<std::string>{"binkd.1", "binkd"}));
}

}  // namespace
