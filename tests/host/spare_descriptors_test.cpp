#include "host/spare_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

// In a child, whose descriptor table the test may fill: with every other descriptor taken, the
// spares are what the write-back gets back.
int ChildAtTheLimit() {
  rlimit limit{64, 64};
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 10;
  SpareDescriptors spares;
  if (spares.Held() != SpareDescriptors::kCount) return 11;
  while (open("/dev/null", O_RDONLY) >= 0) {
  }
  if (errno != EMFILE) return 12;
  spares.Release();
  for (int k = 0; k < SpareDescriptors::kCount; ++k)
    if (open("/dev/null", O_RDONLY) < 0) return 13 + k;
  if (open("/dev/null", O_RDONLY) >= 0) return 30;  // no more than were held came free
  spares.Release();                                 // a second release closes nothing of others'
  return open("/dev/null", O_RDONLY) < 0 && errno == EMFILE ? 0 : 31;
}

TEST(SpareDescriptors, AtTheLimitTheSparesComeFreeForTheWriteBack) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(ChildAtTheLimit());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
