/*
 * Splits a name at its first blank only, so any later blanks stay in the second part.
 */
#include "dropfiles/names.h"

#include <utility>

void SplitNameWithoutBlank(const std::string& user_name, std::string& first, std::string& last) {
  const std::size_t blank = user_name.find(' ');
  if (blank == std::string::npos) {
    first = user_name;
    return;
  }
  // Copies first: user_name may be one of the outputs.
  std::string before = user_name.substr(0, blank);
  // A blank at the very end gives an empty second part, since substr accepts a start equal to the
  // size.
  std::string after = user_name.substr(blank + 1);
  first = std::move(before);
  last = std::move(after);
}

void SplitNameKeepingBlank(const std::string& user_name, std::string& first, std::string& last) {
  const std::size_t blank = user_name.find(' ');
  if (blank == std::string::npos) {
    std::string whole = user_name;
    first = whole;
    last = std::move(whole);
    return;
  }
  std::string before = user_name.substr(0, blank + 1);
  // Starts at the blank that also ends the first part.
  std::string after = user_name.substr(blank);
  first = std::move(before);
  last = std::move(after);
}
