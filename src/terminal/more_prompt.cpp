// MorePrompt's three requests, and name case.
#include "terminal/more_prompt.h"

#include <cctype>

#include "terminal/input.h"
#include "terminal/output.h"

namespace {

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
bool IsSmall(char c) { return c >= 'a' && c <= 'z'; }
bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

// Both prompts: a fresh page count, a single key that ends without a line end, then the prompt
// and the key are erased so the output goes on from column 1 of the same line.
void Pause(Door& door, std::string&& text) {
  door.out.LineCount = 0;
  door.in.NoEnterLineEnd = 1;
  DoorPrint(door, text, 0, 0, 14);
  DoorInput(door, "", 0, -1, 14);
}

void More(Door& door) {
  Pause(door, "More [@X0CY@X0E]es, [@X0CN@X0E]o, [@X0CC@X0E]ontinous? ");
  std::string& answer = door.in.InputText;
  for (char& c : answer) c = Upper(c);
  // assign(1, 'Y') rather than = "Y": gcc 12 at -O2 misreads the literal as an overlapping copy.
  if (answer != "Y" && answer != "N" && answer != "C") answer.assign(1, 'Y');
  door.in.MoreResult = answer;
  EraseLine(door);
}

void PressAnyKey(Door& door) {
  Pause(door, "                         Press [@X0CANY KEY@X0E] to continue:");
  EraseLine(door);
}

}  // namespace

void MorePrompt(Door& door) {
  std::string& word = door.in.MoreWord;
  for (char& c : word) c = Upper(c);
  const std::string request = word.substr(0, 4);
  if (request == "MORE") {
    More(door);
  } else if (request == "PRES") {
    PressAnyKey(door);
  } else if (request == "NAME") {
    door.in.MoreResult = door.in.MoreText.empty() ? "" : NameCase(door.in.MoreText);
  }
}

std::string NameCase(const std::string& name) {
  const size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  std::string out = name.substr(first, name.find_last_not_of(' ') - first + 1);
  if (IsSmall(out[0])) out[0] = Upper(out[0]);
  for (size_t i = 1; i < out.size(); ++i) {
    const char c = out[i];
    if (c == ' ' || c == '.' || c == '\'') {
      // The character after the mark starts a word; it is skipped, so it is never made small.
      if (i + 1 < out.size() && IsSmall(out[i + 1])) out[i + 1] = Upper(out[i + 1]);
      ++i;
    } else if (IsCapital(c)) {
      out[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}
