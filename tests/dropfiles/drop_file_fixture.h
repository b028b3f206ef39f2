#pragma once
// What the drop-file tests share: a fresh directory holding the one drop file, the format's Load
// and Write run on it, and text split and joined at CR LF.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dropfiles/caller_record.h"
#include "dropfiles/line_reader.h"
#include "fakes/fakes.h"

using Lines = std::vector<std::string>;

// The lines of CR LF text; a last line without its CR LF counts too.
inline Lines SplitCrLf(const std::string& text) {
  Lines lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

inline std::string FileBytes(const std::filesystem::path& path) { return ReadFileBytes(path.string()); }

inline std::string JoinCrLf(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

inline std::string JoinLf(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// CR LF text as a Unix editor would save it, LF ending each line; "" when a line holds a CR or
// an LF of its own, which the same file with LF line ends could not hold.
inline std::string WithUnixLineEnds(const std::string& crlf_text) {
  const Lines lines = SplitCrLf(crlf_text);
  for (const std::string& line : lines)
    if (line.find_first_of("\r\n") != std::string::npos) return "";
  std::string text = JoinLf(lines);
  if (!crlf_text.ends_with("\r\n") && !text.empty()) text.pop_back();
  return text;
}

// `size` bytes, each drawn from `alphabet` by `random`.
inline std::string ScrambledBytes(std::mt19937& random, const std::string& alphabet, int size) {
  std::uniform_int_distribution<int> pick(0, static_cast<int>(alphabet.size()) - 1);
  std::string bytes;
  for (int i = 0; i < size; ++i) bytes.push_back(alphabet[pick(random)]);
  return bytes;
}

// Each test gets its own directory, removed afterwards; path_ is the drop file in it.
class DropFileTest : public ::testing::Test {
 protected:
  using LoadFn = void (*)(CallerRecord&);
  using WriteFn = bool (*)(const CallerRecord&, int, std::string&);

  explicit DropFileTest(std::string file_name) : file_name_(std::move(file_name)) {}
  void SetUp() override {
    dir_ = MakeTempDir();
    path_ = dir_ + "/" + file_name_;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The drop file holding `bytes`, read into `caller` (as the door hands it over) by `load`.
  CallerRecord LoadFile(const std::string& bytes, LoadFn load, CallerRecord caller = {}) const {
    WriteFileBytes(path_, bytes);
    caller.DropFilePath = path_;
    load(caller);
    return caller;
  }
  // The drop file after a write-back that must succeed (empty when there is no file).
  std::string WriteFile(WriteFn write, const CallerRecord& caller, int minutes_left) const {
    std::string error;
    EXPECT_TRUE(write(caller, minutes_left, error)) << error;
    return std::filesystem::exists(path_) ? ReadFileBytes(path_) : "";
  }

  // The drop file's lines as the door's line reader sees them.
  Lines FileLines() const {
    Lines lines;
    std::string error;
    EXPECT_TRUE(ReadAllLines(path_, lines, error)) << error;
    return lines;
  }

  std::string dir_;
  std::string path_;

 private:
  std::string file_name_;
};
