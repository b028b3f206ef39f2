// The vectorised byte searches give what a byte-by-byte look gives, in every width this processor runs.
#include "dropfiles/byte_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<VectorWidth> WidthsHere() {
  std::vector<VectorWidth> widths{VectorWidth::kNone};
  if (BestVectorWidth() != VectorWidth::kNone) widths.push_back(VectorWidth::kSse2);
  if (BestVectorWidth() == VectorWidth::kAvx2) widths.push_back(VectorWidth::kAvx2);
  return widths;
}

// Bytes where CRs, LFs and a few letters come often, so every 64-byte step holds several of each.
std::string Bytes(std::mt19937& random, std::size_t size) {
  const char alphabet[] = {'\r', '\n', 'D', 'e', 'c', 'x', '\0'};
  std::uniform_int_distribution<int> pick(0, 6);
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes.push_back(alphabet[pick(random)]);
  return bytes;
}

TEST(ByteSearch, ListsEveryCrInOrder) {
  std::mt19937 random(1200);
  for (std::size_t size : {0, 1, 63, 64, 65, 200, 4096}) {
    const std::string bytes = Bytes(random, size);
    std::vector<uint32_t> expected;
    for (std::size_t i = 0; i < size; ++i)
      if (bytes[i] == '\r') expected.push_back(static_cast<uint32_t>(i));
    for (VectorWidth width : WidthsHere()) {
      std::vector<uint32_t> crs(size + 8);
      crs.resize(ListCrs(bytes.data(), bytes.size(), crs.data(), width));
      EXPECT_EQ(crs, expected) << "size " << size << ", width " << int(width);
    }
  }
}

std::size_t FindByHand(const std::string& bytes, std::size_t from, std::size_t end, const std::string& text) {
  for (std::size_t at = from; at < end; ++at) {
    if (bytes[at] == '\0') return at;
    if (at + text.size() <= end && bytes.compare(at, text.size(), text) == 0) return at;
  }
  return end;
}

TEST(ByteSearch, TurnsEveryLfIntoACrAndNothingElse) {
  std::mt19937 random(1201);
  for (std::size_t size : {0, 1, 15, 16, 17, 31, 32, 33, 200, 4099}) {
    std::string bytes = Bytes(random, size);
    bytes += "\x8a\x0b\x09";  // bytes near LF, and one with LF's low bits, stay as they are
    std::string expected = bytes;
    for (char& c : expected)
      if (c == '\n') c = '\r';
    for (VectorWidth width : WidthsHere()) {
      std::string turned = bytes;
      LfToCr(turned.data(), turned.size(), width);
      EXPECT_EQ(turned, expected) << "size " << size << ", width " << int(width);
    }
  }
}

TEST(ByteSearch, FindsTheFirstTextOrNul) {
  std::mt19937 random(1201);
  // Mostly letters, so a hit is tens of bytes away and the vector steps run between hits.
  const char alphabet[] = {'D', 'e', 'c', 'x', 'x', 'x', 'x', 'x', 'x', '\n', '\r', '\0'};
  std::uniform_int_distribution<int> pick(0, 11);
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes.push_back(alphabet[pick(random)]);
  // NULs in the first half only: the second half's finds are texts, far apart.
  std::replace(bytes.begin() + 10000, bytes.end(), '\0', 'x');
  std::uniform_int_distribution<std::size_t> place(0, bytes.size());
  for (const std::string text : {"Dec", "D", "ec", "Decx"}) {
    for (int trial = 0; trial < 300; ++trial) {
      std::size_t from = place(random);
      std::size_t end = place(random);
      if (from > end) std::swap(from, end);
      const std::size_t expected = FindByHand(bytes, from, end, text);
      for (VectorWidth width : WidthsHere())
        ASSERT_EQ(FindTextOrNul(bytes.data(), from, end, text, width), expected)
            << text << " in [" << from << ", " << end << "), width " << int(width);
    }
  }
}

// Where the text's rarest byte (its capital) is rare, whole stretches are passed on that byte
// alone: a text at every place around their edges, or a lone NUL, is still found first.
TEST(ByteSearch, FindsARareTextWhereverItLiesAmongTheStretches) {
  std::mt19937 random(1202);
  const char filler[] = {'a', 'e', 'c', ' ', '1', '3', ':', '\r', '\n'};
  std::uniform_int_distribution<int> pick(0, 8);
  std::string plain;
  for (int i = 0; i < 1400; ++i) plain.push_back(filler[pick(random)]);
  for (const std::string text : {"Dec", "31 Dec", "c D", "ec"}) {
    for (std::size_t at = 0; at < 800; ++at) {
      for (const std::string& planted : {text, std::string(1, '\0')}) {
        std::string bytes = plain;
        bytes.replace(at, planted.size(), planted);
        const std::size_t from = at % 3 == 0 ? 0 : at % 200;
        const std::size_t expected = FindByHand(bytes, from, bytes.size(), text);
        for (VectorWidth width : WidthsHere())
          ASSERT_EQ(FindTextOrNul(bytes.data(), from, bytes.size(), text, width), expected)
              << text << " with " << (planted == text ? "it" : "a NUL") << " at " << at << " from " << from
              << ", width " << int(width);
      }
    }
  }
}

}  // namespace
