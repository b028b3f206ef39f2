#include "host/safe_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <iterator>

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
  // /proc's links give their size as 0: the whole target must still be read.
  const FileDescriptor open_file(open(In("bbs/node1/DOOR.SYS").c_str(), O_RDONLY | O_CLOEXEC));
  struct Case {
    std::string path;
    const char* content;  // nullptr: refused
  };
  const Case cases[] = {
      {"/dev/fd/" + std::to_string(open_file.Get()), "node 1"},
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
  struct stat there {
  }, expected{};
  ASSERT_EQ(fstat(found.dir.Get(), &there), 0);
  ASSERT_EQ(stat(In("bbs").c_str(), &expected), 0);
  EXPECT_EQ(there.st_ino, expected.st_ino) << "a file still to be made goes where the link leads";
}

// What ResolveSafely and ReadFileSafely make of a path, as one line of text.
std::string Outcome(const std::string& path) {
  std::string bytes, error;
  FileIdentity identity{};
  const bool read = ReadFileSafely(path, 4096, bytes, identity, error);
  SafeName found;
  std::string why;
  const bool resolved = ResolveSafely(path, found, why);
  return std::to_string(read) + " [" + bytes + "] " + error + " | " + std::to_string(resolved) + " " +
         found.name + " " + why;
}

// Where the kernel or a sandbox has no openat2 (ENOSYS, or EPERM from a seccomp profile), the
// walk alone must give every answer the one-call open of the directories gives: the same file,
// the same refusal, the same words. The paths are tried in a child that openat2 is denied to.
TEST_F(SafePathTest, TheWalkAloneAnswersAsTheOneCallOpen) {
  fs::create_directories(In("bbs/node1"));
  WriteFileBytes(In("bbs/node1/DOOR.SYS"), "node 1");
  fs::create_symlink("node1", In("bbs/link"));
  const std::string paths[] = {
      In("bbs/node1/DOOR.SYS"),   In("bbs/node1/./DOOR.SYS"), In("bbs/node1/../node1/DOOR.SYS"),
      In("bbs//node1/DOOR.SYS"),  In("bbs/link/DOOR.SYS"),    In("bbs/node1/MISSING.SYS"),
      In("bbs/nowhere/DOOR.SYS"), In("bbs/node1/DOOR.SYS/x"), In("bbs/node1"),
      In("bbs/node1/"),           In("bbs/node1/.."),         "DOOR.SYS",
  };
  std::string expected;
  for (const std::string& path : paths) expected += Outcome(path) + "\n";

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      _exit(2);
    if (syscall(SYS_openat2, AT_FDCWD, "/", nullptr, 0) != -1 || errno != ENOSYS) _exit(3);
    std::string got;
    for (const std::string& path : paths) got += Outcome(path) + "\n";
    const bool sent = write(pipe_fds[1], got.data(), got.size()) == static_cast<ssize_t>(got.size());
    _exit(sent ? 0 : 4);
  }
  close(pipe_fds[1]);
  std::string got;
  char block[4096];
  for (ssize_t n; (n = read(pipe_fds[0], block, sizeof block)) > 0;)
    got.append(block, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "2: no seccomp filter, 3: openat2 not denied, 4: no answer";
  EXPECT_EQ(got, expected);
}

TEST(SafePath, SizesInWords) {
  EXPECT_EQ(SizeInWords(1 << 20), "1 MB");
  EXPECT_EQ(SizeInWords(3 << 20), "3 MB");
  EXPECT_EQ(SizeInWords(4000), "4000 bytes");
}

}  // namespace
