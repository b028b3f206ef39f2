#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// libtelnet's parser and its events: only telnet_codec.cpp includes libtelnet's header.
struct telnet_t;
union telnet_event_t;

// Telnet on a caller's TCP socket. A pure codec with no I/O; the link layer puts it between the
// socket and the serial driver, and writes both of its outputs to the socket in the order the
// calls made them.
//
// On a socket a BBS handed the door (DOOR32.SYS) the BBS has already negotiated with the client
// and left ECHO and SUPPRESS-GO-AHEAD on for the door, so the codec sends nothing on its own.
// Where the door is the first to speak telnet, the link offers character mode once at the start
// (OfferCharacterMode). The codec answers the client thus (a request for what is already in force
// is not answered again, so no two sides can loop):
//   DO ECHO     -> WILL ECHO    the door echoes what the caller types
//   DONT ECHO   -> WONT ECHO    once it had said WILL; the protocol allows no refusal, though the
//                               door's input line goes on echoing all the same
//   WILL ECHO   -> DONT ECHO    the client must not echo as well
//   DO SGA      -> WILL SGA     and WILL SGA -> DO SGA: no go-aheads either way
//   DO BINARY   -> WILL BINARY  the door's output goes out binary (no CR NUL)
//   WILL BINARY -> DO BINARY    the client's input is binary (its CR then stands alone)
//   DONT/WONT BINARY            back to the NVT rules that direction (WONT/DONT in reply)
//   DO X, WILL X for any other option -> WONT X, DONT X; a subnegotiation is read and dropped.
//   COMPRESS2 is never begun: a client's IAC SB COMPRESS2 IAC SE is dropped like any other, and
//                               what follows it is read as it stands, never inflated.
class TelnetCodec {
 public:
  TelnetCodec();
  ~TelnetCodec();
  // The parser calls back into this object by address: it stays where it was made.
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  // WILL ECHO, WILL SGA and DO SGA, appended to wire: the client is asked to send each key as it
  // is typed and to leave the echo to the door. Once is enough; answers to the client's replies
  // confirm nothing more.
  void OfferCharacterMode(std::string& wire);

  // Bytes from the wire: the caller's data bytes are appended to data, the door's answers to the
  // negotiation to reply, which goes on the wire after all that Send gave before. No telnet
  // command, negotiation or subnegotiation gives a data byte (nor the rest of one that libtelnet
  // cut short: a body too long for it, an IAC inside not doubled); IAC IAC gives 255. Outside
  // binary input the client's CR NUL and CR LF each give one CR, a CR before anything else stays.
  // Any split of a well-formed stream across calls gives the same result as one call.
  void Receive(const uint8_t* wire, size_t n, std::string& data, std::string& reply);

  // The door's screen bytes as they go on the wire, appended to wire: 255 doubled, and outside
  // binary output a CR that no LF follows sent as CR NUL. A CR that ends the call goes out at
  // once and its partner (LF or NUL) with the next bytes, so splits change nothing here either.
  void Send(const uint8_t* data, size_t n, std::string& wire);

  // The two directions of TRANSMIT-BINARY, which the client turns on and off separately.
  bool BinaryToCaller() const { return binary_out_; }   // the client said DO BINARY
  bool BinaryFromCaller() const { return binary_in_; }  // the client said WILL BINARY

  // What libtelnet found wrong with the input, noted and read past, never the end of the call:
  // a broken subnegotiation, for example.
  size_t ErrorCount() const { return error_count_; }
  const std::string& LastError() const { return last_error_; }

 private:
  struct TelnetFree {
    void operator()(telnet_t* telnet) const;
  };
  // libtelnet's one callback, with the codec as its user data.
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* codec);
  void Data(const char* bytes, size_t n);  // the client's data, through the CR rule
  void Wire(const char* bytes, size_t n);  // bytes for the wire: Send's, or Receive's answers
  // Appends the text to out with a NUL after each CR not followed by LF (none in binary mode).
  void PutCrNuls(const uint8_t* data, size_t n, std::string& out);
  void Noted(const char* message);  // a warning or error, and what it means for sb_rest_
  // The wire as libtelnet is to read it: the option of any IAC SB COMPRESS2 changed into one
  // that nobody uses (see the .cpp). Returns wire itself when nothing had to change.
  const uint8_t* HideCompression(const uint8_t* wire, size_t n);

  // Where the parser's output goes during the call that is running (null between calls):
  // Receive's data and answers, Send's wire.
  std::string* data_ = nullptr;
  std::string* reply_ = nullptr;
  std::string* wire_ = nullptr;
  bool binary_out_ = false, binary_in_ = false;
  // The last CR taken from the client in NVT mode: a NUL or LF next is its partner, dropped.
  bool cr_in_ = false;
  // The last byte put on the wire was a CR outside binary: its partner is not yet sent.
  bool cr_out_ = false;
  // Where the codec is in the rest of a subnegotiation libtelnet gave up on (see Data).
  enum class SbRest { kNone, kCut, kPair, kSkipping } sb_rest_ = SbRest::kNone;
  size_t error_count_ = 0;
  std::string last_error_;
  std::string staged_;  // Send's bytes with the NULs put in, before libtelnet doubles IAC
  // Where the client's stream is in a command, as libtelnet reads it, for HideCompression.
  enum class Command { kNone, kIac, kOption, kSbOption } command_ = Command::kNone;
  std::string received_;  // Receive's wire with a COMPRESS2 hidden
  std::unique_ptr<telnet_t, TelnetFree> telnet_;
};
