// The telnet codec, both ways, with Receive and Send calls taking turns:
// - everything it puts on the wire (Send's bytes and the answers, in call order) decodes, by the
//   rules an NVT client reads them with, to exactly the door's bytes: IAC doubled, a CR outside
//   binary followed by LF or NUL, answers whole three-byte negotiations that take up no option
//   but BINARY, ECHO and SGA;
// - the caller's bytes come out the same however the wire is split, when the stream is well
//   formed (libtelnet found nothing wrong);
// - a wire without IAC gives the caller's bytes by the CR rule alone, and no answer.
//
// Input: a flags byte (bit 0: every 255 taken out of the wire), then calls: a selector byte
// (bit 7 Send, else Receive; bits 0-6 the length) and its bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "link/telnet_codec.h"

namespace {

constexpr uint8_t kIac = 255, kWill = 251, kDo = 253, kDont = 254;
constexpr uint8_t kBinary = 0, kEcho = 1, kSga = 3;

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// Reads the wire as the client does, piece by piece: IAC IAC is 255, a negotiation is no data,
// and a CR sent outside binary owes its partner: an LF (which is data) or a NUL (which is not).
class ClientView {
 public:
  void Sent(const std::string& wire, bool binary) {
    for (size_t i = 0; i < wire.size(); ++i) {
      const uint8_t b = static_cast<uint8_t>(wire[i]);
      if (cr_owed_) {
        cr_owed_ = false;
        FUZZ_CHECK(b == '\n' || b == '\0');
        if (b == '\0') continue;
      }
      if (b == kIac) {
        // Send gives no commands: every IAC is a doubled 255.
        FUZZ_CHECK(i + 1 < wire.size() && static_cast<uint8_t>(wire[i + 1]) == kIac);
        ++i;
      }
      data_.push_back(static_cast<char>(b));
      cr_owed_ = b == '\r' && !binary;
    }
  }
  void Answered(const std::string& reply) {
    size_t at = 0;
    if (cr_owed_ && !reply.empty()) {
      // An NVT must not see a command between a CR and its partner: the NUL comes first.
      FUZZ_CHECK_EQ(reply[0], '\0');
      cr_owed_ = false;
      at = 1;
    }
    FUZZ_CHECK((reply.size() - at) % 3 == 0);
    for (; at < reply.size(); at += 3) {
      FUZZ_CHECK_EQ(static_cast<uint8_t>(reply[at]), kIac);
      const uint8_t verb = static_cast<uint8_t>(reply[at + 1]);
      FUZZ_CHECK(verb >= kWill && verb <= kDont);
      // The door agrees to BINARY, ECHO and SGA only: any other option (COMPRESS2 above all)
      // is refused, never taken up.
      const uint8_t option = static_cast<uint8_t>(reply[at + 2]);
      if (verb == kWill || verb == kDo) FUZZ_CHECK(option == kBinary || option == kEcho || option == kSga);
    }
  }
  const std::string& Data() const { return data_; }

 private:
  std::string data_;
  bool cr_owed_ = false;
};

// The caller's bytes from a wire without IAC: outside binary CR NUL and CR LF are one CR.
std::string ByTheCrRule(const std::string& wire) {
  std::string data;
  bool after_cr = false;
  for (char c : wire) {
    if (after_cr && (c == '\0' || c == '\n')) {
      after_cr = false;
      continue;
    }
    data.push_back(c);
    after_cr = c == '\r';
  }
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const bool no_iac = in.Byte() & 1;

  TelnetCodec door, whole;
  ClientView client;
  std::string sent, wire_in, received, replies;
  while (!in.Empty()) {
    const uint8_t selector = in.Byte();
    std::string bytes = in.Bytes(selector & 0x7F);
    if (selector & 0x80) {
      const bool binary = door.BinaryToCaller();
      std::string wire;
      door.Send(Bytes(bytes), bytes.size(), wire);
      client.Sent(wire, binary);
      sent += bytes;
    } else {
      if (no_iac) std::erase(bytes, static_cast<char>(kIac));
      std::string got, reply;
      door.Receive(Bytes(bytes), bytes.size(), got, reply);
      FUZZ_CHECK(got.size() <= bytes.size());
      client.Answered(reply);
      wire_in += bytes;
      received += got;
      // The NUL owed to a CR of the door's own is Send's business, not the answer's.
      replies += !reply.empty() && reply[0] == '\0' ? reply.substr(1) : reply;
    }
  }
  FUZZ_CHECK_EQ(client.Data(), sent);

  std::string got, reply;
  whole.Receive(Bytes(wire_in), wire_in.size(), got, reply);
  if (door.ErrorCount() == 0 && whole.ErrorCount() == 0) {
    FUZZ_CHECK_EQ(received, got);
    FUZZ_CHECK_EQ(replies, reply);
  }
  if (no_iac) {
    FUZZ_CHECK_EQ(received, ByTheCrRule(wire_in));
    FUZZ_CHECK_EQ(replies, std::string());
  }
  return 0;
}
