// The date answer: the day by position, the month as the leading number rounded halves to even
// (1 to 12 or none), its name, and QUIT in any case and nothing else.
//
// Input: the answer as typed.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "dropfiles/numbers.h"
#include "fuzz_support.h"
#include "viewer/date_answer.h"

namespace {

// The nearest whole number, halves to even, for values well inside the 64-bit range.
double NearestEven(double value) {
  const double below = std::floor(value);
  const double rest = value - below;
  if (rest > 0.5) return below + 1;
  if (rest < 0.5) return below;
  return std::fmod(below, 2) == 0 ? below : below + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string answer(reinterpret_cast<const char*>(data), size);

  FUZZ_CHECK_EQ(DayText(answer), size > 3 ? answer.substr(3, 2) : std::string());

  const double value = TextToNumber(answer);
  std::optional<int> month;
  if (value > 0 && value < 13) {
    const double nearest = NearestEven(value);
    if (nearest >= 1 && nearest <= 12) month = static_cast<int>(nearest);
  }
  FUZZ_CHECK_EQ(MonthNumber(answer).value_or(0), month.value_or(0));
  if (month) {
    // Three letters, a capital first, as the log writes the month.
    const std::string name = MonthName(*month);
    FUZZ_CHECK_EQ(name.size(), size_t{3});
    FUZZ_CHECK(name[0] >= 'A' && name[0] <= 'Z');
    FUZZ_CHECK(name[1] >= 'a' && name[1] <= 'z' && name[2] >= 'a' && name[2] <= 'z');
  }

  bool quit = size == 4;
  for (size_t i = 0; quit && i < 4; ++i) quit = answer[i] == "QUIT"[i] || answer[i] == "quit"[i];
  FUZZ_CHECK_EQ(IsQuit(answer), quit);
  return 0;
}
