#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

// A text field that always holds exactly N characters: N NULs until assigned, then the value
// cut to N or filled up with blanks. Written back to drop files with its trailing blanks.
template <std::size_t N>
class FixedText {
 public:
  FixedText() : text_(N, '\0') {}
  FixedText(std::string_view value) { *this = value; }  // NOLINT: assigning text is the point
  FixedText& operator=(std::string_view value) {
    const std::size_t kept = value.size() < N ? value.size() : N;
    std::string text(value.data(), kept);
    text.append(N - kept, ' ');
    text_ = std::move(text);
    return *this;
  }
  const std::string& str() const { return text_; }
  operator const std::string&() const { return text_; }  // NOLINT
  bool operator==(std::string_view other) const { return text_ == other; }
  static constexpr std::size_t width = N;

 private:
  std::string text_;
};

// The text a write-back puts for a fixed-width field whose value came from `original` in the old
// file: the field with its trailing blanks, unless the original was longer and the field holds its
// first N characters; then the original whole, so that cutting to the width loses nothing the
// BBS wrote.
template <std::size_t N>
std::string WrittenBack(const FixedText<N>& field, std::string_view original) {
  if (original.size() > N && original.substr(0, N) == field.str()) return std::string(original);
  return field.str();
}
