#pragma once
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

// The monitor's protocol: a running door serves its local screen to watcher programs
// (tidmrk-watch) over a Unix-domain stream socket and takes the sysop's keys back from them.
// Pure code with no I/O: frames built into strings, and frames found in the bytes a socket gave.
//
// Framing. Every frame is
//     type     u8
//     length   u16, little-endian: the payload's byte count, at most kMaxPayload (8192)
//     payload  length bytes
// A larger declared length is malformed. A u16 is little-endian wherever one appears. Texts are
// a u8 byte count and that many bytes (at most 255), in code page 437 as the door shows them.
// A cursor is three bytes: row, column (0-based) and visible (0 or 1); a position off the
// 25 x 80 screen is carried as it is and the watcher then shows no cursor.
// A screen row is 160 bytes: 80 cells of character then attribute, as page 0 of VideoMemory.
//
// Door to watcher (types 01h-7Fh):
//   01h kHello    version u8, node u16, then three texts: the caller's name, the minutes left
//                 (decimal) and the time the call began ("hh:mm"). The answer to kAttach and
//                 kList.
//   02h kScreen   cursor, then the whole screen: 25 rows, 4003 bytes in all. Sent after kHello.
//   03h kRows     cursor, then any number of entries (none when only the cursor changed) of
//                 row u8 (0-24) and that row's 160 bytes; 3 + 161 n bytes.
//   04h kBell     the speaker rang: no payload.
//   05h kShell    run the sysop's shell in the watcher's terminal now: no payload. The door
//                 waits for that watcher's kShellDone.
//   06h kBye      the door is ending: a text to show. The door then closes the connection.
//   07h kRefused  the attach is refused: a text saying why. The door then closes the connection.
// Watcher to door (types 81h-FFh):
//   81h kAttach   version u8: the first frame a watcher sends to watch and type. The door
//                 answers kHello then kScreen, or kRefused when it speaks another version.
//   82h kList     version u8: the door answers kHello and closes (tidmrk-watch --list).
//   83h kKey      a PC key as the door's Keyboard gives it: one byte (not 0), or 0 and a scan
//                 code.
//   84h kShellDone  the watcher's shell has ended: no payload.
// The high bit of a type says which way it goes, so neither side mistakes the other's frame for
// one of its own. A frame of a type the reader does not know, of any length up to kMaxPayload, is
// skipped: a later version may add frames. A malformed frame (over-long, or a known type whose
// payload has the wrong shape) ends that connection only. Frames other than kAttach or kList
// before the first of them are a fault too.
//
// Versions. The frame header, the type numbers of kHello, kRefused, kAttach and kList, kRefused's
// layout and the first three bytes of the other three (version and node, or version) are the same
// in every version, and the rest of those three payloads belongs to the version they name: so a
// door and a watcher of different versions can always tell each other why they part, and --list
// can show any door's node and version.
namespace monitor {

constexpr uint8_t kVersion = 1;

constexpr uint8_t kHello = 0x01, kScreen = 0x02, kRows = 0x03, kBell = 0x04, kShell = 0x05, kBye = 0x06,
                  kRefused = 0x07;
constexpr uint8_t kAttach = 0x81, kList = 0x82, kKey = 0x83, kShellDone = 0x84;

constexpr size_t kHeaderBytes = 3;
constexpr size_t kMaxPayload = 8192;
constexpr size_t kMaxFrame = kHeaderBytes + kMaxPayload;
constexpr size_t kMaxText = 255;

constexpr int kScreenRows = 25, kScreenColumns = 80;
constexpr size_t kRowBytes = size_t{2} * kScreenColumns;  // 160
constexpr size_t kScreenBytes = kScreenRows * kRowBytes;  // 4000
constexpr size_t kCursorBytes = 3;
constexpr size_t kRowEntryBytes = 1 + kRowBytes;  // 161
// Even every row at once fits one kRows frame, so a change is never split across frames: the
// watcher never draws half of one.
static_assert(kCursorBytes + kScreenRows * kRowEntryBytes <= kMaxPayload);

struct Cursor {
  uint8_t row = 0, column = 0;
  bool visible = true;
  bool operator==(const Cursor&) const = default;
};

// A whole screen: page 0's 25 rows of 80 character and attribute pairs, and the cursor.
struct ScreenImage {
  Cursor cursor;
  std::array<uint8_t, kScreenBytes> cells{};
  bool operator==(const ScreenImage&) const = default;
};

struct Hello {
  uint8_t version = kVersion;
  uint16_t node = 0;
  std::string name, minutes_left, call_began;  // empty in a Hello of another version
  bool operator==(const Hello&) const = default;
};

struct Frame {
  uint8_t type = 0;
  std::string payload;
  bool operator==(const Frame&) const = default;
};

// "kKey" and the like for the types above, "unknown" for any other: for log lines.
const char* FrameName(uint8_t type);

// Encoders: each appends one whole frame to out.

// Any frame; false, with nothing appended, when the payload is over kMaxPayload.
bool PutFrame(std::string& out, uint8_t type, std::string_view payload);
// Texts longer than kMaxText are cut to their first kMaxText bytes (here and in PutBye, PutRefused).
void PutHello(std::string& out, const Hello& hello);
void PutScreen(std::string& out, const ScreenImage& screen);
// kRows with the cursor and the rows of screen (4000 bytes) whose bits are set, in row order.
void PutRows(std::string& out, Cursor cursor, const uint8_t* screen, std::bitset<kScreenRows> rows);
// The kRows frame that turns before into after (4000 bytes each): the rows that differ, and the
// cursor always, so a cursor that moved on a screen that did not still reaches the watcher.
void PutChanges(std::string& out, const uint8_t* before, const uint8_t* after, Cursor cursor);
void PutBell(std::string& out);
void PutShell(std::string& out);
void PutBye(std::string& out, std::string_view text);
void PutRefused(std::string& out, std::string_view why);
// version is another only to try a door's refusal.
void PutAttach(std::string& out, uint8_t version = kVersion);
void PutList(std::string& out, uint8_t version = kVersion);
// false, with nothing appended, for what no Keyboard gives: "", a lone 0, a two-byte key not
// starting with 0, three bytes or more.
bool PutKey(std::string& out, std::string_view key);
void PutShellDone(std::string& out);

// Parsers of a frame's payload: false when it has the wrong shape for its type, and then the
// outputs are left as they were. kBell, kShell and kShellDone need none (FrameReader has made
// sure they are empty).

// A Hello of another version gives only its version and node (the texts left empty): the rest
// is that version's own.
bool ParseHello(const std::string& payload, Hello& hello);
bool ParseScreen(const std::string& payload, ScreenImage& screen);
// Puts the rows into screen (4000 bytes) and sets cursor; entries go in the order they came.
bool ParseRows(const std::string& payload, uint8_t* screen, Cursor& cursor);
// kBye's or kRefused's text.
bool ParseText(const std::string& payload, std::string& text);
// kAttach's or kList's version: any version is well-formed (the door refuses one not kVersion),
// but version kVersion has no bytes after it.
bool ParseVersion(const std::string& payload, uint8_t& version);
// kKey's key, as Keyboard::ReadKey gives it.
bool ParseKey(const std::string& payload, std::string& key);

// Whole frames out of a stream's bytes as they arrive, split anywhere. It holds at most one
// partial frame, skips unknown types without keeping their payloads, and finds a declared length
// wrong for its type at the header, so a peer's junk never makes it hold more than kMaxFrame
// bytes; only whole known frames fed and not yet taken by Next add to that.
class FrameReader {
 public:
  // Reads bytes into frames; after a fault, bytes are dropped.
  void Feed(const uint8_t* bytes, size_t n);
  // The next whole frame of a known type in the order it came: its length fits its type, the
  // rest is the parsers' to check. False when none is waiting. Frames before a fault still come,
  // none after it.
  bool Next(Frame& out);
  // The stream is malformed from some point on: the connection is to be closed. Error says how.
  bool Failed() const { return failed_; }
  const std::string& Error() const { return error_; }
  // Bytes held now (headers and payloads of frames waiting for Next, the partial frame).
  size_t Held() const { return held_; }

 private:
  // The header is complete: checks it and sets up the frame to read or skip.
  void BeginFrame();
  // The payload is complete: the frame waits for Next, or is gone when skipped.
  void EndFrame();
  // The header just read is malformed: it is dropped, and every byte after it.
  void Fail(std::string error);

  uint8_t header_[kHeaderBytes] = {};
  size_t header_have_ = 0;
  // The frame being read, once its header is complete: body_left_ payload bytes still to come,
  // dropped as they arrive when skipping_.
  Frame partial_;
  size_t body_left_ = 0;
  bool in_body_ = false, skipping_ = false;
  std::deque<Frame> ready_;
  size_t held_ = 0;
  bool failed_ = false;
  std::string error_;
};

}  // namespace monitor
