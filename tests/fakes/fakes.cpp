#include "fakes/fakes.h"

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

std::string ScreenRow(const VideoMemory& video, int row) {
  std::string text;
  for (int column = 0; column < 80; ++column) text += static_cast<char>(video.CharAt(row, column, video.DisplaySegment()));
  return text;
}
