// The monitor's protocol: the frames' bytes, each frame back through FrameReader and its parser,
// splits, skipped and malformed frames, the memory bound, and PutChanges over random screens.
#include "monitor/monitor_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "host/keyboard.h"

namespace {

using namespace monitor;

// Takes ints so that lengths, characters and zero bytes mix in one list without casts. Zeros are
// kept, where a string built from a plain literal would end at the first one.
std::string B(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// The pointer is into the string itself, so the string has to outlive its use and stay unchanged.
const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// A frame header written out by hand: type, then the length low byte first.
std::string Header(uint8_t type, size_t length) {
  // A length of 300 is 012Ch and gives 2Ch, 01h. Two bytes hold no more than FFFFh, the largest
  // length the tests declare.
  return B({type, static_cast<int>(length & 0xFF), static_cast<int>(length >> 8)});
}

// Stops when Next has no complete frame to give. The beginning of an unfinished frame stays in the
// reader, so a later Feed can complete it and Drain can be called again.
std::vector<Frame> Drain(FrameReader& reader) {
  std::vector<Frame> frames;
  Frame frame;
  while (reader.Next(frame)) frames.push_back(frame);
  return frames;
}

// For well-formed streams only: a reader failure is reported here, but the frames before it are
// still returned, so the caller's own comparison runs as well.
std::vector<Frame> ReadAll(const std::string& bytes) {
  FrameReader reader;
  reader.Feed(U(bytes), bytes.size());
  EXPECT_FALSE(reader.Failed()) << reader.Error();
  return Drain(reader);
}

// Turns an encoder, which appends to a string, into an expression that a table can hold. Encoders
// without further arguments, such as PutBell, can be passed directly.
std::string Built(const std::function<void(std::string&)>& put) {
  std::string out;
  put(out);
  return out;
}

// The generator is passed by reference so that successive calls continue one sequence. With the
// fixed seeds of the tests, a failing case comes back on the next run.
std::string RandomBytes(std::mt19937& random, size_t n) {
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

ScreenImage RandomScreen(std::mt19937& random) {
  ScreenImage screen;
  for (uint8_t& cell : screen.cells) cell = static_cast<uint8_t>(random() & 0xFF);
  // Keeps the cursor on the screen, rows 0-24 and columns 0-79. Braces evaluate their members from
  // left to right, so the order of the three draws is fixed.
  screen.cursor = {static_cast<uint8_t>(random() % 25), static_cast<uint8_t>(random() % 80),
                   random() % 2 == 0};
  return screen;
}

// 160 bytes of one character in one attribute.
std::string Row(char ch, uint8_t attr) {
  // 80 columns of two bytes, the character before its attribute.
  std::string row;
  for (int column = 0; column < kScreenColumns; ++column) {
    row += ch;
    row += static_cast<char>(attr);
  }
  return row;
}

// Rows lie one after another, so row 24 starts at byte 24 * 160 = 3840.
std::string RowOf(const ScreenImage& screen, int row) {
  return std::string(reinterpret_cast<const char*>(screen.cells.data()) + row * kRowBytes, kRowBytes);
}

ScreenImage PatternScreen() {
  ScreenImage screen;
  // Adding the row number makes all 25 rows different. With i * 7 alone a row would start 96
  // higher than the last, modulo 256, and row 8 would repeat row 0; with it, row 0 starts with 0
  // and row 8 with 8. A row sent from the wrong place therefore shows.
  for (size_t i = 0; i < kScreenBytes; ++i) screen.cells[i] = static_cast<uint8_t>(i * 7 + i / 160);
  screen.cursor = {24, 79, false};
  return screen;
}

// The expected bytes are written by hand and not taken from a parser, so an encoder and a parser
// that are wrong in the same way cannot agree their way past this test.
TEST(MonitorProtocol, FramesHaveTheirDocumentedBytes) {
  const ScreenImage screen = PatternScreen();
  const std::string cells(reinterpret_cast<const char*>(screen.cells.data()), kScreenBytes);
  const std::string long_payload(300, 'p');
  const struct {
    const char* name;
    std::function<void(std::string&)> put;
    std::string bytes;
  } cases[] = {
      {"hello",
       [](std::string& o) {
         // The payload is 20 bytes: one for the version, two for the node, then each text behind a
         // length byte, 8 + 3 + 6. Node 0102h goes out low byte first, as 02h 01h.
         PutHello(o, {kVersion, 0x0102, "Ann Lee", "42", "09:05"});
       },
       B({0x01, 20, 0, 1, 0x02, 0x01}) + "\x07"
                                         "Ann Lee"
                                         "\x02"
                                         "42"
                                         "\x05"
                                         "09:05"},
      {"hello, empty texts",
       [](std::string& o) {
         // An empty text still costs its length byte, so the payload is 3 + 3 = 6 bytes.
         PutHello(o, {kVersion, 7, "", "", ""});
       },
       B({0x01, 6, 0, 1, 7, 0, 0, 0, 0})},
      {"screen: 4003 bytes, cursor first", [&](std::string& o) { PutScreen(o, screen); },
       B({0x02, 0xA3, 0x0F, 24, 79, 0}) + cells},
      {"rows 2 and 24 in row order",
       [&](std::string& o) {
         // Bit n of the mask selects row n, and rows go out in ascending order whichever way the
         // mask was put together. Two rows make 3 + 2 * 161 = 325 bytes, 0145h, sent as 45h 01h.
         PutRows(o, {3, 4, true}, screen.cells.data(), (1u << 24) | (1u << 2));
       },
       B({0x03, 0x45, 0x01, 3, 4, 1, 2}) + RowOf(screen, 2) + B({24}) + RowOf(screen, 24)},
      {"rows: the cursor only",
       [&](std::string& o) {
         // An empty mask still makes a frame, since the cursor can move while no cell changes.
         PutRows(o, {0, 0, false}, screen.cells.data(), 0);
       },
       B({0x03, 3, 0, 0, 0, 0})},
      {"bell", [](std::string& o) { PutBell(o); }, B({0x04, 0, 0})},
      {"shell", [](std::string& o) { PutShell(o); }, B({0x05, 0, 0})},
      {"bye", [](std::string& o) { PutBye(o, "Bye"); }, B({0x06, 4, 0, 3}) + "Bye"},
      {"refused", [](std::string& o) { PutRefused(o, "v2?"); }, B({0x07, 4, 0, 3}) + "v2?"},
      {"attach", [](std::string& o) { PutAttach(o); }, B({0x81, 1, 0, 1})},
      {"attach of another version", [](std::string& o) { PutAttach(o, 9); }, B({0x81, 1, 0, 9})},
      {"list", [](std::string& o) { PutList(o); }, B({0x82, 1, 0, 1})},
      {"key", [](std::string& o) { PutKey(o, "a"); }, B({0x83, 1, 0, 'a'})},
      {"extended key F5", [](std::string& o) { PutKey(o, pc_key::Extended(pc_key::kF5)); },
       B({0x83, 2, 0, 0, 63})},
      {"shell done", [](std::string& o) { PutShellDone(o); }, B({0x84, 0, 0})},
      {"any frame, length over 255", [&](std::string& o) { PutFrame(o, 0x40, long_payload); },
       B({0x40, 0x2C, 0x01}) + long_payload},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "before";  // every encoder appends
    c.put(out);
    EXPECT_EQ(out, "before" + c.bytes);
  }
}

TEST(MonitorProtocol, EveryFrameComesBackThroughTheReaderAndItsParser) {
  std::mt19937 random(7);
  const ScreenImage screen = RandomScreen(random);
  // Values at their limits: the largest node that fits two bytes, and a name as long as one length
  // byte can say.
  const Hello hello{kVersion, 0xFFFF, std::string(255, 'n'), "1440", "23:59"};
  // Spaces in attribute 7 on all rows, so that a row ParseRows left alone can be told from one it
  // wrote.
  ScreenImage blank;
  for (int row = 0; row < kScreenRows; ++row)
    std::memcpy(&blank.cells[row * kRowBytes], Row(' ', 7).data(), kRowBytes);

  const struct {
    const char* name;
    std::string frame;
    uint8_t type;
    std::function<void(const std::string&)> check;
  } cases[] = {
      {"hello", Built([&](std::string& o) { PutHello(o, hello); }), kHello,
       [&](const std::string& p) {
         Hello got;
         ASSERT_TRUE(ParseHello(p, got));
         EXPECT_EQ(got, hello);
       }},
      {"hello, empty texts", Built([](std::string& o) {
         PutHello(o, {kVersion, 3, "", "", ""});
       }),
       kHello,
       [](const std::string& p) {
         // Starts with texts that are not empty: the parser has to overwrite them with the empty
         // ones, not merely leave them alone.
         Hello got{0, 0, "x", "y", "z"};
         ASSERT_TRUE(ParseHello(p, got));
         EXPECT_EQ(got, (Hello{kVersion, 3, "", "", ""}));
       }},
      {"screen", Built([&](std::string& o) { PutScreen(o, screen); }), kScreen,
       [&](const std::string& p) {
         ScreenImage got;
         ASSERT_TRUE(ParseScreen(p, got));
         EXPECT_EQ(got, screen);
       }},
      {"rows 0, 13 and 24 over a blank screen", Built([&](std::string& o) {
         PutRows(o, {12, 40, false}, screen.cells.data(), (1u << 0) | (1u << 13) | (1u << 24));
       }),
       kRows,
       [&](const std::string& p) {
         ScreenImage got = blank;
         ASSERT_TRUE(ParseRows(p, got.cells.data(), got.cursor));
         EXPECT_EQ(got.cursor, (Cursor{12, 40, false}));
         for (int row = 0; row < kScreenRows; ++row) {
           SCOPED_TRACE(row);
           // The three rows in the mask come from the random screen; the other 22 must still be
           // blank.
           EXPECT_EQ(RowOf(got, row), row == 0 || row == 13 || row == 24 ? RowOf(screen, row) : Row(' ', 7));
         }
       }},
      {"rows: the cursor only", Built([&](std::string& o) {
         // Row 25 is one below the last row. It has to come back as it is, because neither the
         // encoder nor the parser clamps the cursor to the screen.
         PutRows(o, {25, 0, true}, screen.cells.data(), 0);
       }),
       kRows,
       [&](const std::string& p) {
         ScreenImage got = blank;
         ASSERT_TRUE(ParseRows(p, got.cells.data(), got.cursor));
         EXPECT_EQ(got.cursor, (Cursor{25, 0, true}));
         EXPECT_EQ(got.cells, blank.cells);
       }},
      {"bye", Built([](std::string& o) { PutBye(o, "The door is closing."); }), kBye,
       [](const std::string& p) {
         std::string text;
         ASSERT_TRUE(ParseText(p, text));
         EXPECT_EQ(text, "The door is closing.");
       }},
      {"refused, empty text", Built([](std::string& o) { PutRefused(o, ""); }), kRefused,
       [](const std::string& p) {
         // An empty text is a valid result and must replace the old one, unlike a failed parse,
         // which leaves it.
         std::string text = "old";
         ASSERT_TRUE(ParseText(p, text));
         EXPECT_EQ(text, "");
       }},
      {"attach", Built([](std::string& o) { PutAttach(o); }), kAttach,
       [](const std::string& p) {
         uint8_t version = 0;
         ASSERT_TRUE(ParseVersion(p, version));
         EXPECT_EQ(version, kVersion);
       }},
      {"list", Built([](std::string& o) { PutList(o); }), kList,
       [](const std::string& p) {
         uint8_t version = 0;
         ASSERT_TRUE(ParseVersion(p, version));
         EXPECT_EQ(version, kVersion);
       }},
      {"key 255", Built([](std::string& o) { PutKey(o, "\xFF"); }), kKey,
       [](const std::string& p) {
         std::string key;
         ASSERT_TRUE(ParseKey(p, key));
         EXPECT_EQ(key, "\xFF");
       }},
      {"key Alt-X", Built([](std::string& o) { PutKey(o, pc_key::Extended(pc_key::kAltX)); }), kKey,
       [](const std::string& p) {
         std::string key;
         ASSERT_TRUE(ParseKey(p, key));
         EXPECT_EQ(key, pc_key::Extended(pc_key::kAltX));
       }},
      {"bell", Built(PutBell), kBell, [](const std::string& p) { EXPECT_EQ(p, ""); }},
      {"shell", Built(PutShell), kShell, [](const std::string& p) { EXPECT_EQ(p, ""); }},
      {"shell done", Built(PutShellDone), kShellDone, [](const std::string& p) { EXPECT_EQ(p, ""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Frame> frames = ReadAll(c.frame);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, c.type);
    // Together with the single frame expected above, this shows that header and payload account
    // for all bytes the encoder wrote.
    EXPECT_EQ(frames[0].payload.size() + kHeaderBytes, c.frame.size());
    c.check(frames[0].payload);
  }
}

// Two limits with different outcomes: a text too long for its one length byte is shortened and
// still sent, while a payload over the maximum is refused as a whole.
TEST(MonitorProtocol, TextsAreCutAt255BytesAndPayloadsAt8192) {
  const std::string long_text(300, 't');
  Hello hello;
  ASSERT_TRUE(ParseHello(ReadAll(Built([&](std::string& o) {
                           PutHello(o, {kVersion, 1, long_text, long_text, long_text});
                         }))
                             .at(0)
                             .payload,
                         hello));
  EXPECT_EQ(hello.name, std::string(255, 't'));
  EXPECT_EQ(hello.call_began, std::string(255, 't'));
  std::string text;
  ASSERT_TRUE(ParseText(ReadAll(Built([&](std::string& o) { PutBye(o, long_text); })).at(0).payload, text));
  EXPECT_EQ(text, std::string(255, 't'));

  // The text already there shows that a refused frame leaves the output alone, without even a
  // header.
  std::string out = "kept";
  EXPECT_FALSE(PutFrame(out, 0x40, std::string(kMaxPayload + 1, 'x')));
  EXPECT_EQ(out, "kept");
  EXPECT_TRUE(PutFrame(out, 0x40, std::string(kMaxPayload, 'x')));
  // 4 is the length of "kept". The rest is the largest frame, 3 header bytes and 8192 of payload.
  EXPECT_EQ(out.size(), 4 + kMaxFrame);
}

// A key is either one byte other than 0, or a 0 followed by one more byte for an extended key. A 0
// alone is therefore only half a key.
TEST(MonitorProtocol, PutKeyTakesOnlyWhatAKeyboardGives) {
  const struct {
    const char* name;
    std::string key;
    bool taken;
  } cases[] = {
      {"a letter", "a", true},
      {"Enter", "\r", true},
      {"byte 255", "\xFF", true},
      {"F10", pc_key::Extended(pc_key::kF10), true},
      {"nothing", "", false},
      {"a lone 0", std::string(1, '\0'), false},
      {"two bytes not starting with 0", "ab", false},
      {"three bytes", B({0, 59, 0}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "kept";
    EXPECT_EQ(PutKey(out, c.key), c.taken);
    if (!c.taken) {
      // A refused key must leave nothing behind: part of a frame in the output would shift the
      // start of the frames queued after it.
      EXPECT_EQ(out, "kept");
      continue;
    }
    EXPECT_EQ(out, "kept" + Header(kKey, c.key.size()) + c.key);
  }
}

// A parser has to check the whole payload before it writes its first output. The screens depend on
// this, since ParseRows works directly on the image that is being kept up to date.
TEST(MonitorProtocol, ParsersRefuseAWrongShapeAndLeaveTheirOutputs) {
  enum class Parser { kHello, kScreen, kRows, kText, kVersion, kKey };
  // One complete row entry, the row number and 160 bytes of cells, 161 in all. The cases cut its
  // first byte off or add one to get a wrong length.
  const std::string rows_entry = B({5}) + Row('r', 0x1E);
  const std::string screen_body(kScreenBytes, 's');
  const struct {
    const char* name;
    Parser parser;
    std::string payload;
  } cases[] = {
      {"hello: empty", Parser::kHello, ""},
      {"hello: version and half a node", Parser::kHello, B({1, 2})},
      {"hello: no texts", Parser::kHello, B({1, 2, 0})},
      {"hello: a name longer than what follows", Parser::kHello, B({1, 2, 0, 5}) + "Ann" + B({0, 0})},
      {"hello: the third text missing", Parser::kHello, B({1, 2, 0, 1}) + "A" + B({1}) + "9"},
      {"hello: a byte after the texts", Parser::kHello, B({1, 2, 0, 0, 0, 0, 0})},
      {"screen: a byte short", Parser::kScreen, B({0, 0, 1}) + screen_body.substr(1)},
      {"screen: a byte over", Parser::kScreen, B({0, 0, 1}) + screen_body + "s"},
      {"screen: visible 2", Parser::kScreen, B({0, 0, 2}) + screen_body},
      {"rows: no whole cursor", Parser::kRows, B({0, 0})},
      {"rows: visible 255", Parser::kRows, B({0, 0, 255})},
      {"rows: an entry a byte short", Parser::kRows, B({0, 0, 1}) + rows_entry.substr(1)},
      {"rows: an entry and a byte", Parser::kRows, B({0, 0, 1}) + rows_entry + "x"},
      {"rows: row 25", Parser::kRows, B({0, 0, 1, 25}) + Row('r', 0x1E)},
      // A good entry first: nothing of it may reach the screen either.
      {"rows: a good entry, then row 200", Parser::kRows,
       B({0, 0, 1}) + rows_entry + B({200}) + Row('r', 0x1E)},
      {"text: empty", Parser::kText, ""},
      {"text: says 3, has 2", Parser::kText, B({3}) + "ab"},
      {"text: says 1, has 2", Parser::kText, B({1}) + "ab"},
      {"version: empty", Parser::kVersion, ""},
      {"version 1 with a byte after it", Parser::kVersion, B({1, 0})},
      {"key: empty", Parser::kKey, ""},
      {"key: a lone 0", Parser::kKey, B({0})},
      {"key: two bytes not starting with 0", Parser::kKey, "ab"},
      {"key: three bytes", Parser::kKey, B({0, 59, 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All outputs get known values and are all compared afterwards, whichever parser ran. The
    // pattern screen's cursor is {24, 79, hidden} and the bad payloads start with others, so a
    // cursor written too early shows as well.
    const Hello hello_before{9, 9, "n", "m", "t"};
    Hello hello = hello_before;
    ScreenImage screen = PatternScreen();
    const ScreenImage screen_before = screen;
    std::string text = "kept";
    uint8_t version = 77;
    // Starts as true so that a case for which no parser ran would fail below and not pass
    // unnoticed.
    bool parsed = true;
    switch (c.parser) {
      case Parser::kHello: parsed = ParseHello(c.payload, hello); break;
      case Parser::kScreen: parsed = ParseScreen(c.payload, screen); break;
      // The cells and the cursor are written in place. In the case with a good row 5 before row
      // 200, the good row must not get through either.
      case Parser::kRows: parsed = ParseRows(c.payload, screen.cells.data(), screen.cursor); break;
      case Parser::kText: parsed = ParseText(c.payload, text); break;
      case Parser::kVersion: parsed = ParseVersion(c.payload, version); break;
      // Shares the output of ParseText; only one of the two runs in a case.
      case Parser::kKey: parsed = ParseKey(c.payload, text); break;
    }
    EXPECT_FALSE(parsed);
    EXPECT_EQ(hello, hello_before);
    EXPECT_EQ(screen, screen_before);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(version, 77);
  }
}

// The door refuses another version: its attach must come through whole and its version read,
// and --list must show a newer door's node from a Hello laid out in ways this version cannot know.
TEST(MonitorProtocol, AnotherVersionIsReadAsFarAsItsVersion) {
  const struct {
    const char* name;
    std::string frame;
    uint8_t version;
  } attaches[] = {
      {"attach version 2", Built([](std::string& o) { PutAttach(o, 2); }), 2},
      {"attach version 0", Built([](std::string& o) { PutAttach(o, 0); }), 0},
      {"attach version 2 with more after it",
       Built([](std::string& o) { PutFrame(o, kAttach, B({2}) + "flags"); }), 2},
      {"list version 255", Built([](std::string& o) { PutList(o, 255); }), 255},
  };
  for (const auto& c : attaches) {
    SCOPED_TRACE(c.name);
    const std::vector<Frame> frames = ReadAll(c.frame);
    ASSERT_EQ(frames.size(), 1u);
    // Starts as this version, which none of the cases carries, so a parser that returned true
    // without writing would be caught.
    uint8_t version = kVersion;
    ASSERT_TRUE(ParseVersion(frames[0].payload, version));
    EXPECT_EQ(version, c.version);
    EXPECT_NE(version, kVersion);
  }

  // The part all versions share is the version byte and the node, low byte first: 34h 12h is node
  // 1234h. In the second case a text claims 200 bytes and 5 follow, which would be refused in a
  // Hello of this version.
  const struct {
    const char* name;
    std::string payload;
  } hellos[] = {
      {"version and node only", B({2, 0x34, 0x12})},
      {"texts this version would call malformed", B({2, 0x34, 0x12, 200}) + "short"},
  };
  for (const auto& c : hellos) {
    SCOPED_TRACE(c.name);
    // Goes through PutFrame because these payloads do not have the layout PutHello writes.
    const std::vector<Frame> frames = ReadAll(Built([&](std::string& o) { PutFrame(o, kHello, c.payload); }));
    ASSERT_EQ(frames.size(), 1u);
    // The old texts must come back empty, so that nothing of an earlier node is shown beside the
    // new number.
    Hello hello{kVersion, 0, "x", "y", "z"};
    ASSERT_TRUE(ParseHello(frames[0].payload, hello));
    EXPECT_EQ(hello, (Hello{2, 0x1234, "", "", ""}));
  }
}

// The reader may get its bytes cut anywhere, as a socket delivers them, and the frames must not
// depend on it. The same stream is fed whole, in two parts at each position, byte by byte and in
// random pieces.
TEST(MonitorFrameReader, SplitsAnywhereGiveTheSameFrames) {
  std::mt19937 random(11);
  const ScreenImage screen = RandomScreen(random);
  // The frames a door and a watcher might send, with unknown ones between that must vanish.
  const std::vector<std::pair<std::string, bool>> pieces = {
      {Built([](std::string& o) {
         PutHello(o, {kVersion, 2, "Robin", "59", "10:15"});
       }),
       true},
      {Built([&](std::string& o) { PutScreen(o, screen); }), true},
      {Built([&](std::string& o) {
         // The mask selects rows 0-3, 8-11 and 20, nine entries, so the frame is long enough for
         // many cuts to fall inside a row.
         PutRows(o, {1, 2, true}, screen.cells.data(), 0x0100F0F);
       }),
       true},
      {Built(PutBell), true},
      {Header(0x40, 10) + "0123456789", false},
      {Built([](std::string& o) { PutKey(o, "x"); }), true},
      {Header(0x7F, 0), false},
      {Built([](std::string& o) { PutKey(o, pc_key::Extended(pc_key::kF8)); }), true},
      {Built([&](std::string& o) {
         PutRows(o, {0, 0, false}, screen.cells.data(), 0);
       }),
       true},
      {Built(PutShell), true},
      {Built(PutShellDone), true},
      {Header(0xEE, 300) + std::string(300, '\xEE'), false},
      {Built([](std::string& o) { PutBye(o, "Goodbye"); }), true},
  };
  std::string stream;
  std::vector<Frame> expected;
  for (const auto& [bytes, known] : pieces) {
    stream += bytes;
    // The expected frame is cut from the bytes directly, type first and payload after the header,
    // without using the reader under test. Unknown pieces go into the stream but not into this
    // list.
    if (known) expected.push_back({static_cast<uint8_t>(bytes[0]), bytes.substr(kHeaderBytes)});
  }

  // Several frames in one Feed.
  ASSERT_EQ(ReadAll(stream), expected);

  // Includes 0 and the full size, where one of the two feeds is empty.
  for (size_t split = 0; split <= stream.size(); ++split) {
    FrameReader reader;
    reader.Feed(U(stream), split);
    // Draining between the two feeds takes out the frames already complete; the one that was cut
    // has to survive in the reader until the second feed.
    std::vector<Frame> got = Drain(reader);
    reader.Feed(U(stream) + split, stream.size() - split);
    for (Frame& frame : Drain(reader)) got.push_back(frame);
    ASSERT_EQ(got, expected) << "split at " << split;
    ASSERT_FALSE(reader.Failed());
    // The stream ends on a frame boundary, so anything still held would be left over from a
    // delivered or skipped frame.
    ASSERT_EQ(reader.Held(), 0u);
  }

  // Here each header arrives in three separate feeds, so the reader must remember a type without
  // its length and a length of which it has only the low byte.
  FrameReader byte_by_byte;
  std::vector<Frame> got;
  for (size_t i = 0; i < stream.size(); ++i) {
    byte_by_byte.Feed(U(stream) + i, 1);
    for (Frame& frame : Drain(byte_by_byte)) got.push_back(frame);
  }
  EXPECT_EQ(got, expected);

  // Random pieces fed one after another, taken only at the end.
  for (int round = 0; round < 50; ++round) {
    // Nothing is taken until the end, so finished frames have to queue up in order while later
    // ones are still arriving.
    FrameReader reader;
    for (size_t at = 0; at < stream.size();) {
      // The 1 + keeps each piece from being empty, without which the loop could stand still; the
      // minimum keeps the last piece inside the stream.
      const size_t n = std::min<size_t>(stream.size() - at, 1 + random() % 700);
      reader.Feed(U(stream) + at, n);
      at += n;
    }
    ASSERT_EQ(Drain(reader), expected) << "round " << round;
  }
}

TEST(MonitorFrameReader, UnknownTypesAreSkippedUnheld) {
  const std::string key = Built([](std::string& o) { PutKey(o, "k"); });
  const struct {
    uint8_t type;
    size_t length;
  } cases[] = {{0x00, 0}, {0x08, 1}, {0x7F, kMaxPayload}, {0x80, 17}, {0x85, 5}, {0xFF, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int{c.type} << ", " << c.length << " bytes");
    const std::string unknown = Header(c.type, c.length) + std::string(c.length, 'u');
    FrameReader reader;
    // The whole header and half the payload: for 17 bytes the cut is at 3 + 8 = 11. For length 0
    // it is the whole frame, and the second feed is empty.
    const size_t half = kHeaderBytes + c.length / 2;
    reader.Feed(U(unknown), half);
    EXPECT_EQ(reader.Held(), 0u);  // neither header nor payload of a skipped frame stays
    reader.Feed(U(unknown) + half, unknown.size() - half);
    // The key behind the skipped frame proves that its end was found exactly. With one byte too
    // many or too few skipped, the reader would take the wrong bytes for a header.
    reader.Feed(U(key), key.size());
    EXPECT_FALSE(reader.Failed()) << reader.Error();
    EXPECT_EQ(Drain(reader), (std::vector<Frame>{{kKey, "k"}}));
  }
}

// Counterpart of the malformed lengths in the next test. 50 row entries take 3 + 50 * 161 = 8053
// bytes; a 51st would make 8214, over the limit of 8192.
TEST(MonitorFrameReader, LengthsAtTheirTypesLimitsAreTaken) {
  const struct {
    const char* name;
    uint8_t type;
    size_t length;
  } cases[] = {
      {"rows: 50 entries, the most that fit", kRows, kCursorBytes + 50 * kRowEntryBytes},
      {"hello: version and node only", kHello, 3},
      {"hello: the largest payload", kHello, kMaxPayload},
      {"bye: a 255-byte text", kBye, 256},
      {"refused: an empty text", kRefused, 1},
      {"attach: the largest payload", kAttach, kMaxPayload},
      {"key: two bytes", kKey, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The content does not matter here, since the reader goes by type and length. As a kBye
    // payload these 256 bytes would announce a text of one byte, which ParseText refuses, yet the
    // frame is delivered.
    const std::string payload(c.length, '\x01');
    const std::vector<Frame> frames = ReadAll(Header(c.type, c.length) + payload);
    EXPECT_EQ(frames, (std::vector<Frame>{{c.type, payload}}));
  }
}

// A failure ends the stream for good but does not take back what was complete before it. The
// lengths are those just outside what each type allows, such as a kRows frame of 163 bytes where
// one entry needs 164.
TEST(MonitorFrameReader, AMalformedFrameIsFoundAtItsHeaderAndEndsTheStream) {
  const std::string key = Built([](std::string& o) { PutKey(o, "1"); });
  const std::string later = Built([](std::string& o) { PutKey(o, "2"); });
  const struct {
    const char* name;
    uint8_t type;
    size_t length;
    // Only a part of the message, looked up with find, so the rest of its wording is free to
    // change.
    const char* error;
  } cases[] = {
      {"unknown type, 8193 bytes", 0x40, kMaxPayload + 1, "over 8192"},
      {"key, 8193 bytes", kKey, kMaxPayload + 1, "over 8192"},
      {"the largest length", kScreen, 0xFFFF, "declares 65535 bytes"},
      {"key of 0 bytes", kKey, 0, "kKey frame of 0 bytes"},
      {"key of 3 bytes", kKey, 3, "kKey frame of 3 bytes"},
      {"screen a byte short", kScreen, 4002, "kScreen"},
      {"screen a byte over", kScreen, 4004, "kScreen"},
      {"rows: an entry a byte short", kRows, kCursorBytes + kRowBytes, "kRows"},
      {"rows: no whole cursor", kRows, 2, "kRows"},
      {"bell with a payload", kBell, 1, "kBell"},
      {"shell with a payload", kShell, 1, "kShell"},
      {"shell done with a payload", kShellDone, 2, "kShellDone"},
      {"attach without a version", kAttach, 0, "kAttach"},
      {"list without a version", kList, 0, "kList"},
      {"hello shorter than version and node", kHello, 2, "kHello"},
      {"bye without its text's length", kBye, 0, "kBye"},
      {"refused longer than any text", kRefused, 257, "kRefused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameReader reader;
    reader.Feed(U(key), key.size());
    const std::string header = Header(c.type, c.length);
    reader.Feed(U(header), header.size());
    EXPECT_TRUE(reader.Failed());  // no waiting for a payload that is wrong already
    EXPECT_NE(reader.Error().find(c.error), std::string::npos) << reader.Error();
    // The payload the header declared, then a frame that is fine by itself. Both must be ignored:
    // after a bad length there is no telling where the next frame starts.
    const std::string rest = std::string(c.length, '\0') + later;
    reader.Feed(U(rest), rest.size());
    // Held counts complete frames that have not been taken, header included, so the key accounts
    // for 4 bytes.
    EXPECT_EQ(reader.Held(), key.size());  // only the key before the fault
    EXPECT_EQ(Drain(reader), (std::vector<Frame>{{kKey, "1"}}));
    EXPECT_EQ(reader.Held(), 0u);
    // Emptying the reader does not clear the failure, so a good frame fed now is dropped too.
    reader.Feed(U(later), later.size());
    EXPECT_TRUE(Drain(reader).empty());
  }
}

// The bound is on what the reader keeps, not on what it is fed: skipped payloads are not stored,
// and known frames leave when they are taken.
TEST(MonitorFrameReader, AMegabyteOfJunkNeverMakesItHoldMoreThanOneFrame) {
  constexpr size_t kMegabyte = 1 << 20;
  std::mt19937 random(3);

  {
    SCOPED_TRACE("unknown frames of every length, in one Feed and in pieces");
    std::string junk;
    while (junk.size() < kMegabyte) {
      const auto type = static_cast<uint8_t>(0x08 + random() % 0x78);  // 08h-7Fh: none known
      // Up to and including the largest payload, so that no frame here is malformed and the reader
      // has to skip its way through all of them.
      const size_t length = random() % (kMaxPayload + 1);
      junk += Header(type, length) + RandomBytes(random, length);
    }
    // Cuts the last frame wherever the megabyte ends, so the stream may stop inside a header. That
    // is why up to a header's length may be held below, and not exactly 0.
    junk.resize(kMegabyte);
    FrameReader whole;
    whole.Feed(U(junk), junk.size());
    EXPECT_LE(whole.Held(), kHeaderBytes);
    EXPECT_FALSE(whole.Failed()) << whole.Error();
    EXPECT_TRUE(Drain(whole).empty());

    FrameReader pieces;
    for (size_t at = 0; at < junk.size();) {
      const size_t n = std::min<size_t>(junk.size() - at, 1 + random() % 5000);
      pieces.Feed(U(junk) + at, n);
      at += n;
      // Checked after each piece, because a payload stored for a while and then dropped would not
      // show at the end.
      ASSERT_LE(pieces.Held(), kHeaderBytes);
    }
    EXPECT_FALSE(pieces.Failed());
  }

  {
    SCOPED_TRACE("random bytes, taken after each Feed");
    const std::string junk = RandomBytes(random, kMegabyte);
    FrameReader reader;
    for (size_t at = 0; at < junk.size();) {
      const size_t n = std::min<size_t>(junk.size() - at, 1 + random() % 4096);
      reader.Feed(U(junk) + at, n);
      at += n;
      // The frames are thrown away. Taking them is what leaves only the unfinished one to be
      // measured; finished frames would otherwise add up in the reader.
      Drain(reader);
      ASSERT_LE(reader.Held(), kMaxFrame);
    }
    EXPECT_TRUE(reader.Failed());  // random lengths soon break a known type's rule
  }

  {
    SCOPED_TRACE("the largest known frames, taken after each Feed");
    std::string frame;
    // The largest kRows frame, 8053 bytes of payload and 3 of header. The reader does not look
    // into the rows, so zeros will do.
    PutFrame(frame, kRows, std::string(kCursorBytes + 50 * kRowEntryBytes, '\0'));
    std::string stream;
    while (stream.size() < kMegabyte) stream += frame;
    FrameReader reader;
    size_t fed = 0, frames = 0;
    while (fed < stream.size()) {
      const size_t n = std::min<size_t>(stream.size() - fed, 1 + random() % 3000);
      reader.Feed(U(stream) + fed, n);
      fed += n;
      frames += Drain(reader).size();
      // What stays is exactly the part of the frame not yet complete.
      ASSERT_EQ(reader.Held(), fed % frame.size());
      ASSERT_LT(reader.Held(), kMaxFrame);
    }
    // The stream was built from whole frames, so the division leaves no remainder and none may be
    // missing.
    EXPECT_EQ(frames, stream.size() / frame.size());
  }
}

// The watcher keeps its image up to date from kRows alone: PutChanges applied to before must give
// after exactly, in one frame holding the rows that differ and no others.
TEST(MonitorChanges, RandomPairsTurnBeforeIntoAfter) {
  std::mt19937 random(5);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    const ScreenImage before = RandomScreen(random);
    // Starts as a copy, so that only the rows picked below can differ.
    ScreenImage after = before;
    // Trials 0 and 1: none and all rows; then a random choice of rows, each changed in one byte
    // (often an attribute alone) or throughout.
    std::vector<int> rows(kScreenRows);
    for (int row = 0; row < kScreenRows; ++row) rows[static_cast<size_t>(row)] = row;
    // After the shuffle the first entries are distinct rows in random order. No row is picked
    // twice, so the number of changed rows is known exactly.
    std::shuffle(rows.begin(), rows.end(), random);
    const size_t changed = trial == 0 ? 0 : trial == 1 ? kScreenRows : random() % (kScreenRows + 1);
    for (size_t k = 0; k < changed; ++k) {
      uint8_t* row = after.cells.data() + rows[k] * kRowBytes;
      if (random() % 2 == 0) {
        // XOR with a value from 1 to 255 changes the byte for certain. A 0 would leave the row as
        // it was and make the count below wrong.
        row[random() % kRowBytes] ^= static_cast<uint8_t>(1 + random() % 255);
      } else {
        // The complement of a byte differs from it in each bit, so the whole row changes.
        for (size_t i = 0; i < kRowBytes; ++i) row[i] = static_cast<uint8_t>(~row[i]);
      }
    }
    // Rows up to 26 and columns up to 81 reach past the screen, since the cursor has to be passed
    // on as it is.
    after.cursor = {static_cast<uint8_t>(random() % 27), static_cast<uint8_t>(random() % 82),
                    random() % 2 == 0};

    std::string out;
    PutChanges(out, before.cells.data(), after.cells.data(), after.cursor);
    const std::vector<Frame> frames = ReadAll(out);
    // One frame even in trial 0, where no row changes, because the cursor travels in the same
    // frame.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, kRows);
    // The size shows that no unchanged row was sent along: two changed rows give 3 + 2 * 161 = 325
    // bytes. Comparing the images alone would not reveal it.
    EXPECT_EQ(frames[0].payload.size(), kCursorBytes + changed * kRowEntryBytes);
    ScreenImage watched = before;
    ASSERT_TRUE(ParseRows(frames[0].payload, watched.cells.data(), watched.cursor));
    // Covers the cursor as well as the cells, so the frame has to carry both.
    EXPECT_EQ(watched, after);
  }
}

TEST(MonitorChanges, AnUnchangedScreenSendsOnlyTheCursor) {
  std::mt19937 random(9);
  const ScreenImage screen = RandomScreen(random);
  // The first two lie in opposite corners of the screen, the others outside it up to the largest
  // value of a byte.
  const Cursor cursors[] = {{0, 0, true}, {24, 79, false}, {25, 0, false}, {255, 255, true}};
  for (const Cursor& cursor : cursors) {
    SCOPED_TRACE(testing::Message() << int{cursor.row} << "," << int{cursor.column} << " visible "
                                    << cursor.visible);
    std::string out;
    // The same image serves as before and after, so not one row differs.
    PutChanges(out, screen.cells.data(), screen.cells.data(), cursor);
    EXPECT_EQ(out, Header(kRows, 3) + B({cursor.row, cursor.column, cursor.visible ? 1 : 0}));
    ScreenImage watched = screen;
    // Differs from each of the cursors in row, column and visibility, so a member that ParseRows
    // failed to write would show.
    watched.cursor = {1, 1, !cursor.visible};
    ASSERT_TRUE(ParseRows(out.substr(kHeaderBytes), watched.cells.data(), watched.cursor));
    EXPECT_EQ(watched.cursor, cursor);
    EXPECT_EQ(watched.cells, screen.cells);
  }
}

}  // namespace
