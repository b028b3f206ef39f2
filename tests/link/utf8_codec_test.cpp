/*
 * Checks Utf8Codec both ways between CP437 bytes and UTF-8, comparing results as hex text. The two
 * small helpers run one call on a new codec, while the split tests keep one codec through several
 * calls, since FromCaller carries an unfinished sequence from one call to the next. Expected bytes
 * come from hand-written tables, from Encode applied to the Cp437ToUnicode glyph, and, for random
 * input, from a second decoder that works by re-encoding what it read. That decoder, Encode and
 * EncodeOverlong therefore have to stay independent of the codec, or a shared mistake would pass.
 */
#include "link/utf8_codec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/cp437.h"

namespace {

using Bytes = std::string;

// The length always travels beside this pointer, so a NUL inside the string is data and not its
// end.
const uint8_t* Data(const Bytes& b) { return reinterpret_cast<const uint8_t*>(b.data()); }

std::string Hex(const Bytes& b) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // The unsigned type matters: with a signed char, a byte such as C4h would be negative and c >> 4
  // would index before kDigits.
  for (unsigned char c : b) {
    if (!text.empty()) text += ' ';
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

Bytes ToCaller(const Bytes& cp437) {
  Bytes out;
  // The codec appends to out, so out starts empty here and holds only this call's bytes.
  Utf8Codec().ToCaller(Data(cp437), cp437.size(), out);
  return out;
}

Bytes FromCaller(const Bytes& utf8) {
  // A new codec for each call means that a sequence cut off at the end of utf8 goes away with it:
  // "G" E2 94 gives just "G".
  Utf8Codec codec;
  Bytes out;
  codec.FromCaller(Data(utf8), utf8.size(), out);
  return out;
}

// The textbook encoding, written out by length, for checking the codec's own.
Bytes Encode(char32_t c) {
  Bytes b;
  if (c < 0x80) {
    b += static_cast<char>(c);
  } else if (c < 0x800) {
    b += static_cast<char>(0xC0 | (c >> 6));
    b += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+2500 takes this branch: 2 goes into the lead as E2, then 14h and 00h into the
    // continuations as 94 and 80.
    b += static_cast<char>(0xE0 | (c >> 12));
    b += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    b += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    b += static_cast<char>(0xF0 | (c >> 18));
    b += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    b += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    b += static_cast<char>(0x80 | (c & 0x3F));
  }
  return b;
}

// c in length bytes, longer than its one proper form: an overlong form.
Bytes EncodeOverlong(char32_t c, size_t length) {
  Bytes b(length, '\x80');
  // Fills from the last byte backwards, six bits at a time. U+00E9 in three bytes gives A9, then
  // 83, and leaves c at 0 for the lead.
  for (size_t k = length - 1; k > 0; --k, c >>= 6) b[k] = static_cast<char>(0x80 | (c & 0x3F));
  // The shift makes the lead's marker, as many high one bits as there are bytes: E0 for length 3,
  // F0 for length 4. The result is overlong only if the caller asks for more bytes than Encode
  // would use.
  b[0] = static_cast<char>(((0xFF00 >> length) & 0xFF) | c);
  return b;
}

// The well-formed sequence at b[at] and its length (decoded loosely, then accepted only if it is the
// one encoding of a scalar value), or -1 with nothing well-formed there. Differs in method from
// the codec's byte ranges on purpose.
long WellFormedAt(const Bytes& b, size_t at, size_t& length) {
  const auto lead = static_cast<uint8_t>(b[at]);
  length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  // Refuses continuation bytes and leads from F8h up, and also a sequence running past the end,
  // which has to be known before the loop reads b[at + k].
  if (lead < 0xC0 || lead >= 0xF8 || at + length > b.size()) return -1;
  // Keeps only the lead's payload bits: the mask is 1Fh, 0Fh or 07h for two, three or four bytes.
  char32_t c = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<uint8_t>(b[at + k]);
    if ((next & 0xC0) != 0x80) return -1;
    c = (c << 6) | (next & 0x3F);
  }
  // Encoding the value again catches overlong forms: C0 AF decodes to 2Fh, whose encoding is the
  // single byte 2F. Surrogates and values past U+10FFFF need their own tests, because Encode would
  // give back the very same bytes for them.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || Encode(c) != b.substr(at, length)) return -1;
  return static_cast<long>(c);
}

// What FromCaller must give: each ASCII byte copied, each well-formed sequence as its upper-half
// byte (or nothing), every other byte dropped.
Bytes ReferenceFromCaller(const Bytes& utf8) {
  Bytes out;
  for (size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<uint8_t>(utf8[i]);
    size_t length = 1;
    if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else if (const long c = WellFormedAt(utf8, i, length); c >= 0) {
      const int code = UnicodeToCp437(static_cast<char32_t>(c));
      // A code below 80h is dropped, so no multi-byte sequence can put a control or ASCII byte
      // into the output.
      if (code >= 0x80) out += static_cast<char>(code);
    } else {
      // WellFormedAt sets length even when it refuses, so it is put back to 1 and the scan resumes
      // at the very next byte. In E2 94 E2 94 80 the first two bytes are dropped singly and the
      // last three still give C4h.
      length = 1;
    }
    i += length;
  }
  return out;
}

TEST(Utf8Codec, ToCallerKeepsControlsAndAsciiAndEncodesTheUpperHalf) {
  const struct {
    const char* name;
    // A row with a NUL inside needs the Bytes constructor with a length, since a plain literal
    // would end at the NUL.
    Bytes in, out;
  } cases[] = {
      {"plain text", "Hello, caller ~", "Hello, caller ~"},
      {"line end", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"ANSI colour and cursor", "\x1B[1;33;44m\x1B[2J\x1B[10;1H\x1B[0m",
       "\x1B[1;33;44m\x1B[2J\x1B[10;1H\x1B[0m"},
      {"BS BEL FF NUL DEL as themselves, not their glyphs", Bytes("\b\a\f\0\x7F\x01", 6),
       Bytes("\b\a\f\0\x7F\x01", 6)},
      {"C4h horizontal line", "\xC4", "\xE2\x94\x80"},
      {"B3h vertical line", "\xB3", "\xE2\x94\x82"},
      {"82h e acute", "\x82", "\xC3\xA9"},
      {"FFh no-break space", "\xFF", "\xC2\xA0"},
      {"80h C cedilla, the first", "\x80", "\xC3\x87"},
      {"E3h pi", "\xE3", "\xCF\x80"},
      {"box top in colour, line end", "\x1B[36m\xC9\xCD\xBB\r\n",
       "\x1B[36m\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(ToCaller(c.in)), Hex(c.out));
  }
}

TEST(Utf8Codec, ToCallerAppendsAndEveryUpperByteIsItsGlyph) {
  // The text already in out has to survive, so a caller can collect several calls in one buffer.
  Bytes out = "kept";
  const Bytes in = "\xDA\xC4";
  Utf8Codec().ToCaller(Data(in), in.size(), out);
  EXPECT_EQ(Hex(out), Hex("kept\xE2\x94\x8C\xE2\x94\x80"));

  for (int code = 0x80; code < 0x100; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Hex(ToCaller(Bytes(1, static_cast<char>(code)))),
              Hex(Encode(Cp437ToUnicode(static_cast<uint8_t>(code)))));
  }
}

TEST(Utf8Codec, FromCallerTable) {
  const struct {
    const char* name;
    // Some literals are written in two parts because a hex escape takes in all hex digits after
    // it: "\xC2\x85" followed directly by A would read as one escape, 85A.
    Bytes in, out;
  } cases[] = {
      {"ASCII and controls", Bytes("Ab\r\n\b\x1B[A\0\x7F", 10), Bytes("Ab\r\n\b\x1B[A\0\x7F", 10)},
      {"e acute", "caf\xC3\xA9", "caf\x82"},
      {"horizontal line", "\xE2\x94\x80", "\xC4"},
      {"no-break space", "\xC2\xA0", "\xFF"},
      {"sharp s", "\xC3\x9F", "\xE1"},
      {"euro sign has no byte", "1\xE2\x82\xAC!", "1!"},
      {"emoji has no byte", "a\xF0\x9F\x98\x80z", "az"},
      {"U+10FFFF, well-formed, no byte",
       "\xF4\x8F\xBF\xBF"
       "A",
       "A"},
      {"C1 control NEL is not a key",
       "\xC2\x85"
       "A",
       "A"},
      {"stray continuation",
       "\x80"
       "A\xBF",
       "A"},
      {"lead then ASCII keeps the ASCII",
       "\xC3"
       "A",
       "A"},
      {"three-byte lead cut after two",
       "\xE2\x94"
       "x",
       "x"},
      {"four-byte lead cut after three",
       "\xF0\x9F\x98"
       "\r",
       "\r"},
      {"cut sequence then ESC sequence", "\xE2\x1B[B", "\x1B[B"},
      {"cut sequence then a whole one", "\xE2\xC3\xA9", "\x82"},
      {"cut sequence then the same lead", "\xE2\x94\xE2\x94\x80", "\xC4"},
      {"leads only, then a whole one", "\xE2\xE2\xF0\xE2\xC3\xE2\x94\x80", "\xC4"},
      {"overlong slash", "\xC0\xAF", ""},
      {"overlong NUL",
       "\xC0\x80"
       "A",
       "A"},
      {"C1h lead", "\xC1\xBF", ""},
      {"overlong e acute, three bytes", "\xE0\x83\xA9", ""},
      {"overlong e acute, four bytes", "\xF0\x80\x83\xA9", ""},
      {"overlong horizontal line",
       "\xF0\x82\x94\x80"
       "B",
       "B"},
      {"surrogate",
       "\xED\xA0\x80"
       "C",
       "C"},
      {"last before surrogates is fine",
       "\xED\x9F\xBF"
       "D",
       "D"},
      {"past U+10FFFF",
       "\xF4\x90\x80\x80"
       "E",
       "E"},
      {"F5h lead", "\xF5\x80\x80\x80", ""},
      {"FEh and FFh",
       "\xFE\xFF"
       "F",
       "F"},
      {"five-byte form", "\xF8\x88\x80\x80\x80", ""},
      {"truncated at the end", "G\xE2\x94", "G"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(FromCaller(c.in)), Hex(c.out));
  }
  // Overlong forms of every upper-half glyph give nothing: a lax decoder would take them.
  ASSERT_EQ(Hex(EncodeOverlong(U'\u00E9', 3)), Hex("\xE0\x83\xA9"));
  // These two checks prove EncodeOverlong against known bytes before the loop relies on it.
  ASSERT_EQ(Hex(EncodeOverlong(U'\u2500', 4)), Hex("\xF0\x82\x94\x80"));
  for (int code = 0x80; code < 0x100; ++code) {
    const char32_t glyph = Cp437ToUnicode(static_cast<uint8_t>(code));
    // Starts one byte above the proper length, so a two-byte glyph is tried in three and four
    // bytes and a three-byte glyph in four. The "A" after it shows that decoding picks up again
    // right behind the refused form.
    for (size_t length = Encode(glyph).size() + 1; length <= 4; ++length) {
      SCOPED_TRACE(testing::Message() << "code " << code << " in " << length << " bytes");
      EXPECT_EQ(Hex(FromCaller(EncodeOverlong(glyph, length) + "A")), Hex("A"));
    }
  }
}

// The control-range glyphs are what the PC showed for 01h-1Fh and 7Fh. A caller's terminal may
// send them (☺ from a symbol picker, § and ¶ from a keyboard), but as bytes they are keys:
// ♪ would be CR, ◘ BS, ← ESC. They are dropped.
TEST(Utf8Codec, ControlRangeGlyphsAreDroppedNotTurnedIntoKeys) {
  std::vector<uint8_t> controls;
  for (int code = 1; code < 0x20; ++code) controls.push_back(static_cast<uint8_t>(code));
  controls.push_back(0x7F);
  for (uint8_t code : controls) {
    const char32_t glyph = Cp437ToUnicode(code);
    SCOPED_TRACE(testing::Message() << "code " << int(code) << " glyph U+" << std::hex
                                    << static_cast<uint32_t>(glyph));
    // A glyph below 80h would be encoded as plain ASCII and pass through, so the check below would
    // not be testing a dropped sequence.
    ASSERT_GE(static_cast<uint32_t>(glyph), 0x80u);
    EXPECT_EQ(Hex(FromCaller("<" + Encode(glyph) + ">")), Hex("<>"));
  }
  // Code 0 shows as a blank: a typed space is just a space.
  EXPECT_EQ(static_cast<uint32_t>(Cp437ToUnicode(0)), uint32_t{' '});
  EXPECT_EQ(FromCaller(" "), " ");
}

TEST(Utf8Codec, SplitSequencesAreCompletedByTheNextCall) {
  const struct {
    const char* name;
    std::vector<Bytes> calls;
    Bytes out;
  } cases[] = {
      {"two bytes split", {"\xC3", "\xA9"}, "\x82"},
      {"three bytes one by one", {"\xE2", "\x94", "\x80"}, "\xC4"},
      {"an empty call in between",
       {"\xE2\x94", "",
        "\x80"
        "A"},
       "\xC4"
       "A"},
      {"broken across calls keeps the ASCII", {"x\xE2\x94", "y"}, "xy"},
      {"overlong check across calls", {"\xE0", "\x83\xA9"}, ""},
      {"surrogate check across calls", {"\xED", "\xA0", "\x80"}, ""},
      {"emoji in four calls",
       {"\xF0", "\x9F", "\x98",
        "\x80"
        "!"},
       "!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Utf8Codec codec;
    Bytes out;
    // All calls share one codec and one output. The second byte's limits depend on the lead, so
    // the codec must remember it: 83h is a valid continuation after E2h, but not after E0h, even
    // when E0h came in an earlier call.
    for (const Bytes& call : c.calls) codec.FromCaller(Data(call), call.size(), out);
    EXPECT_EQ(Hex(out), Hex(c.out));
  }
}

TEST(Utf8Codec, EveryByteRoundTripsThroughTheCallersTerminal) {
  Bytes all;
  for (int code = 0; code < 0x100; ++code) all += static_cast<char>(code);
  const Bytes sent = ToCaller(all);
  EXPECT_EQ(Hex(FromCaller(sent)), Hex(all));
  // Repeats the trip a byte at a time, so that a failure names its code and no neighbouring byte
  // can influence the result.
  for (int code = 0x80; code < 0x100; ++code) {
    SCOPED_TRACE(code);
    const Bytes one(1, static_cast<char>(code));
    EXPECT_EQ(Hex(FromCaller(ToCaller(one))), Hex(one));
  }
}

// Random input built from pieces that meet the decoder's edges: ASCII, whole, cut and overlong
// encodings of glyphs, encodings of any scalar value, and arbitrary bytes.
Bytes RandomInput(std::mt19937& rng) {
  std::uniform_int_distribution<int> pieces(0, 10), kind(0, 6), any_byte(0, 255), ascii(0, 127),
      upper(0x80, 0xFF), scalar(0x80, 0x10FFFF);
  Bytes b;
  for (int n = pieces(rng); n > 0; --n) {
    switch (kind(rng)) {
      case 0: b += static_cast<char>(ascii(rng)); break;
      case 1: b += static_cast<char>(any_byte(rng)); break;
      // Continuation bytes plus C0h and C1h, none of which can begin a well-formed sequence.
      case 2: b += static_cast<char>(std::uniform_int_distribution<int>(0x80, 0xC1)(rng)); break;
      case 3: b += Encode(Cp437ToUnicode(static_cast<uint8_t>(upper(rng)))); break;
      case 4: {
        char32_t c = static_cast<char32_t>(scalar(rng));
        // Encode would turn a surrogate into malformed bytes, so U+20AC, well-formed but without a
        // CP437 byte, takes its place.
        if (c >= 0xD800 && c <= 0xDFFF) c = 0x20AC;
        b += Encode(c);
        break;
      }
      case 5: {
        const char32_t glyph = Cp437ToUnicode(static_cast<uint8_t>(upper(rng)));
        b += EncodeOverlong(glyph, Encode(glyph).size() + 1);
        break;
      }
      default: {
        const Bytes whole = Encode(Cp437ToUnicode(static_cast<uint8_t>(upper(rng))));
        // Keeps at least one byte and loses at least one. The range is valid because glyphs of the
        // upper half take two bytes or more. The next piece may complete the cut sequence or break
        // it.
        b += whole.substr(0, std::uniform_int_distribution<size_t>(1, whole.size() - 1)(rng));
      }
    }
  }
  return b;
}

TEST(Utf8Codec, RandomInputGivesTheSameBytesHoweverItIsSplit) {
  // The fixed seed makes runs repeatable with one standard library; distributions may draw
  // differently in another, so the trace prints the input itself.
  std::mt19937 rng(437);
  int with_upper = 0, with_dropped = 0;
  for (int round = 0; round < 3000; ++round) {
    const Bytes in = RandomInput(rng);
    SCOPED_TRACE(Hex(in));
    const Bytes whole = FromCaller(in);
    // Each output byte is an ASCII input byte copied or the byte of a well-formed sequence.
    ASSERT_EQ(Hex(whole), Hex(ReferenceFromCaller(in)));
    // Both ends are included, so an empty first call and an empty second call are tried too.
    for (size_t at = 0; at <= in.size(); ++at) {
      Utf8Codec codec;
      Bytes out;
      codec.FromCaller(Data(in), at, out);
      codec.FromCaller(Data(in) + at, in.size() - at, out);
      ASSERT_EQ(Hex(out), Hex(whole)) << "split at " << at;
    }
    Utf8Codec codec;
    Bytes out;
    for (size_t at = 0; at < in.size(); ++at) codec.FromCaller(Data(in) + at, 1, out);
    ASSERT_EQ(Hex(out), Hex(whole)) << "byte by byte";

    for (unsigned char c : whole) with_upper += c >= 0x80;
    // Counts rounds, not bytes. A whole sequence shrinking to its one CP437 byte is already enough
    // to make the output shorter.
    with_dropped += whole.size() < in.size();
  }
  // The generator must reach both kinds of output, or the rounds above prove little.
  EXPECT_GT(with_upper, 500);
  EXPECT_GT(with_dropped, 1000);
}

}  // namespace
