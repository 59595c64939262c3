#pragma once

// NumberedFiles: the numbers and position of an area kept as one file per
// message ("<n>.msg", "<n:08>.htm"). A bitmap holds the numbers 1 to 9999
// present; higher numbers are kept as the sorted list the directory scan
// found. The owner gives the file name of a number and the directory scan.

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class NumberedFiles {
 public:
  static constexpr int32_t kBitmapMax = 9999;
  static constexpr int32_t kNumberLimit = 99999999;  // never used or above

  using NameFn = std::function<std::string(int32_t)>;
  using ScanFn = std::function<std::vector<int32_t>()>;  // sorted, unique

  NumberedFiles(NameFn name, ScanFn scan);
  // The functions refer to the owner; a copy would refer to the wrong one.
  NumberedFiles(const NumberedFiles&) = delete;
  NumberedFiles& operator=(const NumberedFiles&) = delete;

  void Rescan();
  void Clear();
  void Note(int32_t number);
  void Forget(int32_t number);

  bool MsgExists(int32_t number) const;
  uint32_t GetHighMsgNum() const;
  // The highest number seen by the last scan or noted since, without
  // reading the directory again.
  uint32_t KnownHighMsgNum() const;
  uint32_t GetLowMsgNum() const;  // 2147483647 when there is none
  uint32_t GetMsgCount() const;

  void SetCurrent(int32_t number);
  // Positions on a number just stored.
  void MarkCurrent(int32_t number);
  void SeekMsg(uint32_t number);
  void NextMsg();
  void PrevMsg();
  bool MsgFound() const { return found_ && current_ != 0; }
  uint32_t GetCurrentMsgNum() const { return static_cast<uint32_t>(current_); }

  const std::string& current_name() const { return current_name_; }
  void set_current_name(std::string name) { current_name_ = std::move(name); }

 private:
  NameFn name_;
  ScanFn scan_;
  std::bitset<kBitmapMax + 1> bitmap_;
  bool high_numbers_ = false;
  std::vector<int32_t> high_list_;  // numbers above 9999, sorted
  int32_t current_ = 0;
  std::string current_name_;
  bool found_ = false;
};

// The message numbers of the files matching pattern (a DOS wildcard) whose
// names parse, sorted and without repeats.
std::vector<int32_t> ScanNumberedNames(const std::string& pattern,
                                       bool (*parse)(const std::string& name, int32_t* number));
