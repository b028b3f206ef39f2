// A mail log's rotated files as logrotate names them, in the order they were written.
#include "dropfiles/log_set.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fakes/fakes.h"

namespace fs = std::filesystem;

namespace {

// Only the file names are kept, in the order given, so the expected lists need not spell out the
// temporary directory.
std::vector<std::string> Names(const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  names.reserve(paths.size());
  for (const std::string& path : paths) names.push_back(fs::path(path).filename().string());
  return names;
}

// Numbered files come first with the highest number leading, then dated ones from the earliest
// date, then the log itself. A date needs exactly eight digits, so 2026120 and 202612011 are
// refused, and a number may not start with 0.
TEST(RotatedLogSet, OldestFirstTheLogItselfLast) {
  const std::string dir = MakeTempDir();
  for (const char* name : {"binkd", "binkd.1", "binkd.2.gz", "binkd.3.gz", "binkd.10.gz", "binkd.4",
                           "binkd.4.gz", "binkd-20261201.gz", "binkd-20261208", "binkd-20261130.gz",
                           // Not rotated files of binkd: another log, other suffixes.
                           "binkd2.1", "binkd.old", "binkd.01", "binkd.1.bz2", "binkd-2026120",
                           "binkd-202612011", "binkd.", "binkd-", "xbinkd.1", "binkd.1.gz.1"})
    WriteFileBytes(dir + "/" + name, name);
  // Numbers are compared as numbers: 10 leads 4, though as text it would sort beside 1. Of binkd.4
  // and binkd.4.gz only the plain file is listed.
  EXPECT_EQ(Names(RotatedLogSet(dir + "/binkd")),
            (std::vector<std::string>{"binkd.10.gz", "binkd.4", "binkd.3.gz", "binkd.2.gz", "binkd.1",
                                      "binkd-20261130.gz", "binkd-20261201.gz", "binkd-20261208", "binkd"}));
}

// The live log keeps its last place, so binkd.1, a link to it, goes. Of two hard links to one old
// file the higher number stays.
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
  // The full path is compared here, so the directory must come back just as it was passed in.
  EXPECT_EQ(RotatedLogSet(dir + "/binkd"), (std::vector<std::string>{dir + "/binkd"}));
  EXPECT_EQ(RotatedLogSet(dir + "/nowhere/binkd"), (std::vector<std::string>{dir + "/nowhere/binkd"}));
  WriteFileBytes(dir + "/binkd.1", "rotated, the log not yet written again");
  EXPECT_EQ(Names(RotatedLogSet(dir + "/binkd")), (std::vector<std::string>{"binkd.1", "binkd"}));
}

// Anybody may plant a name beside a log in a directory others may write; finding the set's
// duplicates must open none of them (a terminal's open raises DTR, /dev/tty stands for the
// door's own line). The set is listed in a child that is killed by any open but a directory's.
TEST(RotatedLogSet, NamesPlantedBesideTheLogAreNeverOpened) {
  const std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/binkd", "live");
  fs::create_symlink("/dev/console", dir + "/binkd.1");
  fs::create_symlink("/dev/tty", dir + "/binkd.2");
  fs::create_symlink("/dev/ttyS0", dir + "/binkd.3");
  // Opening a fifo for reading normally blocks until a writer comes.
  ASSERT_EQ(mkfifo((dir + "/binkd.4").c_str(), 0600), 0);

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    // Jump counts are relative to the next instruction, so adding or removing a line means
    // recounting them. An openat goes on to the flag test and passes only with O_DIRECTORY; open
    // and openat2 are killed outright, the latter because its flags sit behind a pointer that a
    // filter cannot follow.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_open, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 2, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),  // openat's flags
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_DIRECTORY, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // Without the no-new-privileges bit the kernel refuses a filter from an unprivileged process.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      _exit(2);
    std::string got;
    for (const std::string& name : Names(RotatedLogSet(dir + "/binkd"))) got += name + " ";
    const bool sent = write(pipe_fds[1], got.data(), got.size()) == static_cast<ssize_t>(got.size());
    // _exit skips the exit handlers and stream buffers copied from the test process.
    _exit(sent ? 0 : 3);
  }
  // The parent's own write end must be closed, or the read loop below would never see the end of
  // the pipe.
  close(pipe_fds[1]);
  std::string got;
  char block[256];
  for (ssize_t n; (n = read(pipe_fds[0], block, sizeof block)) > 0;)
    got.append(block, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The signal is checked first, since an exit status means something only for a child that exited
  // by itself.
  ASSERT_FALSE(WIFSIGNALED(status)) << "a name beside the log was opened (signal " << WTERMSIG(status) << ")";
  ASSERT_EQ(WEXITSTATUS(status), 0) << "2: no seccomp filter, 3: no answer";
  EXPECT_EQ(got, "binkd.4 binkd.3 binkd.2 binkd.1 binkd ");
}

}  // namespace
