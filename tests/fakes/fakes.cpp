/*
 * Helpers that let tests handle whole files as bytes, make scratch directories, provoke failing
 * writes and read the emulated screen as text. Failing to open a file or make a directory throws
 * std::runtime_error.
 */
#include "fakes/fakes.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << bytes;
}

std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/tidmrk-test-XXXXXX";
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  return templ;
}

bool WithFileSizeLimit(unsigned long bytes, const std::function<void()>& action) {
  rlimit saved{};
  if (getrlimit(RLIMIT_FSIZE, &saved) != 0) return false;
  rlimit small = saved;
  // Only the soft limit is lowered, so the process may raise it again without extra rights.
  small.rlim_cur = bytes;
  // By default SIGXFSZ ends the process, so it must be ignored before the limit drops.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  const bool limited = setrlimit(RLIMIT_FSIZE, &small) == 0;
  if (limited) action();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  return limited;
}

// With nothing but blanks, find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
// empty.
std::string RightTrimmed(const std::string& text) { return text.substr(0, text.find_last_not_of(' ') + 1); }

std::string ScreenRow(const VideoMemory& video, int row) {
  std::string text;
  for (int column = 0; column < 80; ++column)
    text += static_cast<char>(video.CharAt(row, column, video.DisplaySegment()));
  return text;
}
