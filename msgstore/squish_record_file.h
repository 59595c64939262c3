#pragma once

// CachedRecordFile: a file of fixed-size records read and written through
// one 64000-byte window. Records are counted from 1. Writes stay in the
// window until Flush (or a move of the window, or destruction).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/file.h"

class CachedRecordFile {
 public:
  static constexpr size_t kWindowBytes = 64000;

  CachedRecordFile() = default;
  CachedRecordFile(const CachedRecordFile&) = delete;
  CachedRecordFile& operator=(const CachedRecordFile&) = delete;
  virtual ~CachedRecordFile();  // Done: Flush, close

  // Opens name read/write (created when missing) and loads the window at
  // record 1. 0, 5 when the open failed, else the DOS error of creating.
  int Init(const std::string& name, int record_size);

  // 0, or -1 when n is 0 or beyond the records of the file.
  virtual int ReadRecord(uint32_t n, std::span<std::byte> record);
  // 0, or -1 for n 0 or a record of another size; the file grows on Flush.
  virtual int WriteRecord(uint32_t n, std::span<const std::byte> record);
  virtual int Flush();
  // Cuts the file after n records when it holds more; the window forgets
  // the records cut, so a later Flush cannot bring them back. -1 otherwise.
  virtual int Truncate(uint32_t n);
  virtual int LoadWindow(uint32_t n);

  // Whole records in the file, the window's unflushed ones included.
  uint32_t RecordCount();
  int status() const { return status_; }
  bool is_open() const { return file_.is_open(); }
  size_t capacity() const { return capacity_; }
  uint32_t window_first() const { return first_; }
  uint32_t window_count() const { return count_; }

 private:
  bool InWindow(uint32_t n) const { return n >= first_ && n < first_ + count_; }

  size_t record_size_ = 0;
  zelmor::platform::File file_;
  uint32_t first_ = 1;
  uint32_t count_ = 0;
  bool dirty_ = false;
  int status_ = 0;
  size_t capacity_ = 0;
  size_t look_back_ = 0;
  std::vector<std::byte> buffer_;
};
