#pragma once
#include <string>

#include "dropfiles/caller_record.h"

// The two ways the drop files split UserName into FirstName and LastName.

// At the first blank, the blank itself dropped: "JOHN SMITH" -> "JOHN", "SMITH". A name without a
// blank becomes FirstName whole and leaves LastName as it was.
void SplitNameWithoutBlank(const std::string& user_name, std::string& first, std::string& last);
inline void SplitNameWithoutBlank(CallerRecord& caller) {
  SplitNameWithoutBlank(caller.UserName, caller.FirstName, caller.LastName);
}

// At the first blank, which both parts keep: "JOHN SMITH" -> "JOHN ", " SMITH". A name without a
// blank becomes both parts whole.
void SplitNameKeepingBlank(const std::string& user_name, std::string& first, std::string& last);
inline void SplitNameKeepingBlank(CallerRecord& caller) {
  SplitNameKeepingBlank(caller.UserName, caller.FirstName, caller.LastName);
}
