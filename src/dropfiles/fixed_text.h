#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// A text field that always holds exactly N characters: N NULs until assigned, then the value
// cut to N or filled up with blanks. Written back to drop files with its trailing blanks.
template <std::size_t N>
class FixedText {
 public:
  FixedText() : text_(N, '\0') {}
  FixedText(std::string_view value) { *this = value; }  // NOLINT: assigning text is the point
  FixedText& operator=(std::string_view value) {
    text_.assign(value.substr(0, N));
    text_.resize(N, ' ');
    return *this;
  }
  const std::string& str() const { return text_; }
  operator const std::string&() const { return text_; }  // NOLINT
  bool operator==(std::string_view other) const { return text_ == other; }
  static constexpr std::size_t width = N;

 private:
  std::string text_;
};
