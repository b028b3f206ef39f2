#pragma once
#include <atomic>
#include <memory>
#include <string>

#include "link/byte_link.h"

class LateAnswerFilter;
class TelnetCodec;
class Utf8Codec;

// A link whose bytes are turned on their way: telnet on the wire (a BBS's telnet socket), and
// UTF-8 on the caller's side (a terminal that does not speak code page 437). The register model
// above sees only the caller's own bytes, in code page 437.
class LayeredLink : public ByteLink {
 public:
  // utf8: the UTF-8 layer on from the start; SetUtf8 turns it on later (once the door has found
  // that the caller's terminal speaks it), from any thread. offer_char_mode: the telnet layer
  // asks the client for character mode before anything else.
  LayeredLink(std::unique_ptr<ByteLink> inner, bool telnet, bool utf8, bool offer_char_mode = false);
  ~LayeredLink() override;
  LayeredLink(const LayeredLink&) = delete;
  LayeredLink& operator=(const LayeredLink&) = delete;

  int Read(uint8_t* out, int max) override;
  int Write(const uint8_t* data, int count) override;
  int InputFd() const override { return inner_->InputFd(); }
  int OutputFd() const override { return inner_->OutputFd(); }
  bool HoldsOutput() const override { return wire_pos_ < wire_.size(); }
  bool HasModemLines() const override { return inner_->HasModemLines(); }
  uint8_t ModemLines() override { return inner_->ModemLines(); }
  void SetModemControl(uint8_t old_mcr, uint8_t new_mcr) override {
    inner_->SetModemControl(old_mcr, new_mcr);
  }
  uint8_t CurrentModemControl() override { return inner_->CurrentModemControl(); }
  void SetFormat(uint8_t lcr, unsigned rate) override { inner_->SetFormat(lcr, rate); }
  bool CurrentFormat(uint8_t& lcr, unsigned& rate) override { return inner_->CurrentFormat(lcr, rate); }
  void Save() override { inner_->Save(); }
  void Restore() override { inner_->Restore(); }
  void SetUtf8(bool on) { utf8_on_.store(on, std::memory_order_release); }
  // From any thread: this many answers to the door's UTF-8 question are still to come; they are
  // taken out of the caller's bytes when they do.
  void OweAnswers(int answers);

 private:
  bool PushHeld();  // false once the inner link hung up

  std::unique_ptr<ByteLink> inner_;
  std::unique_ptr<TelnetCodec> telnet_;
  std::unique_ptr<Utf8Codec> utf8_;
  std::atomic<bool> utf8_on_;
  std::unique_ptr<LateAnswerFilter> late_answers_;
  std::string caller_side_;  // the text turned into UTF-8, kept to reuse its memory
  std::string wire_;         // encoded, from wire_pos_ on not yet taken
  size_t wire_pos_ = 0;
  std::string data_;  // decoded for the model, from data_pos_ on not yet read
  size_t data_pos_ = 0;
  bool hung_up_ = false;
};
