// The local screen saved to the screen-save file across the sysop shell, and put back.
#include <algorithm>
#include <string>

#include "host/atomic_file.h"
#include "host/safe_path.h"
#include "terminal/output.h"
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

// Said after the screen is back, where the sysop sees it, and on standard error for a door
// that draws no screen: the file was left alone (another user's link, say) and why.
void TellScreenNotSaved(Door& door) {
  const std::string message = door.settings.ScreenSaveFile + " not written (" +
                              door.settings.ScreenSaveError + "); screen kept in memory.";
  LocalColour(door, 12, 0);
  LocalWrite(door, message, 1);
  door.host.console.Report(message);
}

}  // namespace

std::string ScreenImage(Door& door) {
  const auto segment = static_cast<uint16_t>(door.settings.VideoSegment);
  std::string image(1, static_cast<char>(kImageMark));
  PutWord(image, segment);
  PutWord(image, 0);
  PutWord(image, kPageBytes);
  image.resize(kHeaderBytes + kPageBytes);
  door.host.video.Read(segment, 0, kPageBytes, reinterpret_cast<uint8_t*>(image.data() + kHeaderBytes));
  return image;
}

bool ScreenSave(Door& door, const std::string& image) {
  std::string& error = door.settings.ScreenSaveError;
  return ReplaceFileAtomically(door.settings.ScreenSaveFile, image, error);
}

void ScreenRestore(Door& door, const std::string& image) {
  const std::string& path = door.settings.ScreenSaveFile;
  std::string saved, error;
  FileIdentity file{};
  // Only the file this door wrote goes, read through the same link rule; a longer one is not it.
  if (ReadFileSafely(path, image.size(), saved, file, error) && saved == image) RemoveFileSafely(path, file);
  const auto segment = static_cast<uint16_t>(WordAt(image, 1));
  const int offset = WordAt(image, 3), length = WordAt(image, 5);
  const int stored = static_cast<int>(image.size()) - kHeaderBytes;
  if (stored > 0)
    door.host.video.Write(segment, static_cast<uint16_t>(offset), std::min(length, stored),
                          reinterpret_cast<const uint8_t*>(image.data() + kHeaderBytes));
  if (!door.settings.ScreenSaveError.empty()) {
    TellScreenNotSaved(door);
    door.settings.ScreenSaveError.clear();
  }
}
