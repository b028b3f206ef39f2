// The configuration file: lines 1 to 4 and then line 5, each exactly as the line rules give it,
// "" for a line the file lacks, and Short set when the file ended before line 4 (or 5).
//
// Input: read-buffer size choice, then the file's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "door/config.h"
#include "dropfiles/line_reader.h"
#include "fakes/line_rules.h"
#include "fuzz_support.h"

namespace {

constexpr std::size_t kBuffers[] = {1, 2, 3, 7, 16, 64, 4096, LineReader::kBufferSize};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const std::size_t buffer = kBuffers[in.Byte() % std::size(kBuffers)];
  const std::string bytes = in.Rest();
  std::vector<std::string> lines = LinesByTheRules(bytes);
  const std::size_t present = lines.size();
  lines.resize(std::max<std::size_t>(present, 5));

  auto file = LineReader::Open(fuzz::Scratch().Put("TIDMRK.CFG", bytes), buffer);
  FUZZ_CHECK(file != nullptr);
  const ConfigHead head = ReadConfigHead(*file);
  FUZZ_CHECK_EQ(head.DropFilePath, lines[0]);
  FUZZ_CHECK_EQ(head.BoardName, lines[1]);
  FUZZ_CHECK_EQ(head.SysopFirstName, lines[2]);
  FUZZ_CHECK_EQ(head.SysopLastName, lines[3]);
  FUZZ_CHECK_EQ(head.Short, present < 4);

  bool short_file = false;
  FUZZ_CHECK_EQ(ReadConfigLine(*file, short_file), lines[4]);
  FUZZ_CHECK_EQ(short_file, present < 5);
  return 0;
}
