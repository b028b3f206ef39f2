#pragma once
#include <optional>
#include <string>

// The caller's answer at the date prompt, as mm-dd-yy or mm-dd-yyyy. Nothing is validated beyond
// the month: the answer is compared with the log by position, as typed.

// Characters 4 and 5 of the answer; fewer when the answer is shorter.
std::string DayText(const std::string& answer);
// The leading number of the answer, rounded halves to even; none when it is not 1 to 12.
std::optional<int> MonthNumber(const std::string& answer);
// "Jan" for 1 .. "Dec" for 12.
std::string MonthName(int month);
// True when the answer, with a to z turned into capitals, is "QUIT".
bool IsQuit(const std::string& answer);
