/*
 * Tracks which message numbers exist in an area and moves a current position among them. Rescan
 * feeds the directory scan through Note into a bitmap for 1 to 9999 and a sorted list above that;
 * Note and Forget then keep both in step with files stored or removed. NextMsg and PrevMsg find a
 * neighbour in these two stores and hand it to SetCurrent, which sets the position or clears it
 * when the number is missing.
 */
#include "msgstore/numbered_files.h"

#include <algorithm>
#include <utility>

#include "platform/dir_scan.h"
#include "platform/file_ops.h"

namespace plat = zelmor::platform;

NumberedFiles::NumberedFiles(NameFn name, ScanFn scan)
    : name_(std::move(name)), scan_(std::move(scan)) {}

void NumberedFiles::Clear() {
  bitmap_.reset();
  high_list_.clear();
}

void NumberedFiles::Rescan() {
  Clear();
  for (int32_t n : scan_()) Note(n);
}

void NumberedFiles::Note(int32_t n) {
  if (n > kBitmapMax) {
    high_numbers_ = true;
    // Inserting at the lower bound keeps the list sorted and free of repeats, which the binary
    // searches and the back() in KnownHighMsgNum rely on.
    auto it = std::lower_bound(high_list_.begin(), high_list_.end(), n);
    if (it == high_list_.end() || *it != n) high_list_.insert(it, n);
  } else if (n > 0) {
    bitmap_.set(static_cast<size_t>(n));
  }
}

void NumberedFiles::Forget(int32_t n) {
  if (n >= 1 && n <= kBitmapMax) bitmap_.reset(static_cast<size_t>(n));
  auto it = std::lower_bound(high_list_.begin(), high_list_.end(), n);
  if (it != high_list_.end() && *it == n) high_list_.erase(it);
}

bool NumberedFiles::MsgExists(int32_t number) const {
  if (number <= 0) return false;
  if (number <= kBitmapMax) return bitmap_.test(static_cast<size_t>(number));
  return plat::PathExists(name_(number));
}

uint32_t NumberedFiles::GetHighMsgNum() const {
  // Once a number above 9999 was noted, the directory is read again; the scan is sorted, so its
  // last entry is the highest.
  if (high_numbers_) {
    std::vector<int32_t> all = scan_();
    return all.empty() ? 0 : static_cast<uint32_t>(all.back());
  }
  for (int32_t n = kBitmapMax; n > 0; --n) {
    if (bitmap_.test(static_cast<size_t>(n))) return static_cast<uint32_t>(n);
  }
  return 0;
}

uint32_t NumberedFiles::KnownHighMsgNum() const {
  if (!high_list_.empty()) return static_cast<uint32_t>(high_list_.back());
  for (int32_t n = kBitmapMax; n > 0; --n) {
    if (bitmap_.test(static_cast<size_t>(n))) return static_cast<uint32_t>(n);
  }
  return 0;
}

uint32_t NumberedFiles::GetLowMsgNum() const {
  std::vector<int32_t> all = scan_();
  return all.empty() ? 2147483647u : static_cast<uint32_t>(all.front());
}

uint32_t NumberedFiles::GetMsgCount() const {
  size_t count = bitmap_.count();
  if (high_numbers_) count += high_list_.size();
  return static_cast<uint32_t>(count);
}

void NumberedFiles::SetCurrent(int32_t number) {
  if (MsgExists(number)) {
    MarkCurrent(number);
  } else {
    current_ = 0;
    found_ = false;
  }
}

void NumberedFiles::MarkCurrent(int32_t number) {
  current_ = number;
  current_name_ = name_(number);
  found_ = true;
}

void NumberedFiles::SeekMsg(uint32_t number) {
  // Goes to one below the wanted number, since NextMsg starts at current_ + 1: 12 gives 11, and 12
  // itself is tried first. The limit is applied before the cast, so a large unsigned number cannot
  // turn negative.
  current_ = static_cast<int32_t>(std::min<uint32_t>(number, kNumberLimit)) - 1;
  NextMsg();
}

void NumberedFiles::NextMsg() {
  int32_t n = current_ + 1;
  while (n <= kBitmapMax && !MsgExists(n)) ++n;
  if (n > kBitmapMax) {
    // Above the bitmap: the next number of the sorted scan, not a walk
    // through every number.
    auto it = std::lower_bound(high_list_.begin(), high_list_.end(), n);
    while (it != high_list_.end() && !MsgExists(*it)) ++it;
    if (it == high_list_.end()) {
      current_ = 0;
      found_ = false;
      return;
    }
    n = *it;
  }
  SetCurrent(n);
}

void NumberedFiles::PrevMsg() {
  int32_t n = current_ - 1;
  if (n > kBitmapMax) {
    // n + 1 is the current number, so the entry before this lower bound is the next one down: with
    // 10000 and 10005 in the list and 10005 current, it steps to 10000.
    auto it = std::lower_bound(high_list_.begin(), high_list_.end(), n + 1);
    while (it != high_list_.begin()) {
      --it;
      if (MsgExists(*it)) {
        SetCurrent(*it);
        return;
      }
    }
    n = kBitmapMax;
  }
  while (n > 0 && !MsgExists(n)) --n;
  SetCurrent(n);
}

std::vector<int32_t> ScanNumberedNames(const std::string& pattern,
                                       bool (*parse)(const std::string& name, int32_t* number)) {
  std::vector<int32_t> numbers;
  zelmor::platform::ScanResult scan = zelmor::platform::ScanDirectory(pattern, 0);
  for (const zelmor::platform::DirEntry& e : scan.entries) {
    int32_t n = 0;
    if (parse(e.name, &n)) numbers.push_back(n);
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}
