/*
 * Keeps one window of consecutive records in memory and moves it over the file as record numbers
 * fall outside it. Init must run first, because it sets the record size, the window's capacity and
 * the buffer on which the other methods depend. Reads and writes go to the buffer, and LoadWindow
 * flushes changes before it refills that buffer. Flush writes the filled part back as one block,
 * while Truncate flushes first and then cuts both the file and the window.
 */
#include "msgstore/squish_record_file.h"

#include <algorithm>
#include <cstring>

#include "msgstore/file_tools.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"

namespace plat = zelmor::platform;

// Inside a destructor the virtual call runs this class's Flush, not an override. A failed write
// can no longer be reported here.
CachedRecordFile::~CachedRecordFile() {
  (void)Flush();
  if (file_.is_open()) (void)file_.Close();
}

int CachedRecordFile::Init(const std::string& name, int record_size) {
  // A size of zero or less gives capacity 0, which makes ReadRecord and WriteRecord refuse and
  // keeps the divisions from dividing by zero.
  record_size_ = record_size < 0 ? 0 : static_cast<size_t>(record_size);
  capacity_ = record_size_ == 0 ? 0 : kWindowBytes / record_size_;
  // A tenth of the window lies before the requested record, so short steps backwards need no
  // reload. With 12-byte records the capacity is 5333 and the look-back 533, so LoadWindow(1000)
  // starts at record 467.
  look_back_ = capacity_ / 10;
  buffer_.assign(kWindowBytes, std::byte{0});
  first_ = 1;
  count_ = 0;
  dirty_ = false;
  if (plat::PathExists(name)) {
    int err = plat::kDosAccessDenied;
    // Only access denied is tried again; any other result ends the loop at once.
    for (int attempt = 0; attempt < kRetryCount && err == plat::kDosAccessDenied;
         ++attempt) {
      err = file_.Open(name, plat::OpenMode::kReadWrite);
    }
    status_ = err == plat::kDosOk ? 0 : plat::kDosAccessDenied;
  } else {
    status_ = file_.Open(name, plat::OpenMode::kCreate);
  }
  if (status_ == 0 && capacity_ > 0) (void)LoadWindow(1);
  return status_;
}

int CachedRecordFile::LoadWindow(uint32_t n) {
  if (!file_.is_open() || capacity_ == 0) return -1;
  // Unsaved records must reach the file before the buffer is overwritten. If that fails, the
  // window stays where it was, with its contents.
  if (Flush() != 0) return -1;
  first_ = n > look_back_ ? static_cast<uint32_t>(n - look_back_) : 1;
  size_t got = 0;
  status_ = file_.ReadAt(static_cast<int64_t>(first_ - 1) * static_cast<int64_t>(record_size_),
                         buffer_.data(), capacity_ * record_size_, &got);
  if (status_ != plat::kDosOk) got = 0;
  count_ = static_cast<uint32_t>(got / record_size_);
  // Records written later into a gap read as zeros, not as old contents.
  std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(count_ * record_size_),
            buffer_.end(), std::byte{0});
  return status_ == plat::kDosOk ? 0 : -1;
}

int CachedRecordFile::ReadRecord(uint32_t n, std::span<std::byte> record) {
  if (n < 1 || record.size() < record_size_ || capacity_ == 0) return -1;
  if (!InWindow(n)) (void)LoadWindow(n);
  if (!InWindow(n)) return -1;
  std::memcpy(record.data(), buffer_.data() + (n - first_) * record_size_, record_size_);
  return 0;
}

int CachedRecordFile::WriteRecord(uint32_t n, std::span<const std::byte> record) {
  if (n < 1 || record.size() != record_size_ || capacity_ == 0) return -1;
  if (n < first_ || n >= first_ + capacity_) {
    // dirty_ still set after a failed load means the flush failed and the old records are still in
    // the buffer, so nothing may be written over them.
    if (LoadWindow(n) != 0 && dirty_) return -1;
  }
  if (n < first_ || n >= first_ + capacity_) return -1;
  std::memcpy(buffer_.data() + (n - first_) * record_size_, record.data(), record_size_);
  dirty_ = true;
  // A write past the filled part extends it over the gap, whose records are zeros.
  count_ = std::max<uint32_t>(count_, n - first_ + 1);
  return 0;
}

int CachedRecordFile::Flush() {
  if (!dirty_ || count_ == 0 || !file_.is_open()) {
    dirty_ = false;
    return 0;
  }
  status_ = file_.WriteAt(static_cast<int64_t>(first_ - 1) * static_cast<int64_t>(record_size_),
                          buffer_.data(), count_ * record_size_);
  if (status_ != plat::kDosOk) return -1;  // stays dirty: nothing is dropped
  dirty_ = false;
  return 0;
}

uint32_t CachedRecordFile::RecordCount() {
  int64_t size = 0;
  if (!file_.is_open() || record_size_ == 0 || file_.Size(&size) != plat::kDosOk) return 0;
  uint64_t on_disk = static_cast<uint64_t>(size) / record_size_;
  // With 10 records on disk and record 12 just written, the window counts 12 and the larger number
  // wins.
  uint64_t in_window = dirty_ ? first_ - 1 + static_cast<uint64_t>(count_) : 0;
  return static_cast<uint32_t>(std::max(on_disk, in_window));
}

int CachedRecordFile::Truncate(uint32_t n) {
  if (Flush() != 0) return -1;
  int64_t size = 0;
  if (!file_.is_open() || record_size_ == 0 || file_.Size(&size) != plat::kDosOk) return -1;
  // A partial record at the end counts as something to cut.
  if (static_cast<int64_t>(n) * static_cast<int64_t>(record_size_) >= size) return -1;
  status_ = file_.Truncate(static_cast<int64_t>(n) * static_cast<int64_t>(record_size_));
  // Tested first because n - first_ is unsigned and would wrap. With first_ 467 and n 500, the
  // other branch keeps 34 records.
  if (n < first_) {
    count_ = 0;
  } else if (n - first_ + 1 < count_) {
    count_ = n - first_ + 1;
  }
  std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(count_ * record_size_),
            buffer_.end(), std::byte{0});
  return status_;
}
