#pragma once

// A buffered stream over one open packet file: reads through a large
// window, writes through a buffer that is flushed when full, on Seek and
// on Flush. Internal to PktBase.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/file.h"

class PktStream {
 public:
  // The buffer is left uninitialised: every byte is written before it is
  // read, and a packet per link and per inbound file opens one.
  explicit PktStream(size_t buffer_size)
      : buf_(std::make_unique_for_overwrite<std::byte[]>(buffer_size)), buf_size_(buffer_size) {}

  [[nodiscard]] int Open(std::string_view path, zelmor::platform::OpenMode mode);
  [[nodiscard]] int Close();  // flushes first; the first error
  const std::string& native_path() const { return file_.native_path(); }

  // Up to count bytes; *got less than count at the end of the file.
  [[nodiscard]] int Read(void* out, size_t count, size_t* got);
  // Bytes up to a NUL, at most max. The NUL is consumed but not stored;
  // *nul tells whether it was met. *got < max and !*nul means the end of
  // the file came first.
  [[nodiscard]] int ReadUntilNul(char* out, size_t max, size_t* got,
                                 bool* nul);
  // Skips up to and including the next NUL; *skipped counts the bytes.
  [[nodiscard]] int SkipPastNul(size_t* skipped, bool* nul);
  [[nodiscard]] int Write(const void* data, size_t count);
  [[nodiscard]] int Seek(int64_t position);
  // Writes what waits in the buffer (no commit to disk).
  [[nodiscard]] int Flush();
  int64_t position() const { return base_ + static_cast<int64_t>(writing_ ? wlen_ : rpos_); }
  int64_t size() const;

 private:
  [[nodiscard]] int Refill(bool* eof);
  [[nodiscard]] int FlushWrites();

  zelmor::platform::File file_;
  std::unique_ptr<std::byte[]> buf_;
  size_t buf_size_ = 0;
  int64_t base_ = 0;   // file offset of buf_[0]
  size_t rpos_ = 0;    // reading: next byte of the window
  size_t rlen_ = 0;    // reading: bytes in the window
  size_t wlen_ = 0;    // writing: bytes waiting
  bool writing_ = false;
  int64_t file_size_ = 0;
};
