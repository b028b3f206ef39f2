// The paged display: which entries each screen shows, which prompt ends it and on which row, for
// the answers at every prompt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer_run.h"

namespace {

struct PagingCase {
  const char* name;
  int entries;                       // N
  std::vector<std::string> answers;  // after the date prompt, which is answered with Enter
  std::vector<std::string> screens;  // Summary of each prompt after the date prompt
};

void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.name; }

// A full screen: 21 entries on rows 1-21, row 22 empty, the prompt on row 23.
const PagingCase kCases[] = {
    {"None", 0, {""}, {"- short@3"}},
    {"NoneEndsOnE", 0, {"E"}, {"- short@3"}},
    {"FiveThenAgainWithR", 5, {"", "r", "", "x"}, {"1-5 short@7", "- again@2", "1-5 short@7", "- again@2"}},
    {"FiveEndsOnDoubleR", 5, {"", "rr"}, {"1-5 short@7", "- again@2"}},
    {"FiveEndsOnEmptyAgain", 5, {"", ""}, {"1-5 short@7", "- again@2"}},
    {"FiveEOnShortPrompt", 5, {"E"}, {"1-5 short@7"}},
    {"TwentyOneBackFromEmptyScreen",
     21,
     {"", "B", "", "b", "e"},
     {"1-21 short@23", "- long@2", "1-21 short@23", "- long@2", "1-21 short@23"}},
    {"ThirtyBackToOne",
     30,
     {"", "B", "", "", "R", "E"},
     {"1-21 short@23", "22-30 long@11", "1-21 short@23", "22-30 long@11", "- again@2", "1-21 short@23"}},
    {"ThirtyBOnFirstScreenGoesOn", 30, {"B", "E"}, {"1-21 short@23", "22-30 long@11"}},
    {"FortyTwoBackFromLastAndFromEmpty",
     42,
     {"", "B", "", "", "B", "E"},
     {"1-21 short@23", "22-42 long@23", "1-21 short@23", "22-42 long@23", "- long@2", "22-42 long@23"}},
    {"FortyTwoEOnLongPrompt", 42, {"", "e"}, {"1-21 short@23", "22-42 long@23"}},
    // B on a short prompt, and R anywhere but the end, go on like Enter.
    {"NoneB", 0, {"B"}, {"- short@3"}},
    {"FiveBOnShortPromptGoesOn", 5, {"B", "E"}, {"1-5 short@7", "- again@2"}},
    {"ThirtyROnPagePromptsGoesOn",
     30,
     {"R", "r", "r", "E"},
     {"1-21 short@23", "22-30 long@11", "- again@2", "1-21 short@23"}},
    {"TwentyOneROnEmptyScreenGoesOn", 21, {"", "R", "E"}, {"1-21 short@23", "- long@2", "- again@2"}},
    {"FortyTwoEOnEmptyScreen", 42, {"", "", "E"}, {"1-21 short@23", "22-42 long@23", "- long@2"}},
};

class Paging : public ::testing::TestWithParam<PagingCase> {};

TEST_P(Paging, ScreensFollowTheAnswers) {
  const PagingCase& c = GetParam();
  for (bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "answered by the caller" : "answered at the local keyboard");
    auto test = MakeDoor(remote);
    ViewerRun run(*test);
    run.WriteLog(NumberedLog(c.entries));
    std::vector<std::string> answers = {""};
    answers.insert(answers.end(), c.answers.begin(), c.answers.end());

    ASSERT_TRUE(run.Run(answers));

    std::vector<std::string> screens;
    for (std::size_t n = 1; n < run.prompts.size(); ++n) screens.push_back(Summary(run.prompts[n]));
    EXPECT_EQ(screens, c.screens);
    EXPECT_EQ(run.unanswered, 0);
    // A plain-text caller has the same lines as the caller's area on the local screen.
    if (remote) {
      for (std::size_t n = 1; n < run.prompts.size(); ++n)
        EXPECT_EQ(CallerScreen(run.prompts[n]), LocalScreen(run.prompts[n])) << "prompt " << n;
    }
    // Every way out ends on the credits and the closing lines.
    EXPECT_NE(test->Row(4).find("Tidemark Remote  Version 1.05"), std::string::npos);
    EXPECT_NE(test->Row(14).find("Thanks for using Tidemark Remote"), std::string::npos);
    EXPECT_NE(test->Row(15).find("Returning you to Harbour BBS"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Viewer, Paging, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
