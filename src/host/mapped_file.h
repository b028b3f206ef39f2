#pragma once
#include <cstddef>

// A stretch of a regular file mapped for reading, so a long file is looked at where the kernel
// keeps it instead of being copied block by block. The pages touched count in the process's
// memory until they are dropped or the window is released, so a reader drops what it has read.
//
// A file cut shorter while mapped would kill the process with SIGBUS at the first touch past its
// new end. A handler catches that fault inside a window and puts zero pages over the rest of the
// window instead: the reader sees NULs there (which a text reader drops), and Cut() tells it to
// read the file on as it now is. Any other SIGBUS goes on to the handler that was there before,
// or kills the process as it would have.
class FileWindow {
 public:
  FileWindow() = default;
  // Maps [offset, offset + length) of fd, read-only; offset a multiple of FileWindowAlignment().
  // An empty window when the stretch cannot be mapped (the caller then reads the file instead).
  static FileWindow Map(int fd, unsigned long long offset, std::size_t length);
  ~FileWindow() { Release(); }
  FileWindow(FileWindow&& other) noexcept;
  FileWindow& operator=(FileWindow&& other) noexcept;
  FileWindow(const FileWindow&) = delete;
  FileWindow& operator=(const FileWindow&) = delete;

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return data_ == nullptr; }
  // Whether a page of this window was found cut off from the file and read as zeros.
  bool Cut() const;
  // Gives back the pages of [from, from + length) of the window, page-aligned, which will not be
  // looked at again: they no longer count in the process's memory.
  void Drop(std::size_t from, std::size_t length);
  void Release();

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  int slot_ = -1;  // where the SIGBUS handler finds this window
};

// What a window's offset must be a multiple of: the page size.
std::size_t FileWindowAlignment();
