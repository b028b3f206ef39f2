#pragma once
#include <array>

// A few descriptors taken at start-up and given back just before the drop file is written back,
// so that a door which ran out of descriptors during the call (many watchers, a BBS that left
// many open) can still read the old file, walk to its directory and write the new one.
class SpareDescriptors {
 public:
  // Enough for the write-back's directory walk, its reads and its temporary file.
  static constexpr int kCount = 8;
  SpareDescriptors();
  ~SpareDescriptors();
  SpareDescriptors(const SpareDescriptors&) = delete;
  SpareDescriptors& operator=(const SpareDescriptors&) = delete;

  // Closes them; the next kCount descriptors the process opens can be had. Later calls do nothing.
  void Release();
  int Held() const;

 private:
  std::array<int, kCount> fds_;
};
