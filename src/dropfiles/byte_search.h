#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// The byte searches under the line reader, in the widest vectors the processor offers. Each
// width gives the same results; the choice only changes the speed.
enum class VectorWidth { kNone, kSse2, kAvx2 };

// The widest this processor can run.
VectorWidth BestVectorWidth();

// Writes the offsets of the CRs in bytes[0, len) to crs in order and returns their count. It
// may write up to four entries past them.
std::size_t ListCrs(const char* bytes, std::size_t len, uint32_t* crs, VectorWidth width = BestVectorWidth());

// The first offset in [from, end) at which a NUL is or all of `text` stands before end; end when
// there is none. `text` is not empty.
std::size_t FindTextOrNul(const char* bytes, std::size_t from, std::size_t end, std::string_view text,
                          VectorWidth width = BestVectorWidth());

// Turns every LF in bytes[0, len) into a CR: a file with Unix line ends read by the CR rules.
void LfToCr(char* bytes, std::size_t len, VectorWidth width = BestVectorWidth());
