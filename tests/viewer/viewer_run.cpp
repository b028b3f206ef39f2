/*
 * Runs the viewer against a fake door and answers its prompts from a script. Each time the door
 * waits for input, a hook looks at the text left of the cursor; at a known prompt with all earlier
 * input consumed, it saves the screen and types the next answer. The saved screens pile up in
 * prompts, and the free functions below reduce them to text, colours or a one-line summary for the
 * tests to compare.
 */
#include "viewer_run.h"

#include <cstdio>
#include <filesystem>

#include "driver/serial.h"
#include "host/program_end.h"
#include "viewer/viewer.h"

namespace {

std::string RightTrim(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Trailing blanks are trimmed first because some prompts leave the cursor one space after their
// last character.
bool AtPrompt(const std::string& before_cursor) {
  const std::string text = RightTrim(before_cursor);
  return text.ends_with("=>") || text.ends_with("continue.");
}

std::string Kind(const std::string& prompt) {
  if (prompt.find("===>") != std::string::npos) return "date";
  if (prompt.find("previous screen") != std::string::npos) return "long";
  if (prompt.find("to end. =>") != std::string::npos) return "again";
  // These two prompts end in the same words; only the blank after the full stop tells the short
  // page prompt from the enter prompt.
  if (RightTrim(prompt).ends_with("to continue.")) return prompt.back() == ' ' ? "short" : "enter";
  return "?";
}

}  // namespace

ViewerRun::ViewerRun(TestDoor& test, std::vector<std::string> config_lines)
    : test_(test), dir_(MakeTempDir()) {
  if (config_lines.empty()) config_lines = {"C:\\BBS\\DOOR.SYS", "Harbour BBS", "Ann", "Pike", LogPath()};
  std::string config;
  for (const auto& line : config_lines) config += line + "\r\n";
  WriteFileBytes(dir_ + "/TIDMRK.CFG", config);
  auto& door = test_.door;
  door.settings.ConfigFile = LineReader::Open(dir_ + "/TIDMRK.CFG");
  std::string line;
  for (int n = 1; n <= 4; ++n) door.settings.ConfigFile->ReadLine(line);
  door.caller.BoardName = config_lines.size() > 1 ? config_lines[1] : "";
  // The hook holds this object's address, so the object must stay alive and in place while the
  // door can wait. A later ViewerRun on the same door takes the hook over.
  test_.fake.waiter.on_wait = [this] { OnWait(); };
}

void ViewerRun::WriteLog(const std::string& bytes) { WriteFileBytes(LogPath(), bytes); }

// A remote answer can still be in two places, unsent at the peer or received but unread in the
// driver, and both must be empty.
bool ViewerRun::AnswersTaken() {
  if (!test_.uart) return test_.fake.keyboard.Empty();
  int count = 0, err = 0;
  ComRxCount(test_.driver, 1, count, err);
  return test_.uart->PeerPending() == 0 && count == 0;
}

void ViewerRun::Type(const std::string& answer) {
  // Needs a door with a serial port. The flag then stops OnWait from answering whatever appears
  // after the hang-up.
  if (answer == kHangUp) {
    test_.uart->SetCarrier(false);
    hung_up_ = true;
  } else if (test_.uart) {
    test_.uart->PeerSend(answer + "\r");
  } else {
    test_.fake.keyboard.Type(answer + "\r");
  }
}

void ViewerRun::OnWait() {
  // Runs the port's service first, so that the input counts checked below are current.
  if (test_.uart) ComServiceOnce(test_.driver);
  auto [row, column] = test_.Cursor();
  const std::string before = test_.Row(row).substr(0, static_cast<std::size_t>(column - 1));
  // The door waits only when a pass of its input loop found no key, so an empty keyboard at a
  // prompt means the answers typed before have all been taken: this is a new prompt.
  if (hung_up_ || !AtPrompt(before) || !AnswersTaken()) return;
  PromptScreen screen;
  for (int r = 1; r <= 23; ++r) {
    screen.rows.push_back(test_.Row(r));
    std::string attrs;
    for (int c = 1; c <= 80; ++c) attrs += static_cast<char>(test_.Attr(r, c));
    screen.attrs.push_back(attrs);
  }
  screen.row = row;
  screen.prompt = before;
  if (test_.uart) screen.sent = test_.Sent();
  prompts.push_back(screen);
  if (next_ >= answers_.size()) {
    // With the script used up, an answer that leaves the viewer is typed, so the run ends and the
    // test can check the count instead of hanging.
    ++unanswered;
    Type(Kind(before) == "date" ? "QUIT" : "E");
    return;
  }
  Type(answers_[next_++]);
}

// Only the answers are replaced, not the position in them, so each object serves a single run.
bool ViewerRun::Run(const std::vector<std::string>& answers) {
  answers_ = answers;
  try {
    RunViewer(test_.door);
  } catch (const ProgramEnd&) {
    return true;
  }
  return false;
}

bool ViewerRun::RunMain(const std::vector<std::string>& args, const std::vector<std::string>& answers) {
  answers_ = answers;
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  bool ended = false;
  try {
    ViewerMain(test_.door, args);
  } catch (const ProgramEnd&) {
    ended = true;
  }
  std::filesystem::current_path(before);
  return ended;
}

int Foreground(const PromptScreen& screen, int row, int column) {
  return static_cast<unsigned char>(screen.attrs.at(row - 1).at(column - 1)) & 0x0F;
}

std::string Text(const PromptScreen& screen, int row) { return RightTrim(screen.rows.at(row - 1)); }

std::unique_ptr<TestDoor> MakeDoor(bool remote) {
  return remote ? std::make_unique<TestDoor>(2400) : std::make_unique<TestDoor>();
}

std::vector<std::string> CallerScreen(const PromptScreen& screen) {
  // Only what was sent after the last form feed is still on the caller's screen.
  const std::size_t clear = screen.sent.rfind('\f');
  std::string shown = clear == std::string::npos ? screen.sent : screen.sent.substr(clear + 1);
  const std::string ansi_clear = "\x1b[2J\x1b[H";  // after the form feed, for an ANSI caller
  if (clear != std::string::npos && shown.starts_with(ansi_clear)) shown.erase(0, ansi_clear.size());
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = shown.find("\r\n", from);
    // The piece after the last line end is the prompt's own line, so the result lines up with
    // LocalScreen, which also stops at the prompt's row.
    lines.push_back(RightTrim(shown.substr(from, end == std::string::npos ? std::string::npos : end - from)));
    if (end == std::string::npos) break;
    from = end + 2;
  }
  return lines;
}

std::vector<std::string> LocalScreen(const PromptScreen& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= screen.row; ++row) rows.push_back(Text(screen, row));
  return rows;
}

std::string Summary(const PromptScreen& screen) {
  std::vector<int> shown;
  for (const auto& row : screen.rows) {
    // The number after "entry " in the row, when there is one.
    const size_t at = row.find("entry ");
    if (at == std::string::npos) continue;
    const size_t digits = at + 6;
    const size_t end = row.find_first_not_of("0123456789", digits);
    // No digits after the word: std::stoi would throw on the empty text.
    if (end == digits) continue;
    shown.push_back(std::stoi(row.substr(digits, end - digits)));
  }
  std::string entries = "-";
  if (!shown.empty()) {
    entries = std::to_string(shown.front()) + "-" + std::to_string(shown.back());
    // Rows numbered 1, 2 and 4 span four numbers but are three rows, giving "1-4(gap)".
    if (shown.back() - shown.front() + 1 != static_cast<int>(shown.size())) entries += "(gap)";
  }
  return entries + " " + Kind(screen.prompt) + "@" + std::to_string(screen.row);
}

std::string NumberedLog(int count) {
  std::string log;
  char line[64];
  for (int n = 1; n <= count; ++n) {
    // Entry 1 is the day's banner, which gives the scan its date to find; entry 61 reads "+
    // 00:01:01  entry 061".
    if (n == 1) std::snprintf(line, sizeof line, "----------  Mon 15 Jan 96, entry %03d\r\n", n);
    else std::snprintf(line, sizeof line, "+ 00:%02d:%02d  entry %03d\r\n", n / 60 % 60, n % 60, n);
    log += line;
  }
  return log;
}
