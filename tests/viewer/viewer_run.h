#pragma once
// Runs the viewer after the start-up over a TestDoor: a configuration file whose line 5 names
// the log, and answers typed at each prompt as the door comes to wait there, by the sysop in
// local mode and by the caller over the line in remote mode. Each prompt's screen (and the bytes
// the caller had by then) is kept, so a test can check what was shown when asked.
#include <memory>
#include <string>
#include <vector>

#include "fakes/test_door.h"

struct PromptScreen {
  std::vector<std::string> rows;   // rows 1 to 23 of the local screen, rows[0] is row 1
  std::vector<std::string> attrs;  // their attribute bytes, one per column
  int row = 0;                     // the cursor row, where the prompt stands
  std::string prompt;              // the row's text up to the cursor
  std::string sent;                // remote mode: all the caller had received by then
};

class ViewerRun {
 public:
  static constexpr const char* kHangUp = "<hang up>";
  // config_lines: the configuration file's lines, of which line 5 names the log; by default five
  // lines naming LogPath(). The file is opened and read to line 4, as the start-up leaves it.
  explicit ViewerRun(TestDoor& test, std::vector<std::string> config_lines = {});
  // The log file in the run's directory (named by LogPath()).
  void WriteLog(const std::string& bytes);
  std::string Dir() const { return dir_; }
  std::string LogPath() const { return dir_ + "/FD.LOG"; }

  // Runs RunViewer to its end, typing each answer (and Enter) at the next prompt. The answer
  // kHangUp drops the caller's carrier instead. True when the run ended through the program's end.
  bool Run(const std::vector<std::string>& answers);
  // The same for the whole program, ViewerMain with the command line's words, run in the run's
  // directory; keys typed before (the local login's) are taken first.
  bool RunMain(const std::vector<std::string>& args, const std::vector<std::string>& answers);

  std::vector<PromptScreen> prompts;  // one per prompt the door waited at
  int unanswered = 0;                 // prompts met after the answers ran out

 private:
  void OnWait();
  bool AnswersTaken();
  void Type(const std::string& answer);
  TestDoor& test_;
  std::string dir_;
  std::vector<std::string> answers_;
  std::size_t next_ = 0;
  bool hung_up_ = false;
};

// The foreground colour of a cell of a kept screen (row and column 1-based).
int Foreground(const PromptScreen& screen, int row, int column);
// A kept row without its trailing blanks.
std::string Text(const PromptScreen& screen, int row);

// A local door, or a remote one with a caller at 2400 bps.
std::unique_ptr<TestDoor> MakeDoor(bool remote);
// What a plain-text caller has on screen at a prompt: the lines received since the last form
// feed, trailing blanks cut.
std::vector<std::string> CallerScreen(const PromptScreen& screen);
// The local rows 1 to the prompt's row, trailing blanks cut.
std::vector<std::string> LocalScreen(const PromptScreen& screen);

// "1-21 short@23": the entries shown (by the number in "entry NNN"), the prompt's kind and row.
// Kinds: date, short, long, again (the re-display question), enter (the failure handler's).
std::string Summary(const PromptScreen& screen);

// A log of one day banner (Mon 15 Jan 96, entry 1) and count - 1 event lines "entry 2" ...;
// every line ends in CR LF.
std::string NumberedLog(int count);
