// The write-backs on files that are not drop files: they refuse at once, read nothing whole and
// leave the file as it was; and the binary reader never blocks on one.
#include "dropfiles/drop_file_bytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "dropfiles/caller_record.h"
#include "dropfiles/formats.h"
#include "fakes/fakes.h"

namespace fs = std::filesystem;

namespace {

using WriteFn = bool (*)(const CallerRecord&, int, std::string&);

struct Writer {
  const char* name;
  WriteFn write;
  std::string content;  // a file the writer takes
};

const Writer kWriters[] = {
    {"DOOR.SYS", WriteDoorSys, std::string(std::size_t{31} * 7, 'x')},
    {"PCBOARD.SYS", WritePcboard14, std::string(128, ' ')},
    {"CALLINFO.BBS", WriteCallinfo, std::string(std::size_t{29} * 7, 'x')},
    {"DORINFO1.DEF", WriteDorinfo, std::string(std::size_t{12} * 7, 'x')},
};

class DropFileBytesTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string dir_;
};

// A 2 GB file (sparse: it costs no disk) whose first lines are a drop file's: before, the
// write-back read it whole and wrote it again, 4 GB of memory. Now it is refused unread.
TEST_F(DropFileBytesTest, AHugeFileIsNotWrittenBack) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    const std::string path = dir_ + "/" + w.name;
    WriteFileBytes(path, w.content);
    fs::resize_file(path, 2ull << 30);
    CallerRecord caller;
    caller.DropFilePath = path;
    std::string error;
    EXPECT_FALSE(w.write(caller, 30, error));
    EXPECT_NE(error.find("is larger than 1 MB"), std::string::npos) << error;
    EXPECT_EQ(fs::file_size(path), 2ull << 30);
    fs::resize_file(path, kMostDropFileBytes);
    EXPECT_TRUE(w.write(caller, 30, error)) << "a file of exactly the limit is still taken: " << error;
  }
}

// A FIFO with no writer would block the write-back for ever; a device never ends.
TEST_F(DropFileBytesTest, AFifoOrADeviceIsNotAFile) {
  const std::string fifo = dir_ + "/FIFO";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const Writer& w : kWriters) {
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
      SCOPED_TRACE(std::string(w.name) + " " + path);
      CallerRecord caller;
      caller.DropFilePath = path;
      std::string error;
      EXPECT_FALSE(w.write(caller, 30, error));
      EXPECT_NE(error.find("is not a regular file"), std::string::npos) << error;
    }
  }
  struct stat info {};
  ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO is left where it was";
}

// The binary format's reader takes its 128 bytes from a regular file only.
TEST_F(DropFileBytesTest, TheBinaryReaderNeverBlocksOnAFifo) {
  const std::string fifo = dir_ + "/PCBOARD.SYS";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    CallerRecord caller;
    caller.DropFilePath = path;
    caller.BbsType = "PCB121";
    LoadPcboard14(caller);  // returns: nothing to read
    EXPECT_EQ(caller.UserName, "");
    LoadPcboard12(caller);
    EXPECT_EQ(caller.UserName, "");
  }
}

}  // namespace
