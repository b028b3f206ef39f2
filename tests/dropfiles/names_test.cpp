/*
 * Checks the two ways a caller's name is split at its first blank: one leaves that blank in both
 * parts, the other drops it. The tables call the string forms with stale outputs, and the last
 * test goes through the record forms and lets input and output be the same string.
 */
#include "dropfiles/names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SplitCase {
  const char* name;
  const char* first;
  const char* last;
};

TEST(SplitNameKeepingBlank, BothPartsKeepTheFirstBlank) {
  const SplitCase cases[] = {
      {"JOHN SMITH", "JOHN ", " SMITH"}, {"MARY ANN SMITH", "MARY ", " ANN SMITH"},
      {"JOHN", "JOHN", "JOHN"},          {"JOHN ", "JOHN ", " "},
      {" LEADING", " ", " LEADING"},     {"", "", ""},
  };
  for (const SplitCase& c : cases) {
    // Stale text shows up any output the split fails to set; even an empty name must clear both.
    std::string first = "old", last = "old";
    SplitNameKeepingBlank(c.name, first, last);
    EXPECT_EQ(first, c.first) << '"' << c.name << '"';
    EXPECT_EQ(last, c.last) << '"' << c.name << '"';
  }
}

TEST(SplitNameWithoutBlank, DropsTheBlankAndKeepsLastNameWhenThereIsNone) {
  const SplitCase cases[] = {
      {"JOHN SMITH", "JOHN", "SMITH"},
      {"MARY ANN SMITH", "MARY", "ANN SMITH"},
      {"JOHN ", "JOHN", ""},
      {"JOHN", "JOHN", "previous"},
      {"", "", "previous"},
  };
  for (const SplitCase& c : cases) {
    // With no blank in the name, the last name must still read "previous" afterwards.
    std::string first = "previous", last = "previous";
    SplitNameWithoutBlank(c.name, first, last);
    EXPECT_EQ(first, c.first) << '"' << c.name << '"';
    EXPECT_EQ(last, c.last) << '"' << c.name << '"';
  }
}

TEST(NameSplits, WorkOnTheRecordEvenWhenTheNameIsOneOfTheOutputs) {
  CallerRecord caller;
  caller.UserName = "JOHN SMITH";
  SplitNameKeepingBlank(caller);
  EXPECT_EQ(caller.FirstName, "JOHN ");
  EXPECT_EQ(caller.LastName, " SMITH");
  SplitNameWithoutBlank(caller);
  EXPECT_EQ(caller.FirstName, "JOHN");
  EXPECT_EQ(caller.LastName, "SMITH");

  // The name read into FirstName, split in place.
  caller.FirstName = "ANN LEE";
  // The input is also the first output, so storing "ANN" before "LEE" has been taken out would
  // lose the last name.
  SplitNameWithoutBlank(caller.FirstName, caller.FirstName, caller.LastName);
  EXPECT_EQ(caller.FirstName, "ANN");
  EXPECT_EQ(caller.LastName, "LEE");
  caller.LastName = "BO DIDDLEY";
  SplitNameKeepingBlank(caller.LastName, caller.FirstName, caller.LastName);
  EXPECT_EQ(caller.FirstName, "BO ");
  EXPECT_EQ(caller.LastName, " DIDDLEY");
}

}  // namespace
