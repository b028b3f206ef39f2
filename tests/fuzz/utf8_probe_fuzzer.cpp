// The answers to the UTF-8 question, in whatever the caller's line brings: the reports found are
// exactly those a plain reading of the grammar finds (ESC [ 1-5 digits ; 1-5 digits R), whatever
// the split across reads; and the late-answer filter takes out exactly the first owed ones and
// nothing else, however the bytes arrive.
//
// Input: the owed count, two split seeds, then the caller's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "link/utf8_probe.h"

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// The length of a report at s[i], or 0: the grammar read directly.
size_t ReportAt(const std::string& s, size_t i) {
  if (s.compare(i, 2, "\x1b[") != 0) return 0;
  size_t j = i + 2;
  for (char end : {';', 'R'}) {
    const size_t digits_from = j;
    while (j < s.size() && Digit(s[j])) ++j;
    const size_t digits = j - digits_from;
    if (digits == 0 || digits > 5 || j == s.size() || s[j] != end) return 0;
    ++j;
  }
  return j - i;
}

int Number(const std::string& s, size_t from) { return std::stoi(s.substr(from)); }

std::vector<CursorReport> ReferenceReports(const std::string& s) {
  std::vector<CursorReport> reports;
  for (size_t i = 0; i < s.size(); ++i) {
    const size_t length = ReportAt(s, i);
    if (length == 0) continue;
    const size_t semicolon = s.find(';', i);
    reports.push_back({Number(s, i + 2), Number(s, semicolon + 1)});
    i += length - 1;
  }
  return reports;
}

std::string ReferenceFiltered(const std::string& s, int owed) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const size_t length = owed > 0 ? ReportAt(s, i) : 0;
    if (length > 0) {
      --owed;
      i += length;
    } else {
      out += s[i++];
    }
  }
  return out;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const int owed = input.Byte() % 4;
  uint8_t seed_a = input.Byte(), seed_b = input.Byte();
  const std::string line = input.Rest();

  // Pieces of 1 to 16 bytes, their lengths from the seeds.
  auto pieces = [&line](uint8_t seed) {
    std::vector<std::string> out;
    for (size_t at = 0; at < line.size();) {
      const size_t n = 1 + (seed % 16);
      out.push_back(line.substr(at, n));
      at += n;
      seed = static_cast<uint8_t>(seed * 73 + 41);
    }
    return out;
  };

  CursorReportParser whole, split;
  whole.Feed(Bytes(line), line.size());
  for (const std::string& piece : pieces(seed_a)) split.Feed(Bytes(piece), piece.size());
  const std::vector<CursorReport> expected = ReferenceReports(line);
  FUZZ_CHECK(whole.Reports() == expected);
  FUZZ_CHECK(split.Reports() == expected);

  // A line end after everything: what is kept back as a possible report comes out with it.
  LateAnswerFilter filter;
  filter.Owe(owed);
  std::string passed;
  for (std::string piece : pieces(seed_b)) {
    filter.Filter(piece);
    passed += piece;
  }
  std::string end = "\n";
  filter.Filter(end);
  passed += end;
  FUZZ_CHECK_EQ(passed, ReferenceFiltered(line + "\n", owed));
  return 0;
}
