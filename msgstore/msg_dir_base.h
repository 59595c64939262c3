#pragma once

// MsgDirBase ('N'): one file per message, "<n>.msg" with the 190-byte
// stored-message header, the text and a NUL; the netmail folder and every
// area of type 'N'. A bitmap holds the numbers 1 to 9999 present; higher
// numbers are kept as the sorted list the directory scan found. Files are
// opened only for the moment of one operation (mailers and editors share
// the directory); names are matched without regard to case.

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "baselib/zllib.h"
#include "msgstore/msg_base.h"
#include "msgstore/msg_dir_codec.h"

class MsgDirBase : public MsgBase {
 public:
  static constexpr int32_t kBitmapMax = 9999;
  static constexpr int32_t kNumberLimit = 99999999;  // never used or above

  MsgDirBase();
  ~MsgDirBase() override;

  void SetPath(const std::string& path) override;  // as a directory
  int16_t Open() override;                        // 102: no directory
  // Removes the message files and the last-read file; other files of the
  // directory are left alone.
  int16_t Erase() override;
  int16_t Create(uint16_t max_msgs, uint16_t keep_days) override;
  bool Exists() override;
  uint32_t GetCurrentMsgNum() override;
  void SeekMsg(uint32_t number) override;
  void NextMsg() override;
  void PrevMsg() override;
  bool MsgFound() override;
  uint32_t GetHighMsgNum() override;
  uint32_t GetLowMsgNum() override;  // 2147483647 when there is none
  bool UpdateHeader(uint32_t number, const MsgHeader& header) override;
  bool DeleteMsg(uint32_t number) override;  // removes the file at once
  uint32_t GetMsgCount() override;
  uint32_t GetLastRead(uint32_t user_key) override;
  void SetLastRead(uint32_t user_key, uint32_t number) override;
  char GetBaseType() override;
  void GetHeader(MsgHeader& header) override;
  void SetHeader(const MsgHeader& header) override;
  void ReadHeader(MEMMSG* msg) override;  // the text is read with it
  int16_t StoreMsg(MEMMSG* msg) override;

  void SetCost(uint16_t cost);
  bool MsgExists(int32_t number);
  void ScanMsgNumbers();
  bool AuditFlag() const;

  const MsgFileHeader& file_header() const { return header_; }
  const std::string& current_file() const { return current_name_; }
  std::string MsgFileName(int32_t number) const;

 private:
  void SetCurrent(int32_t number);
  std::vector<int32_t> ScanNumbers() const;

  MsgFileHeader header_{};
  std::bitset<kBitmapMax + 1> bitmap_;
  bool high_numbers_ = false;
  std::vector<int32_t> high_list_;  // numbers above 9999, sorted
  int32_t current_ = 0;
  std::string current_name_;
  bool found_ = false;
  uint16_t cost_ = 0;
};
