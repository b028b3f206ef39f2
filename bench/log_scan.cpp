// The viewer's log scan as the door runs it: the log and its rotated files, compressed or not,
// the layout found from the lines, the same keep rules. Run by bench/log_scan.sh:
// log_scan <log file> <date as mm-dd-yy>; prints the kept entries' count and the layout.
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
  state.LogPath = argv[1];
  state.DayText = DayText(answer);
  state.MonthName = MonthName(*month);
  ScanHooks hooks;
  hooks.note = [](const std::string& text) { std::fprintf(stderr, "log_scan: %s\n", text.c_str()); };
  const auto start = std::chrono::steady_clock::now();
  try {
    OpenLogSet(state, hooks);
    ScanLogSet(state, hooks);
  } catch (const LogFailure& failure) {
    std::fprintf(stderr, "log_scan: %s %s\n", failure.missing ? "cannot find" : "cannot read", argv[1]);
    return 1;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("entries %zu cut %d layout %s files %zu seconds %.3f\n", state.ActivityLines.size(), state.Cut ? 1 : 0,
              std::string(state.Layout->Name).c_str(), state.Source.Files.size(), took.count());
  return 0;
}
