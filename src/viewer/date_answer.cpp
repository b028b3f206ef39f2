/*
 * Picks the day and month out of a typed date and recognises the word that quits.
 */
#include "viewer/date_answer.h"

#include <array>

#include "dropfiles/numbers.h"

std::string DayText(const std::string& answer) { return answer.size() > 3 ? answer.substr(3, 2) : ""; }

std::optional<int> MonthNumber(const std::string& answer) {
  const double value = TextToNumber(answer);
  // Range first, so a huge number never reaches the rounding.
  if (!(value > 0 && value < 13)) return std::nullopt;
  // 12.5 passes the range test and rounds to 12, but 0.5 rounds to 0 and 12.6 to 13, so the result
  // is tested again.
  const auto month = RoundHalfEven(value);
  if (month < 1 || month > 12) return std::nullopt;
  return static_cast<int>(month);
}

std::string MonthName(int month) {
  static constexpr std::array<const char*, 12> kNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Month 0 wraps to a huge index, so at() throws instead of reading outside the table.
  return kNames.at(static_cast<std::size_t>(month - 1));
}

bool IsQuit(const std::string& answer) {
  if (answer.size() != 4) return false;
  std::string upper = answer;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper == "QUIT";
}
