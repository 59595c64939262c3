#pragma once

// MsgDirBase ('N'): one file per message, "<n>.msg" with the 190-byte
// stored-message header, the text and a NUL; the netmail folder and every
// area of type 'N'. A bitmap holds the numbers 1 to 9999 present; higher
// numbers are kept as the sorted list the directory scan found. Files are
// opened only for the moment of one operation (mailers and editors share
// the directory); names are matched without regard to case. A new message
// is written whole under a temporary name and then linked to its number,
// never replacing a file, so a failed write leaves no "<n>.msg" behind.

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/zllib.h"
#include "msgstore/msg_base.h"
#include "msgstore/numbered_files.h"
#include "msgstore/msg_dir_codec.h"

class MsgDirBase : public MsgBase {
 public:
  static constexpr int32_t kBitmapMax = NumberedFiles::kBitmapMax;
  static constexpr int32_t kNumberLimit = NumberedFiles::kNumberLimit;  // never used or above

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
  const std::string& current_file() const { return numbers_.current_name(); }
  std::string MsgFileName(int32_t number) const;

 private:
  static constexpr int64_t kEmptyFileAge = 3600;  // seconds

  std::vector<int32_t> ScanNumbers() const;
  bool ResolveDirectory();
  static bool WriteTemporary(const std::string& temp, std::string_view bytes);
  int LinkToNumber(const std::string& temp, int32_t n);

  MsgFileHeader header_{};
  NumberedFiles numbers_;
  uint16_t cost_ = 0;
  std::string dir_native_;  // resolved directory, with its trailing '/'
  unsigned temp_serial_ = 0;
};
