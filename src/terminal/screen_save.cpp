// The local screen saved to the screen-save file across the sysop shell, and put back.
#include <filesystem>
#include <fstream>
#include <system_error>

#include "host/atomic_file.h"
#include "terminal/sysop_shell.h"

namespace {

constexpr uint8_t kImageMark = 0xFD;
constexpr int kHeaderBytes = 7;
constexpr int kPageBytes = 4000;  // 25 rows of 80 cells, two bytes each

void PutWord(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

int WordAt(const std::string& image, size_t at) {
  return static_cast<uint8_t>(image[at]) | (static_cast<uint8_t>(image[at + 1]) << 8);
}

// At most `most` bytes of the file; "" when it cannot be read (gone, a directory).
std::string FileStart(const std::string& path, size_t most) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(most, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(most));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

}  // namespace

std::string ScreenImage(Door& door) {
  const auto segment = static_cast<uint16_t>(door.settings.VideoSegment);
  std::string image(1, static_cast<char>(kImageMark));
  PutWord(image, segment);
  PutWord(image, 0);
  PutWord(image, kPageBytes);
  for (int at = 0; at < kPageBytes; ++at)
    image += static_cast<char>(door.host.video.Peek(segment, static_cast<uint16_t>(at)));
  return image;
}

bool ScreenSave(Door& door, const std::string& image) {
  std::string error;
  return ReplaceFileAtomically(door.settings.ScreenSaveFile, image, error);
}

void ScreenRestore(Door& door, const std::string& image) {
  const std::string& path = door.settings.ScreenSaveFile;
  if (FileStart(path, image.size() + 1) == image) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  const auto segment = static_cast<uint16_t>(WordAt(image, 1));
  const int offset = WordAt(image, 3), length = WordAt(image, 5);
  for (int k = 0; k < length && kHeaderBytes + k < static_cast<int>(image.size()); ++k)
    door.host.video.Poke(segment, static_cast<uint16_t>(offset + k), static_cast<uint8_t>(image[kHeaderBytes + k]));
}
