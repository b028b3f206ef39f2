// The telnet codec: over its own calls, split every way, and over a real socket with the test as
// the client.
#include "link/telnet_codec.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

constexpr int kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250;
constexpr int kGa = 249, kAyt = 246, kNop = 241, kSe = 240;
constexpr int kBinary = 0, kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31, kLinemode = 34;
constexpr int kCompress2 = 86;

std::string B(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}
std::string Neg(int verb, int option) { return B({kIac, verb, option}); }
std::string Sb(int option, const std::string& body) { return B({kIac, kSb, option}) + body + B({kIac, kSe}); }
const std::string kFF = B({255});
const std::string kIacIac = B({kIac, kIac});

const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::string Joined(const std::vector<std::string>& pieces) {
  std::string all;
  for (const std::string& piece : pieces) all += piece;
  return all;
}

// Every input goes in the pieces it was written in, in one call, and one byte a call.
enum class Split { kAsWritten, kOneCall, kByteByByte };
constexpr Split kEverySplit[] = {Split::kAsWritten, Split::kOneCall, Split::kByteByByte};

const char* Name(Split split) {
  switch (split) {
    case Split::kAsWritten: return "as written";
    case Split::kOneCall: return "one call";
    case Split::kByteByByte: return "byte by byte";
  }
  return "";
}

std::vector<std::string> Pieces(const std::vector<std::string>& pieces, Split split) {
  if (split == Split::kAsWritten) return pieces;
  const std::string all = Joined(pieces);
  if (split == Split::kOneCall) return {all};
  std::vector<std::string> bytes;
  for (char c : all) bytes.push_back(std::string(1, c));
  return bytes;
}

struct Received {
  std::string data, reply;
};

Received Receive(TelnetCodec& codec, const std::vector<std::string>& pieces, Split split) {
  Received got;
  for (const std::string& piece : Pieces(pieces, split))
    codec.Receive(U(piece), piece.size(), got.data, got.reply);
  return got;
}

std::string Send(TelnetCodec& codec, const std::vector<std::string>& pieces, Split split) {
  std::string wire;
  for (const std::string& piece : Pieces(pieces, split)) codec.Send(U(piece), piece.size(), wire);
  return wire;
}

TEST(TelnetCodec, DataComesThroughAndNoCommandDoes) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string data, reply;
  } cases[] = {
      {"plain text", {"hello"}, "hello", ""},
      {"IAC IAC is one 255", {"a" + kIacIac + "b" + kIacIac + kIacIac}, "a" + kFF + "b" + kFF + kFF, ""},
      {"IAC IAC cut in two", {"a" + kFF, kFF + "b"}, "a" + kFF + "b", ""},
      {"commands give nothing", {"x" + B({kIac, kNop}) + "y" + B({kIac, kGa, kIac, kAyt}) + "z"}, "xyz", ""},
      {"a command byte no one knows", {"x" + B({kIac, 'A'}) + "y"}, "xy", ""},
      {"SE with no SB", {"x" + B({kIac, kSe}) + "y"}, "xy", ""},
      {"IAC cut before its command", {"ab" + kFF, B({kNop}) + "cd"}, "abcd", ""},
      {"negotiation cut after its verb", {"a" + B({kIac, kDo}), B({kEcho}) + "b"}, "ab", Neg(kWill, kEcho)},
      {"negotiation cut after IAC", {"a" + kFF, B({kDo, kEcho}) + "b"}, "ab", Neg(kWill, kEcho)},
      {"NAWS", {"a" + Sb(kNaws, B({0, 80, 0, 24})) + "b"}, "ab", ""},
      {"NAWS of width 255, doubled", {Sb(kNaws, B({0, kIac, kIac, 0, 24})) + "b"}, "b", ""},
      {"NAWS split four ways",
       {"a" + B({kIac, kSb}), B({kNaws, 0, 80}), B({0, 24, kIac}), B({kSe}) + "b"},
       "ab",
       ""},
      {"TTYPE IS split in its name",
       {B({kIac, kSb, kTtype, 0}) + "AN", "SI" + B({kIac, kSe}) + "b"},
       "b",
       ""},
      {"two subnegotiations back to back",
       {Sb(kNaws, B({0, 80, 0, 25})) + Sb(kTtype, "\0VT100"s) + "!"},
       "!",
       ""},
      // The caller's line end, in NVT mode.
      {"CR NUL is CR", {"a\r\0b"s}, "a\rb", ""},
      {"CR LF is CR", {"a\r\nb"}, "a\rb", ""},
      {"CR then another byte stays both", {"a\rb\r\r\n"}, "a\rb\r\r", ""},
      {"CR at the end of a read, NUL in the next", {"a\r", "\0b"s}, "a\rb", ""},
      {"CR at the end of a read, LF in the next", {"a\r", "\nb"}, "a\rb", ""},
      {"CR at the end of a read, text in the next", {"a\r", "b"}, "a\rb", ""},
      {"LF and NUL alone are data", {"a\nb\0c"s}, "a\nb\0c"s, ""},
      {"a CR before IAC IAC keeps the 255", {"\r" + kIacIac}, "\r" + kFF, ""},
      // Binary input: every byte as sent, until the client takes it back.
      {"binary CR NUL and CR LF", {Neg(kWill, kBinary) + "a\r\0b\r\nc"s}, "a\r\0b\r\nc"s, Neg(kDo, kBinary)},
      {"binary taken back",
       {Neg(kWill, kBinary), "\r\n", Neg(kWont, kBinary) + "\r\n"},
       "\r\n\r",
       Neg(kDo, kBinary) + Neg(kDont, kBinary)},
      {"a CR read before binary still takes its NUL",
       {"\r" + Neg(kWill, kBinary) + "\0x"s},
       "\rx",
       Neg(kDo, kBinary)},
  };
  for (const Case& c : cases) {
    for (Split split : kEverySplit) {
      SCOPED_TRACE(std::string(c.name) + ", " + Name(split));
      TelnetCodec codec;
      const Received got = Receive(codec, c.pieces, split);
      EXPECT_EQ(got.data, c.data);
      EXPECT_EQ(got.reply, c.reply);
      EXPECT_EQ(codec.ErrorCount(), 0u) << codec.LastError();
    }
  }
}

TEST(TelnetCodec, NegotiationAnswers) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string reply;
    bool binary_out, binary_in;
  } cases[] = {
      {"DO ECHO", {Neg(kDo, kEcho)}, Neg(kWill, kEcho), false, false},
      {"DO SGA", {Neg(kDo, kSga)}, Neg(kWill, kSga), false, false},
      {"WILL SGA", {Neg(kWill, kSga)}, Neg(kDo, kSga), false, false},
      {"WILL ECHO: the client must not echo too", {Neg(kWill, kEcho)}, Neg(kDont, kEcho), false, false},
      {"a repeated request is not answered again",
       {Neg(kDo, kEcho), Neg(kDo, kEcho) + Neg(kWill, kSga), Neg(kWill, kSga)},
       Neg(kWill, kEcho) + Neg(kDo, kSga),
       false,
       false},
      {"DONT ECHO after WILL ECHO",
       {Neg(kDo, kEcho), Neg(kDont, kEcho)},
       Neg(kWill, kEcho) + Neg(kWont, kEcho),
       false,
       false},
      {"DO BINARY", {Neg(kDo, kBinary)}, Neg(kWill, kBinary), true, false},
      {"WILL BINARY", {Neg(kWill, kBinary)}, Neg(kDo, kBinary), false, true},
      {"both binaries",
       {Neg(kWill, kBinary) + Neg(kDo, kBinary)},
       Neg(kDo, kBinary) + Neg(kWill, kBinary),
       true,
       true},
      {"binary output taken back",
       {Neg(kDo, kBinary), Neg(kDont, kBinary)},
       Neg(kWill, kBinary) + Neg(kWont, kBinary),
       false,
       false},
      {"binary input taken back",
       {Neg(kWill, kBinary), Neg(kWont, kBinary)},
       Neg(kDo, kBinary) + Neg(kDont, kBinary),
       false,
       false},
      {"options the door does not do",
       {Neg(kDo, kTtype) + Neg(kWill, kNaws), Neg(kWill, kLinemode) + Neg(kDo, 200) + Neg(kDo, kLinemode)},
       Neg(kWont, kTtype) + Neg(kDont, kNaws) + Neg(kDont, kLinemode) + Neg(kWont, 200) +
           Neg(kWont, kLinemode),
       false,
       false},
      {"turning off what is off needs no answer",
       {Neg(kWont, kNaws) + Neg(kDont, kTtype) + Neg(kWont, kBinary)},
       "",
       false,
       false},
  };
  for (const Case& c : cases) {
    for (Split split : kEverySplit) {
      SCOPED_TRACE(std::string(c.name) + ", " + Name(split));
      TelnetCodec codec;
      const Received got = Receive(codec, c.pieces, split);
      EXPECT_EQ(got.reply, c.reply);
      EXPECT_EQ(got.data, "");
      EXPECT_EQ(codec.BinaryToCaller(), c.binary_out);
      EXPECT_EQ(codec.BinaryFromCaller(), c.binary_in);
    }
  }
}

TEST(TelnetCodec, SendDoublesIacAndPairsEveryCr) {
  struct Case {
    const char* name;
    bool binary;  // the client said DO BINARY first
    std::vector<std::string> pieces;
    std::string wire;
  } cases[] = {
      {"plain text", false, {"Hello"}, "Hello"},
      {"255 doubled", false, {"a" + kFF + kFF}, "a" + kIacIac + kIacIac},
      {"CR LF as it is", false, {"one\r\ntwo\r\n"}, "one\r\ntwo\r\n"},
      {"a CR alone gets a NUL", false, {"a\rb"}, "a\r\0b"s},
      {"CR CR LF", false, {"\r\r\n"}, "\r\0\r\n"s},
      {"CR then 255", false, {"\r" + kFF}, "\r\0"s + kIacIac},
      {"LF and NUL alone as they are", false, {"a\nb\0c"s}, "a\nb\0c"s},
      {"CR ending a call, LF next", false, {"a\r", "\nb"}, "a\r\nb"},
      {"CR ending a call, text next", false, {"a\r", "b"}, "a\r\0b"s},
      {"CR ending the last call", false, {"a\r"}, "a\r"},
      {"CR CR ending a call, LF next", false, {"a\r\r", "\nb"}, "a\r\0\r\nb"s},
      {"an empty text between a CR and its LF", false, {"a\r", "", "\n"}, "a\r\n"},
      {"binary: a CR alone as it is", true, {"a\rb\r", "\r\n"}, "a\rb\r\r\n"},
      {"binary: 255 still doubled", true, {"\r" + kFF}, "\r" + kIacIac},
  };
  for (const Case& c : cases) {
    for (Split split : kEverySplit) {
      SCOPED_TRACE(std::string(c.name) + ", " + Name(split));
      TelnetCodec codec;
      if (c.binary) {
        ASSERT_EQ(Receive(codec, {Neg(kDo, kBinary)}, Split::kOneCall).reply, Neg(kWill, kBinary));
      }
      EXPECT_EQ(Send(codec, c.pieces, split), c.wire);
    }
  }
}

// The codec's answers go on the wire after what Send gave before. A CR waiting there for its
// partner gets its NUL in front of the answer, since no command may come between the two.
TEST(TelnetCodec, AnAnswerAfterALoneCrCarriesItsNul) {
  struct Case {
    const char* name;
    std::string from_client;
    std::string reply;  // after Send("a\r")
    std::string after;  // Send("\nb") then
  } cases[] = {
      {"no answer: the LF pairs the CR", "x", "", "\nb"},
      {"a refusal", Neg(kDo, kTtype), "\0"s + Neg(kWont, kTtype), "\nb"},
      {"binary output begins", Neg(kDo, kBinary), "\0"s + Neg(kWill, kBinary), "\nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetCodec codec;
    EXPECT_EQ(Send(codec, {"a\r"}, Split::kOneCall), "a\r");
    EXPECT_EQ(Receive(codec, {c.from_client}, Split::kOneCall).reply, c.reply);
    EXPECT_EQ(Send(codec, {"\nb"}, Split::kOneCall), c.after);
  }
}

// A subnegotiation lasts until IAC SE, even where libtelnet lets go of it early; nothing in it may
// reach the door as a key.
TEST(TelnetCodec, BrokenSubnegotiationsGiveNoData) {
  const std::string long_body(20000, 'x');
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string data, reply;
    bool noted;
  } cases[] = {
      // The height would come through as Ctrl-X.
      {"NAWS of width 255, not doubled", {"a" + Sb(kNaws, B({0, kIac, 0, 24})) + "ok"}, "aok", "", true},
      {"the same, split at the IAC",
       {B({kIac, kSb, kNaws, 0, kIac}), B({0, 24, kIac, kSe}) + "ok"},
       "ok",
       "",
       true},
      {"IAC NOP inside", {Sb(kNaws, B({0, 80, kIac, kNop, 0, 24})) + "ok"}, "ok", "", true},
      {"ended by a negotiation instead",
       {B({kIac, kSb, kNaws, 0}) + Neg(kWill, kEcho) + "ok"},
       "ok",
       Neg(kDont, kEcho),
       true},
      {"ended by a repeated negotiation, unanswered",
       {Neg(kDo, kEcho), B({kIac, kSb, kNaws, 0}) + Neg(kDo, kEcho) + "ok" + B({kIac, kNop}) + "!"},
       "ok!",
       Neg(kWill, kEcho),
       true},
      {"ended by a new subnegotiation",
       {B({kIac, kSb, kTtype, 0}) + Sb(kNaws, B({0, 80, 0, 24})) + "ok"},
       "ok",
       "",
       true},
      {"longer than libtelnet holds",
       {"a" + B({kIac, kSb, kNaws}) + long_body.substr(0, 9000),
        long_body.substr(9000) + B({kIac, kSe}) + "ok"},
       "aok",
       "",
       true},
      {"one byte longer than libtelnet holds", {Sb(kNaws, std::string(16385, 'x')) + "ok"}, "ok", "", true},
      {"as long as libtelnet holds", {Sb(kNaws, std::string(16384, 'x')) + "ok"}, "ok", "", false},
      {"a command ends the skipping",
       {Sb(kNaws, long_body).substr(0, 18000) + B({kIac, kNop}) + "ok"},
       "ok",
       "",
       true},
      {"a refused negotiation ends the skipping",
       {Sb(kNaws, long_body).substr(0, 18000) + Neg(kWill, kNaws) + "ok"},
       "ok",
       Neg(kDont, kNaws),
       true},
      // IAC as the option: all up to the IAC SE is its body.
      {"SB with no option", {B({kIac, kSb, kIac, kSe}) + "lost", B({kIac, kSe}) + "ok"}, "ok", "", false},
      {"malformed TTYPE, ZMP, NEW-ENVIRON and MSSP bodies",
       {Sb(kTtype, "") + Sb(93, "x") + Sb(39, B({0, 5})) + Sb(70, B({2, 'x'})) + "ok"},
       "ok",
       "",
       true},
  };
  for (const Case& c : cases) {
    for (Split split : kEverySplit) {
      SCOPED_TRACE(std::string(c.name) + ", " + Name(split));
      TelnetCodec codec;
      const Received got = Receive(codec, c.pieces, split);
      EXPECT_EQ(got.data, c.data);
      EXPECT_EQ(got.reply, c.reply);
      EXPECT_EQ(codec.ErrorCount() > 0, c.noted) << codec.LastError();
      // And the codec goes on as before.
      EXPECT_EQ(Receive(codec, {"\r\n" + kIacIac}, split).data, "\r" + kFF);
    }
  }
}

// Only a server starts compression, and the door never does: a client's IAC SB COMPRESS2 IAC SE
// is dropped as any subnegotiation is, and the deflate stream after it stays what it is on the
// wire, never inflated (100000 bytes of "A" in 121 bytes here). Also inside another
// subnegotiation, and with the command split across reads.
TEST(TelnetCodec, CompressionTheClientStartsIsNeverInflated) {
  const std::string deflated =
      "\x78\xda\xed\xc1\x31\x01\x00\x00\x00\xc2\xa0\x6c\xeb\x5f\xca\x1a\x1e\x40\x01"s +
      std::string(98, '\0') + "\xaf\x06\xe2\x0c\x34\x6e"s;
  const std::string start = Sb(kCompress2, "");
  const std::string nested = B({kIac, kSb, kNaws, 1, kIac}) + start;  // a broken SB, then COMPRESS2
  for (const std::string& sb : {start, nested}) {
    for (Split split : kEverySplit) {
      SCOPED_TRACE(Name(split));
      TelnetCodec codec;
      const Received got = Receive(codec, {"a" + sb, deflated, "!!", "ok\r\n"}, split);
      EXPECT_EQ(got.data, "a" + deflated + "!!ok\r");
      EXPECT_EQ(got.reply, "");
    }
  }
  // IAC IAC is a data byte: the SB after it is a command of its own, and is hidden too; a
  // COMPRESS2 byte as a negotiation's option or as data is left as it is.
  TelnetCodec codec;
  const Received got =
      Receive(codec, {kIacIac + start + "x" + Neg(kDo, kCompress2) + "V" + B({kCompress2})}, Split::kOneCall);
  EXPECT_EQ(got.data, kFF + "xVV");
  EXPECT_EQ(got.reply, Neg(kWont, kCompress2));
}

// Where the door speaks telnet first it asks for character mode once; the client's agreement
// gets no answer, so nothing goes round again, and a repeat of the request is not answered.
TEST(TelnetCodec, TheCharacterModeOfferIsMadeOnceAndKeptTo) {
  TelnetCodec codec;
  std::string wire;
  codec.OfferCharacterMode(wire);
  EXPECT_EQ(wire, Neg(kWill, kEcho) + Neg(kWill, kSga) + Neg(kDo, kSga));
  const Received agreed =
      Receive(codec, {Neg(kDo, kEcho) + Neg(kDo, kSga) + Neg(kWill, kSga) + "k"}, Split::kOneCall);
  EXPECT_EQ(agreed.data, "k");
  EXPECT_EQ(agreed.reply, "");
  const Received again = Receive(codec, {Neg(kDo, kEcho) + Neg(kWill, kSga)}, Split::kOneCall);
  EXPECT_EQ(again.reply, "");
  // The client wants to echo itself as well: it is told not to, so no key shows twice.
  const Received echo = Receive(codec, {Neg(kWill, kEcho)}, Split::kOneCall);
  EXPECT_EQ(echo.reply, Neg(kDont, kEcho));
}

// Junk of telnet's own bytes, split three ways, gives one result, and a clean ending that closes
// whatever the junk left open (a subnegotiation, a command waiting for its byte) brings the data
// back. The sanitizer build runs this over libtelnet's subnegotiation parsers too.
TEST(TelnetCodec, AnyJunkSplitAnywhereGivesOneResultAndRecovers) {
  const int alphabet[] = {kIac,  kIac, kIac, kSb,  kSe, kWill,   kWont, kDo,  kDont,
                          kNop,  kGa,  '\r', '\n', 0,   kBinary, kEcho, kSga, kTtype,
                          kNaws, 39,   70,   93,   'a', 'z',     200,   255,  kCompress2};
  const std::string ending = B({0, kIac, kSe, kIac, kNop}) + "END";
  std::mt19937 random(20240611);
  for (int round = 0; round < 400; ++round) {
    std::string junk;
    const int length = static_cast<int>(random() % 80);
    for (int i = 0; i < length; ++i)
      junk.push_back(static_cast<char>(alphabet[random() % std::size(alphabet)]));
    std::vector<std::string> pieces;
    for (size_t at = 0; at < junk.size();) {
      const size_t n = 1 + random() % 7;
      pieces.push_back(junk.substr(at, n));
      at += n;
    }
    pieces.push_back(ending);
    SCOPED_TRACE(::testing::PrintToString(junk));
    TelnetCodec first;
    const Received want = Receive(first, pieces, Split::kAsWritten);
    ASSERT_GE(want.data.size(), 3u);
    EXPECT_EQ(want.data.substr(want.data.size() - 3), "END");
    for (Split split : {Split::kOneCall, Split::kByteByByte}) {
      TelnetCodec codec;
      const Received got = Receive(codec, pieces, split);
      EXPECT_EQ(got.data, want.data) << Name(split);
      EXPECT_EQ(got.reply, want.reply) << Name(split);
      EXPECT_EQ(codec.ErrorCount(), first.ErrorCount()) << Name(split);
    }
  }
}

// Over a real socket: the test writes as the client, in the pieces given (or a byte a write),
// and the door reads once per piece, as the link layer will, writing back what the codec says.
struct Step {
  std::vector<std::string> client;  // written by the client, one write each
  std::string data;                 // what the door then reads as the caller's bytes
  std::string door;                 // then sent by the door
  std::string at_client;            // what the client then finds waiting: answers, then screen
};

class SocketCall {
 public:
  SocketCall() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd_), 0); }
  ~SocketCall() {
    for (int f : fd_)
      if (f >= 0) close(f);
  }
  SocketCall(const SocketCall&) = delete;
  SocketCall& operator=(const SocketCall&) = delete;

  // The client writes one piece; the door's single read gets exactly it, and the answer goes back.
  void ClientWrites(const std::string& piece) {
    ASSERT_EQ(write(client(), piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    pollfd ready{door(), POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 5000), 1);
    uint8_t buffer[65536];
    const ssize_t n = read(door(), buffer, sizeof buffer);
    ASSERT_EQ(n, static_cast<ssize_t>(piece.size()));
    std::string reply;
    codec_.Receive(buffer, static_cast<size_t>(n), data_, reply);
    WriteAll(door(), reply);
  }

  void DoorSends(const std::string& text) {
    std::string wire;
    codec_.Send(U(text), text.size(), wire);
    WriteAll(door(), wire);
  }

  // Everything waiting at the client's end (the door has written it all before this returns).
  std::string ClientReads() {
    std::string got;
    char buffer[4096];
    ssize_t n;
    while ((n = recv(client(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
      got.append(buffer, static_cast<size_t>(n));
    EXPECT_TRUE(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    return got;
  }

  std::string TakeData() { return std::exchange(data_, std::string()); }
  const TelnetCodec& codec() const { return codec_; }

 private:
  int client() const { return fd_[0]; }
  int door() const { return fd_[1]; }
  static void WriteAll(int fd, const std::string& bytes) {
    if (bytes.empty()) return;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  int fd_[2] = {-1, -1};
  TelnetCodec codec_;
  std::string data_;
};

void Play(const std::vector<Step>& steps) {
  for (Split split : {Split::kAsWritten, Split::kByteByByte}) {
    SCOPED_TRACE(Name(split));
    SocketCall call;
    for (size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      const Step& step = steps[i];
      for (const std::string& piece : Pieces(step.client, split)) call.ClientWrites(piece);
      for (const std::string& piece : Pieces({step.door}, split)) call.DoorSends(piece);
      EXPECT_EQ(call.TakeData(), step.data);
      EXPECT_EQ(call.ClientReads(), step.at_client);
    }
    EXPECT_EQ(call.codec().ErrorCount(), 0u) << call.codec().LastError();
  }
}

TEST(TelnetOverSocket, IacIacBothWays) {
  Play({
      {{"pi" + kFF, kFF + "e" + kIacIac}, "pi" + kFF + "e" + kFF, "", ""},
      {{}, "", kFF + "x" + kFF, kIacIac + "x" + kIacIac},
  });
}

TEST(TelnetOverSocket, TheDoorSaysNothingFirstAndAnswersEachRequestOnce) {
  Play({
      {{"hello"}, "hello", "Welcome\r\n", "Welcome\r\n"},
      {{Neg(kDo, kEcho) + Neg(kDo, kSga), Neg(kWill, kSga)},
       "",
       "",
       Neg(kWill, kEcho) + Neg(kWill, kSga) + Neg(kDo, kSga)},
      {{Neg(kDo, kEcho), Neg(kWill, kSga) + "k"}, "k", "", ""},
  });
}

TEST(TelnetOverSocket, OptionsTheDoorDoesNotDoAreRefused) {
  Play({
      {{Neg(kDo, kTtype), Neg(kWill, kNaws) + Neg(kWill, kLinemode), Neg(kWill, kEcho) + "q"},
       "q",
       "",
       Neg(kWont, kTtype) + Neg(kDont, kNaws) + Neg(kDont, kLinemode) + Neg(kDont, kEcho)},
  });
}

TEST(TelnetOverSocket, SubnegotiationsSplitAcrossReadsGiveNoData) {
  Play({
      {{"x" + B({kIac, kSb, kNaws, 0}), B({80, 0, 24, kIac}), B({kSe, kIac, kSb, kTtype, 0}) + "AN",
        "SI" + B({kIac, kSe}) + "y"},
       "xy",
       "",
       ""},
  });
}

TEST(TelnetOverSocket, CrNulAndCrLfAreOneCrEachWay) {
  Play({
      {{"a\r", "\0b\r"s, "\nc\rd"}, "a\rb\rc\rd", "", ""},
      {{}, "", "one\r", "one\r"},
      {{}, "", "\ntwo\r", "\ntwo\r"},
      {{}, "", "x", "\0x"s},
  });
}

TEST(TelnetOverSocket, AnIacSequenceCutBetweenReads) {
  Play({
      {{"a" + kFF, B({kDo, kSga}) + "b", "c" + B({kIac, kWill}), B({kNaws}) + "d" + kFF, B({kNop})},
       "abcd",
       "",
       Neg(kWill, kSga) + Neg(kDont, kNaws)},
  });
}

TEST(TelnetOverSocket, BinaryAskedForAndHonouredBothWays) {
  Play({
      {{Neg(kDo, kBinary), Neg(kWill, kBinary)}, "", "", Neg(kWill, kBinary) + Neg(kDo, kBinary)},
      {{}, "", "a\rb" + kFF + "\r", "a\rb" + kIacIac + "\r"},
      {{"x\r", "\0y\r\n"s}, "x\r\0y\r\n"s, "", ""},
      {{Neg(kDont, kBinary) + Neg(kWont, kBinary)},
       "",
       "a\rb",
       Neg(kWont, kBinary) + Neg(kDont, kBinary) + "a\r\0b"s},
      {{"\r\0"s}, "\r", "", ""},
  });
}

}  // namespace
