// Reads a file with the door's LineReader and prints how many lines and characters it gave,
// for the line-reader benchmark script (timed from outside, against wc -l).
#include <cstdio>
#include <string_view>

#include "dropfiles/line_reader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  auto reader = LineReader::Open(argv[1]);
  if (reader == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  unsigned long long lines = 0;
  unsigned long long characters = 0;
  reader->ReadLines([&](std::string_view line) {
    ++lines;
    characters += line.size();
    return true;
  });
  if (reader->Failed()) {
    std::fprintf(stderr, "%s: read failed\n", argv[1]);
    return 1;
  }
  std::printf("%llu lines, %llu characters\n", lines, characters);
  return 0;
}
