#include "host/signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

void MarkRestored() {
  std::fputs("line restored\n", stderr);
  std::fflush(stderr);
}

}  // namespace

// The restore runs before the crash ends the process, and the process still dies of the signal.
TEST(CrashRestoreDeathTest, RunsTheRestoreThenDiesOfTheSignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int number : {SIGSEGV, SIGABRT, SIGFPE}) {
    EXPECT_EXIT(
        {
          InstallCrashRestore(MarkRestored);
          std::raise(number);
        },
        ::testing::KilledBySignal(number), "line restored")
        << number;
  }
}
