// The monitor's frames from a peer that sends anything: FrameReader finds the frames the framing
// rules find, in order, however the stream is split, stops at the first malformed header, and
// never holds more than one partial frame besides the whole ones not yet taken. Every parser
// either leaves its outputs alone or gives what the encoders turn back into the same frame.
//
// Input: the split points' seed byte, then the stream.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "monitor/monitor_protocol.h"

namespace {

using namespace monitor;

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }
int Byte(const std::string& text, size_t at) { return static_cast<uint8_t>(text[at]); }

// The lengths each known type allows, by the protocol's rules; false for a type it does not know.
bool KnownLength(uint8_t type, size_t length, bool& fits) {
  switch (type) {
    case kHello: fits = length >= 3; return true;
    case kScreen: fits = length == kCursorBytes + kScreenBytes; return true;
    case kRows: fits = length >= kCursorBytes && (length - kCursorBytes) % kRowEntryBytes == 0; return true;
    case kBell:
    case kShell:
    case kShellDone: fits = length == 0; return true;
    case kBye:
    case kRefused: fits = length >= 1 && length <= 1 + kMaxText; return true;
    case kAttach:
    case kList: fits = length >= 1; return true;
    case kKey: fits = length == 1 || length == 2; return true;
    default: return false;
  }
}

// The frames of the stream by the rules: a header (type, little-endian length), a length over
// 8192 or wrong for a known type ends the stream, unknown types are skipped whole.
std::vector<Frame> FramesByTheRules(const std::string& stream, bool& failed) {
  std::vector<Frame> frames;
  failed = false;
  for (size_t at = 0; at + kHeaderBytes <= stream.size();) {
    const uint8_t type = Byte(stream, at);
    const size_t length = Byte(stream, at + 1) | static_cast<size_t>(Byte(stream, at + 2)) << 8;
    bool fits = true;
    const bool known = KnownLength(type, length, fits);
    if (length > kMaxPayload || !fits) {
      failed = true;
      break;
    }
    if (at + kHeaderBytes + length > stream.size()) break;  // not yet whole
    if (known) frames.push_back(Frame{type, stream.substr(at + kHeaderBytes, length)});
    at += kHeaderBytes + length;
  }
  return frames;
}

// The frame's bytes as the encoders give them back from what the parser read: the same frame
// for every canonical payload.
void CheckParsed(const Frame& frame) {
  std::string out;
  switch (frame.type) {
    case kHello: {
      Hello hello;
      hello.name = "sentinel";
      if (!ParseHello(frame.payload, hello)) {
        FUZZ_CHECK(frame.payload.size() >= 3);
        FUZZ_CHECK_EQ(hello.name, "sentinel");
        FUZZ_CHECK_EQ(Byte(frame.payload, 0), static_cast<int>(kVersion));  // any other version parses
        return;
      }
      FUZZ_CHECK_EQ(static_cast<int>(hello.version), Byte(frame.payload, 0));
      FUZZ_CHECK_EQ(static_cast<int>(hello.node), Byte(frame.payload, 1) | Byte(frame.payload, 2) << 8);
      if (hello.version != kVersion) {
        FUZZ_CHECK(hello.name.empty() && hello.minutes_left.empty() && hello.call_began.empty());
        return;
      }
      PutHello(out, hello);
      break;
    }
    case kScreen: {
      ScreenImage screen;
      screen.cells.fill(0xEE);
      const ScreenImage before = screen;
      if (!ParseScreen(frame.payload, screen)) {
        FUZZ_CHECK(screen == before);
        FUZZ_CHECK(Byte(frame.payload, 2) > 1);  // the only way a kScreen can be wrong
        return;
      }
      PutScreen(out, screen);
      break;
    }
    case kRows: {
      std::array<uint8_t, kScreenBytes> screen;
      screen.fill(0xEE);
      const auto before = screen;
      Cursor cursor{7, 7, false};
      if (!ParseRows(frame.payload, screen.data(), cursor)) {
        FUZZ_CHECK(screen == before);
        FUZZ_CHECK(cursor == (Cursor{7, 7, false}));
        return;
      }
      // The rows that came, with their last content, turn the old screen into the new one.
      std::bitset<kScreenRows> rows;
      for (size_t at = kCursorBytes; at < frame.payload.size(); at += kRowEntryBytes)
        rows.set(Byte(frame.payload, at));
      std::string again;
      PutRows(again, cursor, screen.data(), rows);
      auto rebuilt = before;
      Cursor cursor_again;
      FUZZ_CHECK(ParseRows(again.substr(kHeaderBytes), rebuilt.data(), cursor_again));
      FUZZ_CHECK(rebuilt == screen);
      FUZZ_CHECK(cursor_again == cursor);
      std::string changes;
      PutChanges(changes, before.data(), screen.data(), cursor);
      rebuilt = before;
      FUZZ_CHECK(ParseRows(changes.substr(kHeaderBytes), rebuilt.data(), cursor_again));
      FUZZ_CHECK(rebuilt == screen);
      return;
    }
    case kBye:
    case kRefused: {
      std::string text = "sentinel";
      if (!ParseText(frame.payload, text)) {
        FUZZ_CHECK_EQ(text, "sentinel");
        return;
      }
      if (frame.type == kBye) PutBye(out, text);
      else PutRefused(out, text);
      break;
    }
    case kAttach:
    case kList: {
      uint8_t version = 0xEE;
      if (!ParseVersion(frame.payload, version)) {
        FUZZ_CHECK_EQ(static_cast<int>(version), 0xEE);
        return;
      }
      if (version != kVersion) return;  // the rest of the payload is that version's own
      if (frame.type == kAttach) PutAttach(out, version);
      else PutList(out, version);
      break;
    }
    case kKey: {
      std::string key = "sentinel";
      if (!ParseKey(frame.payload, key)) {
        FUZZ_CHECK_EQ(key, "sentinel");
        return;
      }
      FUZZ_CHECK(PutKey(out, key));
      break;
    }
    default:
      FUZZ_CHECK(frame.payload.empty());  // kBell, kShell, kShellDone
      return;
  }
  std::string expected;
  FUZZ_CHECK(PutFrame(expected, frame.type, frame.payload));
  FUZZ_CHECK_EQ(out, expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  uint32_t seed = in.Byte() * 2654435761u + 1;
  const std::string stream = in.Rest();
  bool failed = false;
  const std::vector<Frame> expected = FramesByTheRules(stream, failed);

  // In pieces of 1 to 300 bytes, taking the frames as they come, as the door and the watcher do.
  FrameReader reader;
  std::vector<Frame> frames;
  for (size_t at = 0; at < stream.size();) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    const size_t take = std::min<size_t>(1 + seed % 300, stream.size() - at);
    reader.Feed(Bytes(stream) + at, take);
    at += take;
    if (seed & 1) {
      // With the whole frames taken, only the partial one is held.
      Frame frame;
      while (reader.Next(frame)) frames.push_back(std::move(frame));
      FUZZ_CHECK(reader.Held() < kMaxFrame);
    }
  }
  Frame frame;
  while (reader.Next(frame)) frames.push_back(std::move(frame));
  FUZZ_CHECK(reader.Held() < kMaxFrame);
  FUZZ_CHECK_EQ(frames.size(), expected.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    FUZZ_CHECK_EQ(static_cast<int>(frames[i].type), static_cast<int>(expected[i].type));
    FUZZ_CHECK_EQ(frames[i].payload, expected[i].payload);
  }
  FUZZ_CHECK_EQ(reader.Failed(), failed);
  FUZZ_CHECK_EQ(reader.Error().empty(), !failed);

  // The whole stream in one piece gives the same.
  FrameReader once;
  once.Feed(Bytes(stream), stream.size());
  std::vector<Frame> all;
  while (once.Next(frame)) all.push_back(std::move(frame));
  FUZZ_CHECK(all == frames);
  FUZZ_CHECK_EQ(once.Failed(), failed);

  for (const Frame& f : frames) CheckParsed(f);
  return 0;
}
