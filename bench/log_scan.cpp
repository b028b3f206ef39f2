// The viewer's log scan over one file, as the door runs it: the same reader, the same keep rules.
// Run by bench/log_scan.sh: log_scan <log file> <date as mm-dd-yy>; prints the kept entries.
#include <chrono>
#include <cstdio>
#include <string>

#include "viewer/date_answer.h"
#include "viewer/log_scan.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: log_scan <log file> <mm-dd-yy>\n");
    return 2;
  }
  const std::string answer = argv[2];
  const auto month = MonthNumber(answer);
  if (!month) {
    std::fprintf(stderr, "log_scan: no month in %s\n", argv[2]);
    return 2;
  }
  ViewerState state;
  state.DayText = DayText(answer);
  state.MonthName = MonthName(*month);
  const auto start = std::chrono::steady_clock::now();
  try {
    auto log = OpenLog(argv[1]);
    ScanLog(*log, state);
  } catch (const LogFailure& failure) {
    std::fprintf(stderr, "log_scan: %s %s\n", failure.missing ? "cannot find" : "cannot read", argv[1]);
    return 1;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("entries %zu cut %d seconds %.3f\n", state.ActivityLines.size(), state.Cut ? 1 : 0, took.count());
  return 0;
}
