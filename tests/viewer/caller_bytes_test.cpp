// What the remote caller receives: the viewer's texts in the caller's colours (ANSI) or plain,
// and never the sysop's status line.
#include <gtest/gtest.h>

#include <string>

#include "viewer_run.h"

namespace {

const std::string kEsc = "\x1b";
std::string Ansi(const char* codes) { return kEsc + "[" + codes + "m"; }

std::string Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return std::to_string(n);
}

class CallerBytes : public ::testing::Test {
 protected:
  void Start(float graphics, const std::string& log) {
    test.door.caller.GraphicsMode = graphics;
    run.WriteLog(log);
  }
  TestDoor test{2400};
  ViewerRun run{test};
};

TEST_F(CallerBytes, AnsiCallerGetsEachTextInItsColour) {
  const std::string hundred = "# 10:00:00  " + std::string(88, 'h');
  Start(1, "----------  Mon 15 Jan 96, Quayside Mail 1.40\r\n+ 10:00:00  plus\r\n- 10:00:00  minus\r\n" +
               hundred + "\r\n* 10:00:00  mail from @X0Cred\r\n");
  ASSERT_TRUE(run.Run({"", "E"}));
  ASSERT_EQ(run.prompts.size(), 2u);
  const std::string date = run.prompts[0].sent;
  const std::string page = run.prompts[1].sent.substr(date.size());

  EXPECT_NE(date.find(Ansi("1;36;40") + std::string(29, ' ') + "Enter Beginning Date\r\n"),
            std::string::npos);
  EXPECT_NE(date.find(Ansi("1;37;40") + std::string(29, ' ') + Ansi("1;34;40") + "[" + Ansi("1;37;40") +
                      "Enter" + Ansi("1;34;40") + "] " + Ansi("1;37;40") + "= 01-15-1996\r\n"),
            std::string::npos);
  // The prompt in yellow, then the caller's typing in bright white.
  EXPECT_NE(date.find(Ansi("1;33;40") + std::string(32, ' ') + "===> " + Ansi("1;37;40")), std::string::npos);

  EXPECT_NE(page.find("Reading " + Ansi("1;37;40") + run.LogPath() + "\r\n"), std::string::npos);
  // Blinks on the caller's side until the reset after it.
  EXPECT_NE(
      page.find(Ansi("1;33;40") + Ansi("5") + std::string(32, ' ') + "Please Wait.. " + Ansi("0") + "\r\n"),
      std::string::npos);
  EXPECT_NE(page.find("\f" + kEsc + "[2J" + kEsc + "[H" + Ansi("1;37;40") +
                      "----------  Mon 15 Jan 96, Quayside Mail 1.40\r\n"),
            std::string::npos);
  EXPECT_NE(page.find(Ansi("1;36;40") + "+ 10:00:00  plus\r\n"), std::string::npos);
  EXPECT_NE(page.find(Ansi("1;32;40") + "- 10:00:00  minus\r\n"), std::string::npos);
  EXPECT_NE(page.find(Ansi("1;35;40") + hundred.substr(0, 78) + "\r\n"), std::string::npos);
  // A colour code inside a log line is only text there: the log is shown as written.
  EXPECT_NE(page.find(Ansi("1;37;40") + "* 10:00:00  mail from @X0Cred\r\n"), std::string::npos);
  EXPECT_EQ(Text(run.prompts[1], 5), "* 10:00:00  mail from @X0Cred");
  EXPECT_EQ(Foreground(run.prompts[1], 5, 23), 15);
  EXPECT_NE(page.find("\r\n\r\n" + Ansi("1;34;40") + "Press " + Ansi("1;37;40") + "[" + Ansi("1;33;40") +
                      "Enter" + Ansi("1;37;40") + "] " + Ansi("1;34;40") + "to continue. "),
            std::string::npos);
}

// What remote mailers send goes into the log, "@" and all: addresses, a system named "@CLS@".
// The caller sees each entry as written, cut at 78 of its own characters.
TEST_F(CallerBytes, LogEntriesAreShownLiterally) {
  const std::string entries[] = {
      "+ 10:00:00  Address: 1:234/5@fidonet",
      "= 10:00:01  System: @CLS@, sysop a@b.org and c@d.org",
      "= 10:00:02  System: @WAIT@ @USER@ @@ @X1F",
      "~ 10:00:03  " + std::string(60, '@') + "tail beyond the cut",
  };
  std::string log = "----------  Mon 15 Jan 96, Quayside Mail 1.40\r\n";
  for (const std::string& entry : entries) log += entry + "\r\n";
  Start(0, log);
  ASSERT_TRUE(run.Run({"", "E"}));
  const std::string page = run.prompts[1].sent;
  EXPECT_EQ(page.find('\f', page.find("----------  Mon 15")), std::string::npos) << "no clear from @CLS@";
  for (size_t k = 0; k < std::size(entries); ++k) {
    SCOPED_TRACE(entries[k]);
    const std::string shown = entries[k].substr(0, 78);
    EXPECT_NE(page.find(shown + "\r\n"), std::string::npos);
    EXPECT_EQ(Text(run.prompts[1], static_cast<int>(k) + 2), shown);
  }
}

TEST_F(CallerBytes, PlainCallerGetsNoColourButTheBlinkReset) {
  Start(0, NumberedLog(30));
  ASSERT_TRUE(run.Run({"", "", "B", "", "", "R", "E"}));
  const std::string all = test.Sent();
  // The one sequence sent whatever the caller's terminal: the reset after the blinking line.
  EXPECT_EQ(Count(all, kEsc), "1");
  EXPECT_EQ(Count(all, Ansi("0")), "1");
  EXPECT_EQ(all.find("TIDMRK.EXE"), std::string::npos);
  EXPECT_NE(all.find("Thanks for using Tidemark Remote\r\nReturning you to Harbour BBS\r\n"),
            std::string::npos);
}

TEST_F(CallerBytes, CallerSeesTheFailureScreen) {
  // No log written: the file is missing.
  ASSERT_TRUE(run.Run({"", ""}));
  ASSERT_EQ(run.prompts.size(), 2u);
  EXPECT_EQ(CallerScreen(run.prompts[1]), LocalScreen(run.prompts[1]));
  EXPECT_EQ(CallerScreen(run.prompts[1]).front(), "Cannot find " + run.LogPath());
}

TEST_F(CallerBytes, HangingUpWhilePagingEndsTheCallNotInTheFailureScreen) {
  Start(0, NumberedLog(30));
  ASSERT_TRUE(run.Run({"", ViewerRun::kHangUp}));
  ASSERT_EQ(run.prompts.size(), 2u);
  int dropped = 0;
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(test.Text(row).find("Cannot find"), std::string::npos);
    if (test.Text(row) == "Carrier Dropped...") dropped = row;
  }
  ASSERT_GT(dropped, 0);
  EXPECT_EQ(test.Text(dropped + 1), "Thanks for using Tidemark Remote");
  EXPECT_EQ(test.Text(dropped + 3), "");  // nothing after the closing lines
}

}  // namespace
