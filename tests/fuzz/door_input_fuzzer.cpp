// DoorInput over fakes with two key streams: the caller's bytes on the line and the sysop's keys
// at the console (typed characters and extended keys: the switches, the shell, the chat, the
// return to the board), some held back until later. Prompts are answered one after another until
// the call ends, both streams are spent (or, when asked, the keyboard time-out comes after that)
// or six answers are in.
// Every answer keeps to its length and to the allowed keys; with the caller alone, the answers
// are exactly what the input-line rules make of the caller's bytes read as keys.
//
// Input: the answer length (0 one key, 1 no limit, n: n - 1 characters), a flags byte (bit 0
// only letters and digits allowed, bit 1 the carrier drops once all is typed, bit 2 NOSHELL,
// bit 3 a door without a screen of its own, bit 4 an ANSI caller, bit 5 the keyboard time-out
// waited out once all is typed, where otherwise the input ends there; bit 6 the sysop's own closing
// lines, where otherwise the built-in ones count out three seconds), then events: a selector byte
// (bits 6-7: 0 caller bytes, 1 sysop characters, 2 a sysop extended key (each twice at most), 3
// the sysop's later keys held back another n seconds; bits 0-5 the count) and its bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "caller_key_rules.h"
#include "fuzz_door.h"
#include "fuzz_support.h"
#include "host/keyboard.h"
#include "terminal/input.h"

namespace {

// Answers taken before the call is left: every prompt after the first few runs the same code
// with the state the earlier ones left (typed-ahead keys, an LF owed to a CR), and each costs
// the door a whole prompt and status line drawn, so more would only slow the fuzzing down.
constexpr size_t kMostAnswers = 6;

// The extended keys the input line acts on, and a few it must ignore.
constexpr int kScans[] = {pc_key::kF3, pc_key::kF4,  pc_key::kF5,   pc_key::kF7,
                          pc_key::kF8, pc_key::kF10, pc_key::kAltX, pc_key::kAltN,
                          pc_key::kF1, pc_key::kUp,  pc_key::kHome, pc_key::kDelete};

struct Answers {
  std::vector<std::string> done;
  std::string partial;
};

// The input-line rules for the caller's keys (the bytes read as keys by the caller's key rules):
// Enter ends an answer, BS takes back a character, a key not allowed is ignored, an answer takes
// no more than its length (4096 without one), and a one-key answer ends with its key.
Answers ByTheRules(const std::string& bytes, int maxlen, const std::string& allowed, bool pause_after) {
  Answers out;
  for (char c : fuzz::CallerKeysByTheRules(bytes, pause_after)) {
    if (c == '\r') {
      out.done.push_back(out.partial);
      out.partial.clear();
      continue;
    }
    if (c == '\b') {
      if (!out.partial.empty()) out.partial.pop_back();
      continue;
    }
    if (allowed.find(c) == std::string::npos) continue;
    if (maxlen == -1) {
      out.done.push_back(std::string(1, c));
      continue;
    }
    const size_t limit = maxlen > 0 ? static_cast<size_t>(maxlen) : 4096;
    if (out.partial.size() < limit) out.partial += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t length = in.Byte() % 32;
  const int maxlen = length == 0 ? -1 : length - 1;
  const uint8_t flags = in.Byte();

  fuzz::FuzzDoor t;
  Door& door = t.door;
  if (flags & 1) door.settings.AllowedKeys = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  door.settings.NoShell = flags & 4;
  t.fake.console.terminal = !(flags & 8);
  door.caller.GraphicsMode = static_cast<float>((flags >> 4) & 1);
  if (flags & 64) {
    door.settings.ExitMessage = "@X0EThanks for calling, @FIRST@!";
    door.settings.ReturnMessage = "Back to @BOARDNAME@ . . .";
    door.settings.ReturnColour = 11;  // the exit colour left 0: the default one
  }
  // The shell's screen file in the scratch directory, not wherever the fuzzer runs.
  door.settings.ScreenSaveFile = fuzz::Scratch().Path() + "/PL40.BSV";

  std::string caller;
  bool sysop = false;
  int presses[std::size(kScans)] = {};
  long long due_ms = 0;
  while (!in.Empty()) {
    const uint8_t selector = in.Byte();
    const int count = selector & 0x3F;
    switch (selector >> 6) {
      case 0: caller += in.Bytes(static_cast<size_t>(count)); break;
      case 1:
        t.fake.keyboard.Type(in.Bytes(static_cast<size_t>(count)), due_ms);
        sysop = true;
        break;
      case 2: {
        const size_t which = static_cast<size_t>(count) % std::size(kScans);
        // A key pressed a third time in one call only repeats what its first two did (a switch
        // flipped back and forth, a second shell), at the cost of both status rows redrawn or a
        // screen saved to a file and read back.
        if (++presses[which] > 2) break;
        t.fake.keyboard.Press(pc_key::Extended(kScans[which]), due_ms);
        sysop = true;
        break;
      }
      default: due_ms += count * 1000LL; break;
    }
  }
  t.uart->PeerSend(caller);
  const bool drop = flags & 2;
  if (drop) {
    t.fake.waiter.on_wait = [&t] {
      ComServiceOnce(t.driver);
      if (t.fake.keyboard.Empty() && t.uart->PeerPending() == 0) t.uart->SetCarrier(false);
    };
  } else if (!(flags & 32)) {
    t.LeaveWhenSpent([] {});
  }

  std::vector<std::string> answers;
  const std::string allowed = door.settings.AllowedKeys;
  // Every prompt ends, at the latest with the call: the keyboard time-out once nothing more comes.
  fuzz::FuzzDoor::Outcome outcome = fuzz::FuzzDoor::kReturned;
  while (answers.size() < kMostAnswers) {
    outcome = t.Run([&] { DoorInput(door, "Answer: ", 0, maxlen, 14); });
    if (outcome != fuzz::FuzzDoor::kReturned) break;
    const std::string& answer = door.in.InputText;
    if (maxlen > 0) FUZZ_CHECK(answer.size() <= static_cast<size_t>(maxlen));
    if (maxlen == -1) FUZZ_CHECK(answer.size() <= 1);
    FUZZ_CHECK(answer.size() <= 4096);
    for (char c : answer) FUZZ_CHECK(allowed.find(c) != std::string::npos);
    FUZZ_CHECK_EQ(door.settings.AllowedKeys, allowed);  // a chat gives the narrowed keys back
    answers.push_back(answer);
  }

  // Past a full ring the rest of the bytes come in a later service pass, after a wait of the fake
  // clock that may count as a pause inside an escape sequence: only the timing decides that case.
  if (!sysop && !drop && caller.size() <= 8192) {
    // Left at a wait with a lone ESC still held: its pause never passed, so it is no key yet.
    Answers expected = ByTheRules(caller, maxlen, allowed, outcome != fuzz::FuzzDoor::kLeft);
    if (outcome == fuzz::FuzzDoor::kReturned) {
      // Left at the last answer taken: the ones the caller typed after it were never asked for.
      FUZZ_CHECK(expected.done.size() >= kMostAnswers);
      expected.done.resize(kMostAnswers);
      expected.partial = expected.done.back();
    }
    FUZZ_CHECK_EQ(answers, expected.done);
    FUZZ_CHECK_EQ(door.in.InputText, expected.partial);
  }
  return 0;
}
