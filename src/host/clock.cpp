#include "host/clock.h"

#include <cstdio>

std::string FormatTimeOfDay(int seconds) {
  if (seconds < 0) {
    char text[40];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
    return text;
  }
  // Asked for on every pass of the input loop: digits by hand rather than through printf.
  const int parts[3] = {seconds / 3600 % 24, seconds / 60 % 60, seconds % 60};
  std::string text = "00:00:00";
  for (int i = 0; i < 3; ++i) {
    text[static_cast<size_t>(i * 3)] = static_cast<char>('0' + parts[i] / 10);
    text[static_cast<size_t>(i * 3 + 1)] = static_cast<char>('0' + parts[i] % 10);
  }
  return text;
}
