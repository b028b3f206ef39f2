#include "link/telnet_codec.h"

#include <cstddef>  // libtelnet.h uses size_t without including a header that declares it
#include <cstring>
#include <new>

#include <libtelnet.h>

namespace {

// What the door does itself (us) and lets the client do (him). libtelnet refuses every option
// missing here, and answers a request for what is already in force with nothing.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

constexpr char kCr = '\r', kLf = '\n', kNul = '\0';
constexpr uint8_t kIac = 255, kSb = 250, kWill = 251, kDont = 254;
// An option number no one has been given: a subnegotiation of it means nothing to libtelnet.
constexpr uint8_t kNoOption = 0xEE;

// The two warnings after which libtelnet 0.21 goes on reading the rest of a subnegotiation as
// data. They are told apart by their text: this version leaves errcode unset in warnings (a
// garbage enum value, which is even undefined behaviour to read).
constexpr const char kBrokenIac[] = "unexpected byte after IAC inside SB";
constexpr const char kBufferFull[] = "subnegotiation buffer size limit reached";

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

void TelnetCodec::TelnetFree::operator()(telnet_t* telnet) const { telnet_free(telnet); }

// Flags 0: TELNET_FLAG_PROXY, the only one this version has, would stop the negotiation answers.
// It has no end-of-line flag at all: both CR rules are the codec's own (cr_in_, cr_out_).
// telnet_printf's line-end translation is no help: a format string stops at NUL, and it would
// turn the door's own CR LF into CR NUL CR LF.
TelnetCodec::TelnetCodec() : telnet_(telnet_init(kOptions, &TelnetCodec::OnEvent, 0, this)) {
  if (!telnet_) throw std::bad_alloc();
}

TelnetCodec::~TelnetCodec() = default;

void TelnetCodec::OfferCharacterMode(std::string& wire) {
  wire_ = &wire;
  telnet_negotiate(telnet_.get(), TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_.get(), TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_.get(), TELNET_DO, TELNET_TELOPT_SGA);
  wire_ = nullptr;
}

void TelnetCodec::Receive(const uint8_t* wire, size_t n, std::string& data, std::string& reply) {
  data_ = &data;
  reply_ = &reply;
  telnet_recv(telnet_.get(), reinterpret_cast<const char*>(HideCompression(wire, n)), n);
  data_ = reply_ = nullptr;
}

// libtelnet built with zlib starts inflating everything after IAC SB COMPRESS2 IAC SE, whoever
// sends it and whatever was agreed: a client could blow a few kilobytes up into gigabytes of
// keys. Only a server may begin compression, and the door never does, so the option byte of
// such a subnegotiation is changed before libtelnet sees it. This follows libtelnet's reading
// of commands: after IAC, SB takes the next byte as its option and WILL..DONT take one byte;
// inside a subnegotiation an IAC starts a command the same way (IAC IAC is a data byte).
const uint8_t* TelnetCodec::HideCompression(const uint8_t* wire, size_t n) {
  const uint8_t* out = wire;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t byte = wire[i];
    switch (command_) {
      case Command::kNone:
        if (byte == kIac) command_ = Command::kIac;
        break;
      case Command::kIac:
        command_ = byte == kSb                      ? Command::kSbOption
                   : byte >= kWill && byte <= kDont ? Command::kOption
                                                    : Command::kNone;
        break;
      case Command::kOption: command_ = Command::kNone; break;
      case Command::kSbOption:
        command_ = Command::kNone;
        if (byte != TELNET_TELOPT_COMPRESS2) break;
        if (out == wire) {
          received_.assign(reinterpret_cast<const char*>(wire), n);
          out = reinterpret_cast<const uint8_t*>(received_.data());
        }
        received_[i] = static_cast<char>(kNoOption);
        break;
    }
  }
  return out;
}

void TelnetCodec::Send(const uint8_t* data, size_t n, std::string& wire) {
  // The text with its NULs put in goes on the wire as it is unless it holds an IAC: libtelnet's
  // send does nothing else to data (no compression is ever begun), and it looks at every byte.
  const size_t start = wire.size();
  PutCrNuls(data, n, wire);
  if (wire.find('\xFF', start) == std::string::npos) return;
  staged_.assign(wire, start);
  wire.resize(start);
  wire_ = &wire;
  telnet_send(telnet_.get(), staged_.data(), staged_.size());  // doubles every 255
  wire_ = nullptr;
}

void TelnetCodec::PutCrNuls(const uint8_t* data, size_t n, std::string& out) {
  if (n == 0) return;
  const char* at = reinterpret_cast<const char*>(data);
  const char* const end = at + n;
  if (cr_out_ && *at != kLf) out.push_back(kNul);
  cr_out_ = false;
  if (binary_out_) {
    out.append(at, n);
    return;
  }
  // Text is copied in runs up to each bare CR: the door's CR LF line ends need nothing put in.
  const char* run = at;
  while (const void* found = std::memchr(at, kCr, static_cast<size_t>(end - at))) {
    at = static_cast<const char*>(found) + 1;
    if (at == end) {
      cr_out_ = true;  // its partner, or not, comes with the next text
    } else if (*at != kLf) {
      out.append(run, static_cast<size_t>(at - run));
      out.push_back(kNul);
      run = at;
    }
  }
  out.append(run, static_cast<size_t>(end - run));
}

void TelnetCodec::OnEvent(telnet_t* /*telnet*/, telnet_event_t* event, void* user) {
  TelnetCodec& codec = *static_cast<TelnetCodec*>(user);
  switch (event->type) {
    case TELNET_EV_DATA: codec.Data(event->data.buffer, event->data.size); break;
    case TELNET_EV_SEND: codec.Wire(event->data.buffer, event->data.size); break;
    case TELNET_EV_IAC:
      codec.sb_rest_ = codec.sb_rest_ == SbRest::kPair ? SbRest::kSkipping : SbRest::kNone;
      break;
    case TELNET_EV_SUBNEGOTIATION:
      codec.sb_rest_ = codec.sb_rest_ == SbRest::kCut ? SbRest::kPair : SbRest::kNone;
      break;
    // Only a change is reported (a refusal or a repeat gives no event), so these are the state.
    case TELNET_EV_DO:
    case TELNET_EV_DONT:
      if (event->neg.telopt == TELNET_TELOPT_BINARY) {
        codec.binary_out_ = event->type == TELNET_EV_DO;
      }
      codec.sb_rest_ = SbRest::kNone;
      break;
    case TELNET_EV_WILL:
    case TELNET_EV_WONT:
      if (event->neg.telopt == TELNET_TELOPT_BINARY) {
        codec.binary_in_ = event->type == TELNET_EV_WILL;
      }
      codec.sb_rest_ = SbRest::kNone;
      break;
    case TELNET_EV_WARNING:
    case TELNET_EV_ERROR: codec.Noted(event->error.msg ? event->error.msg : ""); break;
    default:  // TTYPE, ENVIRON, ZMP, MSSP, COMPRESS: libtelnet's readings of what is dropped
      break;
  }
}

// A subnegotiation lasts until IAC SE. libtelnet lets go of one sooner in two cases, and what
// the client still sends inside it would reach the door as keys (a NAWS of width 255 sent with
// the 255 not doubled gives the height as a control character):
// - its buffer is full: it warns, and the rest up to IAC SE comes as data (kSkipping);
// - an IAC followed by neither IAC nor SE: it warns (kCut), hands on the subnegotiation so far
//   (kPair) and reads the IAC and that byte as a command. When that is a plain command (an IAC
//   event), the rest up to IAC SE is skipped; when it was a negotiation or a new subnegotiation,
//   the client had ended the old one and what follows is data again.
// Any telnet command ends the skipping too, so a client that never sends SE loses no more than
// up to its next command.
void TelnetCodec::Data(const char* bytes, size_t n) {
  if (!data_ || sb_rest_ == SbRest::kSkipping) return;
  sb_rest_ = SbRest::kNone;  // data straight after kPair: the broken pair was a silent repeat
  for (size_t i = 0; i < n; ++i) {
    const char byte = bytes[i];
    if (cr_in_) {
      cr_in_ = false;
      if (byte == kNul || byte == kLf) continue;  // the CR's partner: CR NUL and CR LF are one CR
    }
    data_->push_back(byte);
    // A CR taken in NVT mode keeps its claim on the next data byte even if binary starts between.
    cr_in_ = byte == kCr && !binary_in_;
  }
}

void TelnetCodec::Wire(const char* bytes, size_t n) {
  if (wire_) {
    wire_->append(bytes, n);
    return;
  }
  if (!reply_) return;
  // A negotiation answer: the client's option was handled, whatever was being skipped is over.
  sb_rest_ = SbRest::kNone;
  // A CR that ended the last Send is still waiting for its partner. An NVT must not see a
  // command between the two, so it gets its NUL now; an LF that comes next then stands alone,
  // which shows the same.
  if (cr_out_) {
    reply_->push_back(kNul);
    cr_out_ = false;
  }
  reply_->append(bytes, n);
}

void TelnetCodec::Noted(const char* message) {
  ++error_count_;
  last_error_ = message;
  if (StartsWith(message, kBrokenIac)) sb_rest_ = SbRest::kCut;
  if (StartsWith(message, kBufferFull)) sb_rest_ = SbRest::kSkipping;
}
