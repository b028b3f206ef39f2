// The command line: never-failing parsing of any words, the same result however the words are
// split or cased (the line is not case-sensitive), and every field in a form the start-up can use.
//
// Input: the words, separated by NUL bytes (argv can hold no NUL).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_start.h"
#include "dropfiles/drop_file_kinds.h"
#include "fuzz_support.h"

namespace {

void CheckSame(const StartCommand& got, const StartCommand& expected) {
  FUZZ_CHECK_EQ(got.ConfigName, expected.ConfigName);
  FUZZ_CHECK_EQ(got.IrqToken, expected.IrqToken);
  FUZZ_CHECK_EQ(got.AddressToken, expected.AddressToken);
  FUZZ_CHECK_EQ(got.Ps2, expected.Ps2);
  FUZZ_CHECK_EQ(got.LockedRate, expected.LockedRate);
  FUZZ_CHECK_EQ(got.BbsType, expected.BbsType);
  FUZZ_CHECK_EQ(got.Network, expected.Network);
  FUZZ_CHECK_EQ(got.NoShell, expected.NoShell);
  FUZZ_CHECK_EQ(got.NoMonitor, expected.NoMonitor);
  FUZZ_CHECK_EQ(got.Link, expected.Link);
  FUZZ_CHECK_EQ(got.Telnet, expected.Telnet);
  FUZZ_CHECK_EQ(got.Utf8, expected.Utf8);
  FUZZ_CHECK_EQ(got.Rest, expected.Rest);
}

bool HasSmallLetter(std::string_view text) {
  for (char c : text)
    if (c >= 'a' && c <= 'z') return true;
  return false;
}

std::string Cased(std::string text, bool small) {
  for (char& c : text) {
    if (small && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!small && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) words.emplace_back();
    else words.back().push_back(static_cast<char>(data[i]));
  }
  const StartCommand command = ParseCommandLine(words);

  std::string joined = words.front();
  for (size_t i = 1; i < words.size(); ++i) joined += " " + words[i];
  std::vector<std::string> small, capital;
  for (const std::string& word : words) {
    small.push_back(Cased(word, true));
    capital.push_back(Cased(word, false));
  }
  // The BBS may pass the whole line as one word, and in any case.
  CheckSame(ParseCommandLine({joined}), command);
  CheckSame(ParseCommandLine(small), command);
  CheckSame(ParseCommandLine(capital), command);

  FUZZ_CHECK(command.ConfigName.find(' ') == std::string::npos);
  FUZZ_CHECK(!HasSmallLetter(command.ConfigName));
  FUZZ_CHECK(!HasSmallLetter(command.Rest));
  // The port tokens as typed, up to the next blank.
  if (!command.IrqToken.empty()) {
    FUZZ_CHECK(command.IrqToken.starts_with("IRQ="));
    FUZZ_CHECK(command.IrqToken.find(' ') == std::string::npos);
  }
  if (!command.AddressToken.empty()) {
    FUZZ_CHECK(command.AddressToken.starts_with("ADDR=&H"));
    FUZZ_CHECK(command.AddressToken.find(' ') == std::string::npos);
  }
  // A link the start-up knows how to open.
  const std::string& link = command.Link;
  FUZZ_CHECK(link.empty() || link == "stdio" || (link.starts_with("fd:") && AllDigits(link.substr(3))) ||
             (link.starts_with("tcp:") && link.size() > 4));
  if (link.starts_with("tcp:")) FUZZ_CHECK(link.find(':', 4) != std::string::npos);
  FUZZ_CHECK(command.Telnet >= -1 && command.Telnet <= 1);
  // A kind the command line can choose has an option word.
  if (!command.BbsType.empty()) {
    const DropFileKind* kind = FindDropFileKind(command.BbsType);
    FUZZ_CHECK(kind != nullptr);
    FUZZ_CHECK(!kind->Option.empty());
  }
  // Whatever configuration line 1 says, it names a kind with a reader.
  for (const std::string& word : words) {
    const DropFileKind* kind = FindDropFileKind(BbsTypeForPath(word));
    FUZZ_CHECK(kind != nullptr);
    FUZZ_CHECK(kind->Load != nullptr);
  }
  return 0;
}
