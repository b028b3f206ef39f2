#include "dropfiles/byte_search.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Each width answers for 64 bytes at a time: which are CRs, and where the first and last
// characters of a text (`last` at `last_at` after `first`) may start, or a NUL is.
struct Plain {
  static uint64_t Crs(const char* at) {
    uint64_t bits = 0;
    for (unsigned i = 0; i < 64; ++i) bits |= static_cast<uint64_t>(at[i] == '\r') << i;
    return bits;
  }
  static uint64_t Suspects(const char* at, char first, char last, std::size_t last_at) {
    uint64_t bits = 0;
    for (unsigned i = 0; i < 64; ++i)
      bits |= static_cast<uint64_t>((at[i] == first && at[i + last_at] == last) || at[i] == '\0') << i;
    return bits;
  }
  static bool AnySuspect256(const char*, char, char, std::size_t) { return true; }
  static bool AnyKeyOrNul256(const char*, char) { return true; }
};

#if defined(__SSE2__)
typedef char Bytes16 __attribute__((vector_size(16)));
typedef unsigned char UBytes16 __attribute__((vector_size(16)));

struct Sse2 {
  static Bytes16 Load(const char* at) {
    Bytes16 bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    return bytes;
  }
  // The sign bits of a compare's result are the marks.
  static uint64_t Marks(Bytes16 hits) { return static_cast<unsigned>(__builtin_ia32_pmovmskb128(hits)); }
  static uint64_t Crs(const char* at) {
    uint64_t bits = 0;
    for (unsigned part = 0; part < 4; ++part) {
      const Bytes16 crs = Load(at + std::size_t{16} * part) == '\r';
      bits |= Marks(crs) << (16 * part);
    }
    return bits;
  }
  static uint64_t Suspects(const char* at, char first, char last, std::size_t last_at) {
    uint64_t bits = 0;
    for (unsigned part = 0; part < 4; ++part) {
      const char* from = at + std::size_t{16} * part;
      const Bytes16 head = Load(from);
      const Bytes16 hits = ((head == first) & (Load(from + last_at) == last)) | (head == 0);
      bits |= Marks(hits) << (16 * part);
    }
    return bits;
  }
  static bool AnySuspect256(const char* at, char first, char last, std::size_t last_at) {
    Bytes16 any = {};
    for (unsigned part = 0; part < 16; ++part) {
      const Bytes16 head = Load(at + std::size_t{16} * part);
      any |= ((head == first) & (Load(at + std::size_t{16} * part + last_at) == last)) | (head == 0);
    }
    return Marks(any) != 0;
  }
  // One byte of the text or a NUL anywhere in 256 bytes: x ^ key is 0 at the key, x itself at a
  // NUL, so the smaller of the two is 0 exactly there. Two operations a byte, not a compare each.
  static bool AnyKeyOrNul256(const char* at, char key) {
    UBytes16 least = ~UBytes16{};
#pragma GCC unroll 16
    for (unsigned part = 0; part < 16; ++part) {
      const UBytes16 bytes = ULoad(at + std::size_t{16} * part);
      least = Min(least, Min(bytes, bytes ^ static_cast<unsigned char>(key)));
    }
    return Marks(least == 0) != 0;
  }
  static UBytes16 ULoad(const char* at) {
    UBytes16 bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    return bytes;
  }
  static UBytes16 Min(UBytes16 a, UBytes16 b) { return a < b ? a : b; }
};
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TIDMRK_HAS_AVX2 1
typedef char Bytes32 __attribute__((vector_size(32)));
typedef unsigned char UBytes32 __attribute__((vector_size(32)));

struct Avx2 {
  __attribute__((target("avx2"))) static Bytes32 Load(const char* at) {
    Bytes32 bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    return bytes;
  }
  __attribute__((target("avx2"))) static uint64_t Marks(Bytes32 hits) {
    return static_cast<uint32_t>(__builtin_ia32_pmovmskb256(hits));
  }
  __attribute__((target("avx2"))) static uint64_t Crs(const char* at) {
    const Bytes32 low = Load(at) == '\r';
    const Bytes32 high = Load(at + 32) == '\r';
    return Marks(low) | Marks(high) << 32;
  }
  __attribute__((target("avx2"))) static uint64_t Suspects(const char* at, char first, char last,
                                                           std::size_t last_at) {
    uint64_t bits = 0;
    for (unsigned part = 0; part < 2; ++part) {
      const char* from = at + std::size_t{32} * part;
      const Bytes32 head = Load(from);
      const Bytes32 hits = ((head == first) & (Load(from + last_at) == last)) | (head == 0);
      bits |= Marks(hits) << (32 * part);
    }
    return bits;
  }
  __attribute__((target("avx2"))) static bool AnySuspect256(const char* at, char first, char last,
                                                            std::size_t last_at) {
    Bytes32 any = {};
    for (unsigned part = 0; part < 8; ++part) {
      const Bytes32 head = Load(at + std::size_t{32} * part);
      any |= ((head == first) & (Load(at + std::size_t{32} * part + last_at) == last)) | (head == 0);
    }
    return Marks(any) != 0;
  }
  __attribute__((target("avx2"))) static bool AnyKeyOrNul256(const char* at, char key) {
    UBytes32 least[2] = {~UBytes32{}, ~UBytes32{}};
#pragma GCC unroll 8
    for (unsigned part = 0; part < 8; ++part) {
      UBytes32 bytes;
      std::memcpy(&bytes, at + std::size_t{32} * part, sizeof bytes);
      const UBytes32 keyed = bytes ^ static_cast<unsigned char>(key);
      UBytes32& into = least[part % 2];
      into = into < bytes ? into : bytes;
      into = into < keyed ? into : keyed;
    }
    const UBytes32 both = least[0] < least[1] ? least[0] : least[1];
    return Marks(both == 0) != 0;
  }
};
#endif

// The lowest set bit's place; 63 when none is set, so finding it needs no test for none.
uint32_t Lowest(uint64_t bits) { return static_cast<uint32_t>(std::countr_zero(bits | uint64_t{1} << 63)); }

// Four entries written whatever the count (a log line holds one CR in 40 to 80 bytes) and the
// list grown by the count, so no branch guesses at it; any more one by one.
[[gnu::always_inline]] inline uint32_t* ListBits(uint64_t bits, std::size_t from, uint32_t* out) {
  const uint32_t base = static_cast<uint32_t>(from);
  const int count = std::popcount(bits);
  for (int k = 0; k < 4; ++k, bits &= bits - 1) out[k] = base + Lowest(bits);
  for (int k = 4; k < count; ++k, bits &= bits - 1) out[k] = base + Lowest(bits);
  return out + count;
}

template <typename Width>
[[gnu::always_inline]] inline std::size_t ListCrsWith(const char* bytes, std::size_t len, uint32_t* crs) {
  uint32_t* out = crs;
  std::size_t from = 0;
  for (; from + 64 <= len; from += 64) out = ListBits(Width::Crs(bytes + from), from, out);
  uint64_t tail = 0;
  for (std::size_t i = from; i < len; ++i) tail |= static_cast<uint64_t>(bytes[i] == '\r') << (i - from);
  out = ListBits(tail, from, out);
  return static_cast<std::size_t>(out - crs);
}

// The byte of text the search looks for first: in a log, capitals are rarer than small letters,
// and those rarer than digits and blanks (a time on every line). The month's capital, mostly.
// Within the first 64 bytes, so a step of 256 always moves on.
constexpr std::size_t kPrefetchAhead = 2048;

std::size_t KeyOffset(std::string_view text) {
  const auto rank = [](char c) {
    if (c >= 'A' && c <= 'Z') return 0;
    if (c >= 'a' && c <= 'z') return 2;
    if ((c >= '0' && c <= '9') || c == ' ') return 3;
    return 1;
  };
  std::size_t best = 0;
  for (std::size_t i = 1; i < std::min<std::size_t>(text.size(), 64); ++i)
    if (rank(text[i]) < rank(text[best])) best = i;
  return best;
}

// The first byte is looked at before the library's compare is called: the tail of every block
// goes through here byte by byte.
bool IsTextOrNul(const char* bytes, std::size_t at, std::size_t end, std::string_view text) {
  if (bytes[at] == '\0') return true;
  return bytes[at] == text.front() && at + text.size() <= end &&
         std::memcmp(bytes + at, text.data(), text.size()) == 0;
}

template <typename Width>
[[gnu::always_inline]] inline std::size_t FindWith(const char* bytes, std::size_t from, std::size_t end,
                                                   std::string_view text) {
  std::size_t at = from;
  // A step looks at 64 starts and reads up to `last_at` bytes past them.
  const std::size_t last_at = text.size() - 1;
  const auto step = [&](std::size_t at) {
    for (uint64_t bits = Width::Suspects(bytes + at, text.front(), text.back(), last_at); bits != 0;
         bits &= bits - 1) {
      const std::size_t suspect = at + Lowest(bits);
      if (IsTextOrNul(bytes, suspect, end, text)) return suspect;
    }
    return end;
  };
  // Most of a log holds no suspect: 256 bytes are cleared at once, first by the one byte of the
  // text least likely in a log, then by its first and last, and only a stretch with a suspect
  // is looked at by the step. With the key and no NUL in [at, at + 256), no start in
  // [at - key_at, at + 256 - key_at) is the text: starts below at are cleared already.
  const std::size_t key_at = KeyOffset(text);
  while (at + 256 + last_at <= end) {
    // A mapped file comes from memory, not from a block just copied into the cache: asked for
    // ahead, it is there sooner (a prefetch never faults, past the end included).
    for (std::size_t line = 0; line < 256; line += 64) __builtin_prefetch(bytes + at + kPrefetchAhead + line);
    if (!Width::AnyKeyOrNul256(bytes + at, text[key_at])) {
      at += 256 - key_at;
      continue;
    }
    if (Width::AnySuspect256(bytes + at, text.front(), text.back(), last_at)) {
      for (std::size_t part = at; part < at + 256; part += 64)
        if (const std::size_t found = step(part); found != end) return found;
    }
    at += 256;
  }
  for (; at + 64 + last_at <= end; at += 64)
    if (const std::size_t found = step(at); found != end) return found;
  for (; at < end; ++at)
    if (IsTextOrNul(bytes, at, end, text)) return at;
  return end;
}

std::size_t ListCrsPlain(const char* bytes, std::size_t len, uint32_t* crs) {
  return ListCrsWith<Plain>(bytes, len, crs);
}
std::size_t FindPlain(const char* bytes, std::size_t from, std::size_t end, std::string_view text) {
  return FindWith<Plain>(bytes, from, end, text);
}
void LfToCrPlain(char* bytes, std::size_t len) {
  for (std::size_t i = 0; i < len; ++i)
    if (bytes[i] == '\n') bytes[i] = '\r';
}
#if defined(__SSE2__)
void LfToCrSse2(char* bytes, std::size_t len) {
  std::size_t at = 0;
  for (; at + 16 <= len; at += 16) {
    Bytes16 block = Sse2::Load(bytes + at);
    // Where an LF is, the compare's lanes are all ones: adding CR - LF there and 0 elsewhere.
    block += (block == '\n') & static_cast<char>('\r' - '\n');
    std::memcpy(bytes + at, &block, sizeof block);
  }
  LfToCrPlain(bytes + at, len - at);
}
std::size_t ListCrsSse2(const char* bytes, std::size_t len, uint32_t* crs) {
  return ListCrsWith<Sse2>(bytes, len, crs);
}
std::size_t FindSse2(const char* bytes, std::size_t from, std::size_t end, std::string_view text) {
  return FindWith<Sse2>(bytes, from, end, text);
}
#endif
#if defined(TIDMRK_HAS_AVX2)
__attribute__((target("avx2"))) void LfToCrAvx2(char* bytes, std::size_t len) {
  std::size_t at = 0;
  for (; at + 32 <= len; at += 32) {
    Bytes32 block = Avx2::Load(bytes + at);
    block += (block == '\n') & static_cast<char>('\r' - '\n');
    std::memcpy(bytes + at, &block, sizeof block);
  }
  LfToCrPlain(bytes + at, len - at);
}
__attribute__((target("avx2"))) std::size_t ListCrsAvx2(const char* bytes, std::size_t len, uint32_t* crs) {
  return ListCrsWith<Avx2>(bytes, len, crs);
}
__attribute__((target("avx2"))) std::size_t FindAvx2(const char* bytes, std::size_t from, std::size_t end,
                                                     std::string_view text) {
  return FindWith<Avx2>(bytes, from, end, text);
}
#endif

}  // namespace

VectorWidth BestVectorWidth() {
#if defined(TIDMRK_HAS_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return VectorWidth::kAvx2;
#endif
#if defined(__SSE2__)
  return VectorWidth::kSse2;
#else
  return VectorWidth::kNone;
#endif
}

std::size_t ListCrs(const char* bytes, std::size_t len, uint32_t* crs, VectorWidth width) {
  switch (width) {
#if defined(TIDMRK_HAS_AVX2)
    case VectorWidth::kAvx2: return ListCrsAvx2(bytes, len, crs);
#endif
#if defined(__SSE2__)
    case VectorWidth::kSse2: return ListCrsSse2(bytes, len, crs);
#endif
    default: return ListCrsPlain(bytes, len, crs);
  }
}

std::size_t FindTextOrNul(const char* bytes, std::size_t from, std::size_t end, std::string_view text,
                          VectorWidth width) {
  switch (width) {
#if defined(TIDMRK_HAS_AVX2)
    case VectorWidth::kAvx2: return FindAvx2(bytes, from, end, text);
#endif
#if defined(__SSE2__)
    case VectorWidth::kSse2: return FindSse2(bytes, from, end, text);
#endif
    default: return FindPlain(bytes, from, end, text);
  }
}

void LfToCr(char* bytes, std::size_t len, VectorWidth width) {
  switch (width) {
#if defined(TIDMRK_HAS_AVX2)
    case VectorWidth::kAvx2: return LfToCrAvx2(bytes, len);
#endif
#if defined(__SSE2__)
    case VectorWidth::kSse2: return LfToCrSse2(bytes, len);
#endif
    default: return LfToCrPlain(bytes, len);
  }
}
