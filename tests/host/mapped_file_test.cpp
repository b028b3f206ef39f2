// A mapped stretch of a file shows the file's bytes, and a file cut short under it reads as
// zeros past its new end instead of killing the process; any other SIGBUS still does.
#include "host/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

class FileWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tidmrk-mapped-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    page_ = FileWindowAlignment();
    for (std::size_t i = 0; i < 3 * page_; ++i) bytes_.push_back(static_cast<char>('a' + i % 23));
    path_ = dir_ + "/log";
    const int fd = open(path_.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_EQ(write(fd, bytes_.data(), bytes_.size()), static_cast<ssize_t>(bytes_.size()));
    close(fd);
    fd_ = open(path_.c_str(), O_RDONLY);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    close(fd_);
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }

  std::string dir_, path_, bytes_;
  std::size_t page_ = 0;
  int fd_ = -1;
};

TEST_F(FileWindowTest, ShowsTheStretchAskedForOrNothing) {
  FileWindow window = FileWindow::Map(fd_, page_, 2 * page_);
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(std::string(window.data(), window.size()), bytes_.substr(page_));
  EXPECT_FALSE(window.Cut());
  FileWindow moved = std::move(window);
  EXPECT_TRUE(window.empty());
  EXPECT_EQ(moved.data()[0], bytes_[page_]);
  moved.Release();
  EXPECT_TRUE(moved.empty());

  // Not on a page, nothing asked for, no file: the caller reads instead.
  EXPECT_TRUE(FileWindow::Map(fd_, 1, page_).empty());
  EXPECT_TRUE(FileWindow::Map(fd_, 0, 0).empty());
  EXPECT_TRUE(FileWindow::Map(-1, 0, page_).empty());
}

TEST_F(FileWindowTest, AFileCutUnderItReadsAsZerosPastItsEnd) {
  FileWindow window = FileWindow::Map(fd_, 0, 3 * page_);
  ASSERT_FALSE(window.empty());
  const std::size_t kept = page_ + 100;
  ASSERT_EQ(truncate(path_.c_str(), static_cast<off_t>(kept)), 0);
  // The last page lies wholly past the end: touching it faults, and the handler fills it.
  const std::string seen(window.data(), window.size());
  EXPECT_EQ(seen.substr(0, kept), bytes_.substr(0, kept));
  EXPECT_EQ(seen.substr(kept), std::string(3 * page_ - kept, '\0'));
  EXPECT_TRUE(window.Cut());
  // A window made after the cut is a new one.
  FileWindow again = FileWindow::Map(fd_, 0, page_);
  EXPECT_FALSE(again.Cut());
}

// It ends as the handler before would have ended it: killed by SIGBUS, or under a sanitizer by
// the sanitizer's report. A process that lives on exits 0, which is no death.
TEST_F(FileWindowTest, ASigbusOutsideEveryWindowStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fault in a mapping that is not a window's: the file cut under a plain mmap.
  EXPECT_DEATH(
      {
        FileWindow window = FileWindow::Map(fd_, 0, page_);
        void* other = mmap(nullptr, 2 * page_, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (window.empty() || other == MAP_FAILED || truncate(path_.c_str(), 0) != 0) std::_Exit(0);
        const char touched = static_cast<volatile const char*>(other)[page_];
        std::_Exit(touched & 0);
      },
      "");
  // One sent by someone.
  EXPECT_DEATH(
      {
        FileWindow window = FileWindow::Map(fd_, 0, page_);
        raise(SIGBUS);
        std::_Exit(0);
      },
      "");
}

}  // namespace
