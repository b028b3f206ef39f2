#include "dropfiles/byte_search.h"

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
};

#if defined(__SSE2__)
typedef char Bytes16 __attribute__((vector_size(16)));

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
};
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TIDMRK_HAS_AVX2 1
typedef char Bytes32 __attribute__((vector_size(32)));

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

bool IsTextOrNul(const char* bytes, std::size_t at, std::size_t end, std::string_view text) {
  if (bytes[at] == '\0') return true;
  return at + text.size() <= end && std::memcmp(bytes + at, text.data(), text.size()) == 0;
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
  // Most of a log holds no suspect: 256 bytes are cleared at once, and only a stretch with one
  // is looked at by the step.
  for (; at + 256 + last_at <= end; at += 256) {
    if (!Width::AnySuspect256(bytes + at, text.front(), text.back(), last_at)) continue;
    for (std::size_t part = at; part < at + 256; part += 64)
      if (const std::size_t found = step(part); found != end) return found;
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
