/*
 * Turns monitor messages into length-prefixed frames and back. The Put functions append a
 * three-byte header (type, then length, low byte first) and a payload to the caller's buffer. On
 * the receiving side FrameReader takes bytes in chunks of whatever size, checks each header
 * against the table of shapes before collecting the body, and queues whole frames for Next. The
 * Parse functions then check the content of a payload, which the length check alone cannot settle,
 * and write their results only when the whole payload is good. A framing error is final for its
 * reader.
 */
#include "monitor/monitor_protocol.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace monitor {
namespace {

// The payload lengths each known type allows: min to max, and with a step, only min plus a
// whole number of steps. Version-carrying frames allow any length from their frozen bytes on,
// since another version's payload must still reach the parser that reads its version.
struct Shape {
  uint8_t type;
  const char* name;
  size_t min, max, step;
  const char* expected;  // the rule in words, for Error
};

// A type without a row here is unknown to the reader, which skips its frames instead of failing,
// so a new type needs a row before its frames can reach Next.
constexpr Shape kShapes[] = {
    {kHello, "kHello", 3, kMaxPayload, 0, "at least 3"},
    {kScreen, "kScreen", kCursorBytes + kScreenBytes, kCursorBytes + kScreenBytes, 0, "4003"},
    {kRows, "kRows", kCursorBytes, kMaxPayload, kRowEntryBytes, "3 + 161 n"},
    {kBell, "kBell", 0, 0, 0, "none"},
    {kShell, "kShell", 0, 0, 0, "none"},
    {kBye, "kBye", 1, 1 + kMaxText, 0, "1 to 256"},
    {kRefused, "kRefused", 1, 1 + kMaxText, 0, "1 to 256"},
    {kAttach, "kAttach", 1, kMaxPayload, 0, "at least 1"},
    {kList, "kList", 1, kMaxPayload, 0, "at least 1"},
    {kKey, "kKey", 1, 2, 0, "1 or 2"},
    {kShellDone, "kShellDone", 0, 0, 0, "none"},
};

const Shape* ShapeOf(uint8_t type) {
  for (const Shape& shape : kShapes)
    if (shape.type == type) return &shape;
  return nullptr;
}

// The minimum is tested first so that the unsigned subtraction below cannot wrap. For kRows, 325
// bytes fit (325 - 3 = 322, two entries of 161), while 326 leave a remainder of 1 and do not.
bool Fits(const Shape& shape, size_t length) {
  if (length < shape.min || length > shape.max) return false;
  return shape.step == 0 || (length - shape.min) % shape.step == 0;
}

// Callers pass lengths their types bound, all within kMaxPayload.
void PutHeader(std::string& out, uint8_t type, size_t length) {
  // For a kScreen payload of 4003 bytes (0FA3h) the length goes out as A3h, then 0Fh; BeginFrame
  // puts it together in the same order.
  out.push_back(static_cast<char>(type));
  out.push_back(static_cast<char>(length & 0xFF));
  out.push_back(static_cast<char>(length >> 8));
}

// Cuts text to what a one-byte length can state. Code that computes a frame's length has to
// measure the cut text, as PutText writes no more than that; measuring the full text would put the
// header out of step with the body.
std::string_view Cut(std::string_view text) { return text.substr(0, std::min(text.size(), kMaxText)); }

void PutText(std::string& out, std::string_view text) {
  text = Cut(text);
  out.push_back(static_cast<char>(text.size()));
  out.append(text);
}

void PutCursor(std::string& out, Cursor cursor) {
  out.push_back(static_cast<char>(cursor.row));
  out.push_back(static_cast<char>(cursor.column));
  out.push_back(cursor.visible ? 1 : 0);
}

void PutTextFrame(std::string& out, uint8_t type, std::string_view text) {
  PutHeader(out, type, 1 + Cut(text).size());
  PutText(out, text);
}

void PutVersionFrame(std::string& out, uint8_t type, uint8_t version) {
  PutHeader(out, type, 1);
  out.push_back(static_cast<char>(version));
}

// A key is one nonzero byte, or a zero byte followed by a second byte. A lone zero passes the
// length rule for kKey but is rejected here.
bool IsKey(std::string_view key) {
  return (key.size() == 1 && key[0] != '\0') || (key.size() == 2 && key[0] == '\0');
}

uint8_t Byte(const std::string& payload, size_t at) { return static_cast<uint8_t>(payload[at]); }

// The cursor in a payload's first three bytes; false for a visible byte other than 0 or 1.
bool TakeCursor(const std::string& payload, Cursor& cursor) {
  if (payload.size() < kCursorBytes || Byte(payload, 2) > 1) return false;
  cursor = {Byte(payload, 0), Byte(payload, 1), Byte(payload, 2) == 1};
  return true;
}

// The text at payload[at], moving at past it.
bool TakeText(const std::string& payload, size_t& at, std::string& text) {
  // The first test keeps the subtraction from wrapping when at is already at the end. With 5 bytes
  // left, a length byte of 4 is accepted and 5 is refused.
  if (at >= payload.size() || payload.size() - at - 1 < Byte(payload, at)) return false;
  const size_t length = Byte(payload, at);
  text.assign(payload, at + 1, length);
  at += 1 + length;
  return true;
}

}  // namespace

const char* FrameName(uint8_t type) {
  const Shape* shape = ShapeOf(type);
  return shape ? shape->name : "unknown";
}

bool PutFrame(std::string& out, uint8_t type, std::string_view payload) {
  if (payload.size() > kMaxPayload) return false;
  PutHeader(out, type, payload.size());
  out.append(payload);
  return true;
}

void PutHello(std::string& out, const Hello& hello) {
  // The first 3 counts the version byte and the two node bytes, the second the length bytes of the
  // three texts.
  PutHeader(out, kHello,
            3 + 3 + Cut(hello.name).size() + Cut(hello.minutes_left).size() + Cut(hello.call_began).size());
  out.push_back(static_cast<char>(hello.version));
  out.push_back(static_cast<char>(hello.node & 0xFF));
  out.push_back(static_cast<char>(hello.node >> 8));
  PutText(out, hello.name);
  PutText(out, hello.minutes_left);
  PutText(out, hello.call_began);
}

void PutScreen(std::string& out, const ScreenImage& screen) {
  PutHeader(out, kScreen, kCursorBytes + kScreenBytes);
  PutCursor(out, screen.cursor);
  out.append(reinterpret_cast<const char*>(screen.cells.data()), kScreenBytes);
}

// Writes one entry per set bit, a row number and then that row's cells, so the header's count must
// come from the same bitset. With no bit set the frame carries the cursor alone.
void PutRows(std::string& out, Cursor cursor, const uint8_t* screen, std::bitset<kScreenRows> rows) {
  PutHeader(out, kRows, kCursorBytes + rows.count() * kRowEntryBytes);
  PutCursor(out, cursor);
  for (int row = 0; row < kScreenRows; ++row) {
    if (!rows[static_cast<size_t>(row)]) continue;
    out.push_back(static_cast<char>(row));
    out.append(reinterpret_cast<const char*>(screen + row * kRowBytes), kRowBytes);
  }
}

// Compares whole rows, so one changed cell resends its row of 160 bytes. A frame is appended even
// when no row differs, which is how a move of the cursor alone gets across.
void PutChanges(std::string& out, const uint8_t* before, const uint8_t* after, Cursor cursor) {
  std::bitset<kScreenRows> changed;
  for (int row = 0; row < kScreenRows; ++row)
    changed[static_cast<size_t>(row)] =
        std::memcmp(before + row * kRowBytes, after + row * kRowBytes, kRowBytes) != 0;
  PutRows(out, cursor, after, changed);
}

void PutBell(std::string& out) { PutHeader(out, kBell, 0); }
void PutShell(std::string& out) { PutHeader(out, kShell, 0); }
void PutBye(std::string& out, std::string_view text) { PutTextFrame(out, kBye, text); }
void PutRefused(std::string& out, std::string_view why) { PutTextFrame(out, kRefused, why); }
void PutAttach(std::string& out, uint8_t version) { PutVersionFrame(out, kAttach, version); }
void PutList(std::string& out, uint8_t version) { PutVersionFrame(out, kList, version); }
void PutShellDone(std::string& out) { PutHeader(out, kShellDone, 0); }

bool PutKey(std::string& out, std::string_view key) {
  if (!IsKey(key)) return false;
  PutHeader(out, kKey, key.size());
  out.append(key);
  return true;
}

bool ParseHello(const std::string& payload, Hello& hello) {
  if (payload.size() < 3) return false;
  Hello got;
  got.version = Byte(payload, 0);
  got.node = static_cast<uint16_t>(Byte(payload, 1) | Byte(payload, 2) << 8);
  // Under another version only the version and node are read, and the texts stay at their
  // defaults. Under our own, the three texts must end exactly at the end of the payload.
  if (got.version == kVersion) {
    size_t at = 3;
    if (!TakeText(payload, at, got.name) || !TakeText(payload, at, got.minutes_left) ||
        !TakeText(payload, at, got.call_began) || at != payload.size())
      return false;
  }
  hello = std::move(got);
  return true;
}

bool ParseScreen(const std::string& payload, ScreenImage& screen) {
  Cursor cursor;
  if (payload.size() != kCursorBytes + kScreenBytes || !TakeCursor(payload, cursor)) return false;
  screen.cursor = cursor;
  std::memcpy(screen.cells.data(), payload.data() + kCursorBytes, kScreenBytes);
  return true;
}

bool ParseRows(const std::string& payload, uint8_t* screen, Cursor& cursor) {
  Cursor got;
  // TakeCursor has to run first: it refuses payloads shorter than the cursor, which would make
  // this subtraction wrap.
  if (!TakeCursor(payload, got) || (payload.size() - kCursorBytes) % kRowEntryBytes != 0) return false;
  // Every entry is checked before any is applied, so a bad one leaves the screen as it was.
  for (size_t at = kCursorBytes; at < payload.size(); at += kRowEntryBytes)
    if (Byte(payload, at) >= kScreenRows) return false;
  for (size_t at = kCursorBytes; at < payload.size(); at += kRowEntryBytes)
    std::memcpy(screen + Byte(payload, at) * kRowBytes, payload.data() + at + 1, kRowBytes);
  cursor = got;
  return true;
}

bool ParseText(const std::string& payload, std::string& text) {
  size_t at = 0;
  std::string got;
  if (!TakeText(payload, at, got) || at != payload.size()) return false;
  text = std::move(got);
  return true;
}

bool ParseVersion(const std::string& payload, uint8_t& version) {
  // Our own version allows no bytes after the version byte. Another version may carry more, so the
  // caller still learns its number and can answer with a refusal.
  if (payload.empty() || (Byte(payload, 0) == kVersion && payload.size() != 1)) return false;
  version = Byte(payload, 0);
  return true;
}

bool ParseKey(const std::string& payload, std::string& key) {
  if (!IsKey(payload)) return false;
  key = payload;
  return true;
}

// Header and body progress live in members, so a frame may arrive split at any byte, and one call
// may finish several frames. Once failed, the rest of this input and all later input is ignored.
void FrameReader::Feed(const uint8_t* bytes, size_t n) {
  size_t at = 0;
  while (at < n && !failed_) {
    if (!in_body_) {
      header_[header_have_++] = bytes[at++];
      ++held_;
      if (header_have_ == kHeaderBytes) BeginFrame();
      continue;
    }
    // Stops at the end of the body or of the input, whichever comes first, so bytes of the next
    // frame go back to the header branch.
    const size_t take = std::min(body_left_, n - at);
    if (!skipping_) {
      partial_.payload.append(reinterpret_cast<const char*>(bytes + at), take);
      held_ += take;
    }
    at += take;
    body_left_ -= take;
    if (body_left_ == 0) EndFrame();
  }
}

// Runs when the third header byte is in. The limit is tested before the type is looked up, so an
// oversized length fails the stream even for an unknown type, and before reserve, so the sender
// cannot ask for more memory than the limit.
void FrameReader::BeginFrame() {
  header_have_ = 0;
  const uint8_t type = header_[0];
  const size_t length = header_[1] | static_cast<size_t>(header_[2]) << 8;
  char why[96];
  if (length > kMaxPayload) {
    std::snprintf(why, sizeof why, "frame of type %02Xh declares %zu bytes, over %zu", type, length,
                  kMaxPayload);
    return Fail(why);
  }
  const Shape* shape = ShapeOf(type);
  if (shape && !Fits(*shape, length)) {
    std::snprintf(why, sizeof why, "%s frame of %zu bytes (%s expected)", shape->name, length,
                  shape->expected);
    return Fail(why);
  }
  skipping_ = shape == nullptr;
  if (skipping_) held_ -= kHeaderBytes;  // nothing of a skipped frame is kept
  partial_.type = type;
  partial_.payload.reserve(skipping_ ? 0 : length);
  body_left_ = length;
  in_body_ = true;
  // A frame without a body ends here; left to Feed, it would not be queued until another byte
  // arrived.
  if (length == 0) EndFrame();
}

void FrameReader::EndFrame() {
  if (!skipping_) ready_.push_back(std::move(partial_));
  // Resets the moved-from frame, so the next body is appended to an empty payload.
  partial_ = {};
  in_body_ = false;
}

void FrameReader::Fail(std::string error) {
  failed_ = true;
  error_ = std::move(error);
  // The header that failed is dropped, and all that follows it; the whole frames before it stay.
  held_ -= kHeaderBytes;
}

// Hands out frames in order of arrival, also after a failure, so a caller drains this before
// asking Failed. held_ gives back what Feed counted: a two-byte kKey frame added 3 + 2 and takes
// off 5.
bool FrameReader::Next(Frame& out) {
  if (ready_.empty()) return false;
  out = std::move(ready_.front());
  ready_.pop_front();
  held_ -= kHeaderBytes + out.payload.size();
  return true;
}

}  // namespace monitor
