#include <limits>

#include "door/door_start.h"
#include "dropfiles/drop_file_kinds.h"
#include "dropfiles/numbers.h"

namespace {

std::string CommandText(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& word : args) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  const std::size_t first = text.find_first_not_of(' ');
  text.erase(0, first == std::string::npos ? text.size() : first);
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Takes the option that starts with `key` out of `text`, up to the next blank, which goes too.
// Returns the option as typed, or "" when the key is not there.
std::string TakeToken(std::string& text, const std::string& key) {
  const std::size_t start = text.find(key);
  if (start == std::string::npos) return "";
  const std::size_t blank = text.find(' ', start);
  const std::size_t end = blank == std::string::npos ? text.size() : blank;
  std::string token = text.substr(start, end - start);
  text.erase(start, (blank == std::string::npos ? end : blank + 1) - start);
  return token;
}

bool TakeWord(std::string& text, std::string_view word) {
  const std::size_t start = text.find(word);
  if (start == std::string::npos) return false;
  text.erase(start, word.size());
  return true;
}

int32_t LockedRateOf(const std::string& token, std::size_t key_length) {
  const int64_t value = RoundHalfEven(TextToNumber(std::string_view(token).substr(key_length)));
  // A rate beyond the 32-bit range can name no line speed; treat it as not locked.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(value);
}

// The caller's link from STDIO, SOCKET=N or CONNECT=[HOST:]PORT (the last of them written wins
// over none; a SOCKET= without a descriptor number names nothing).
std::string TakeLink(std::string& options) {
  std::string link;
  if (TakeWord(options, "STDIO")) link = "stdio";
  const std::string socket = TakeToken(options, "SOCKET=");
  if (socket.size() > 7 && socket.find_first_not_of("0123456789", 7) == std::string::npos)
    link = "fd:" + socket.substr(7);
  const std::string connect = TakeToken(options, "CONNECT=");
  if (connect.size() > 8) {
    const std::string address = connect.substr(8);
    link = address.find(':') == std::string::npos ? "tcp:127.0.0.1:" + address : "tcp:" + address;
  }
  return link;
}

}  // namespace

StartCommand ParseCommandLine(const std::vector<std::string>& args) {
  const std::string text = CommandText(args);
  StartCommand command;
  const std::size_t blank = text.find(' ');
  command.ConfigName = text.substr(0, blank);
  std::string options = blank == std::string::npos ? "" : text.substr(blank + 1);

  command.IrqToken = TakeToken(options, "IRQ=");
  command.AddressToken = TakeToken(options, "ADDR=&H");
  command.Link = TakeLink(options);
  if (TakeWord(options, "TELNET")) command.Telnet = 1;
  if (TakeWord(options, "RAW")) command.Telnet = 0;
  const std::string char_mode = TakeToken(options, "CHARMODE=");
  if (char_mode == "CHARMODE=ON") command.CharMode = 1;
  if (char_mode == "CHARMODE=OFF") command.CharMode = 0;
  command.Utf8 = TakeWord(options, "UTF8");
  command.Cp437 = TakeWord(options, "CP437");
  command.Ps2 = TakeWord(options, "PS2");
  command.NoShell = TakeWord(options, "NOSHELL");
  command.NoMonitor = TakeWord(options, "NOMONITOR");
  command.LoginConsole = TakeWord(options, "LOGINCONSOLE");
  const std::string locked = TakeToken(options, "LOCKED:");
  if (!locked.empty()) command.LockedRate = LockedRateOf(locked, 7);
  for (const DropFileKind& kind : DropFileKinds()) {
    // An empty word would be found anywhere.
    if (!kind.Option.empty() && TakeWord(options, kind.Option)) command.BbsType = kind.BbsType;
  }
  command.Network = options.find("NETWORK") != std::string::npos;
  command.Rest = options;
  return command;
}

std::string BbsTypeForPath(const std::string& path) {
  return std::string(DropFileKindForLineOne(path).BbsType);
}
