#include "link/layered_link.h"

#include <algorithm>
#include <cstring>

#include "link/telnet_codec.h"
#include "link/transmit_policy.h"
#include "link/utf8_codec.h"
#include "link/utf8_probe.h"

namespace {

constexpr int kWireChunk = 4096;
// Reads of the wire that gave only telnet commands, before a Read says "nothing now".
constexpr int kCommandOnlyReads = 8;

const uint8_t* Bytes(const std::string& text, size_t at = 0) {
  return reinterpret_cast<const uint8_t*>(text.data()) + at;
}

}  // namespace

LayeredLink::LayeredLink(std::unique_ptr<ByteLink> inner, bool telnet, bool utf8, bool offer_char_mode)
    : inner_(std::move(inner)),
      telnet_(telnet ? std::make_unique<TelnetCodec>() : nullptr),
      utf8_(std::make_unique<Utf8Codec>()),
      utf8_on_(utf8),
      late_answers_(std::make_unique<LateAnswerFilter>()) {
  if (!telnet_ || !offer_char_mode) return;
  telnet_->OfferCharacterMode(wire_);
  if (!PushHeld()) hung_up_ = true;  // what the socket cannot take now goes with the first text
}

LayeredLink::~LayeredLink() = default;

void LayeredLink::OweAnswers(int answers) { late_answers_->Owe(answers); }

int LayeredLink::Read(uint8_t* out, int max) {
  for (int tries = 0; data_pos_ == data_.size() && tries < kCommandOnlyReads; ++tries) {
    if (hung_up_) return kHungUp;
    uint8_t wire[kWireChunk];
    const int n = inner_->Read(wire, kWireChunk);
    if (n == kHungUp) hung_up_ = true;
    if (n <= 0) break;
    data_.clear();
    data_pos_ = 0;
    std::string decoded, reply;
    if (telnet_) {
      telnet_->Receive(wire, static_cast<size_t>(n), decoded, reply);
    } else {
      decoded.assign(reinterpret_cast<const char*>(wire), static_cast<size_t>(n));
    }
    if (utf8_on_.load(std::memory_order_acquire)) {
      utf8_->FromCaller(Bytes(decoded), decoded.size(), data_);
    } else {
      data_ = std::move(decoded);
    }
    late_answers_->Filter(data_);
    // A negotiation answer goes out with (or before) the next text. A client that floods the
    // door with requests and reads nothing gets no more answers than the held bytes' bound.
    if (!reply.empty() && TransmitPolicy::LayerTakesMore(wire_.size() - wire_pos_)) {
      wire_ += reply;
      if (!PushHeld()) hung_up_ = true;
    }
  }
  const size_t n = std::min(data_.size() - data_pos_, static_cast<size_t>(std::max(max, 0)));
  if (n == 0) return hung_up_ ? kHungUp : 0;
  std::memcpy(out, data_.data() + data_pos_, n);
  data_pos_ += n;
  return static_cast<int>(n);
}

int LayeredLink::Write(const uint8_t* data, int count) {
  if (hung_up_ || !PushHeld()) return kHungUp;
  if (count <= 0 || !TransmitPolicy::LayerTakesMore(wire_.size() - wire_pos_)) return 0;
  const uint8_t* text = data;
  size_t length = static_cast<size_t>(count);
  if (utf8_on_.load(std::memory_order_acquire)) {
    caller_side_.clear();
    utf8_->ToCaller(data, length, caller_side_);
    text = Bytes(caller_side_);
    length = caller_side_.size();
  }
  if (telnet_) {
    telnet_->Send(text, length, wire_);
  } else {
    wire_.append(reinterpret_cast<const char*>(text), length);
  }
  if (!PushHeld()) hung_up_ = true;
  return count;  // taken: what the inner link could not take yet is held and pushed later
}

bool LayeredLink::PushHeld() {
  while (wire_pos_ < wire_.size()) {
    const int n = inner_->Write(Bytes(wire_, wire_pos_), static_cast<int>(wire_.size() - wire_pos_));
    if (n == kHungUp) return false;
    if (n == 0) break;
    wire_pos_ += static_cast<size_t>(n);
  }
  if (wire_pos_ == wire_.size()) {
    wire_.clear();
    wire_pos_ = 0;
  }
  return true;
}
