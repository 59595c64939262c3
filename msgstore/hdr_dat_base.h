#pragma once

// HdrDatBase ('R'): an area kept in two files named after the base path:
// "<path>.hdr" with one 325-byte header record per message and
// "<path>.dat" with the texts back to back. Message numbers are record
// positions from 1; deleting only sets a flag. No index, lock or last-read
// file: one writer at a time. New files get lower-case extensions; existing
// ones are found without regard to case.
//
// A message is appended text first, then its header record; Open trims a
// partial record that a killed writer left at the end of ".hdr".

#include <cstdint>
#include <string>

#include "msgstore/hdr_dat_codec.h"
#include "msgstore/msg_base.h"
#include "platform/file.h"

class HdrDatBase : public MsgBase {
 public:
  HdrDatBase();
  ~HdrDatBase() override;

  // SetPath keeps the path as given: a file name without extension.
  int16_t Open() override;
  int16_t Close() override;
  int16_t Erase() override;
  int16_t Create(uint16_t max_msgs, uint16_t keep_days) override;
  bool Exists() override;
  uint32_t GetReplyTo() override;
  uint32_t GetFirstReply() override;  // always 0
  uint32_t GetCurrentMsgNum() override;
  void SeekMsg(uint32_t number) override;
  void NextMsg() override;
  void PrevMsg() override;
  bool MsgFound() override;
  uint32_t GetHighMsgNum() override;
  bool UpdateHeader(uint32_t number, const MsgHeader& header) override;
  uint32_t GetMsgCount() override;
  uint32_t GetLastRead(uint32_t user_key) override;  // always 0
  void SetLastRead(uint32_t user_key, uint32_t number) override;
  char GetBaseType() override;
  void GetHeader(MsgHeader& header) override;
  void SetHeader(const MsgHeader& header) override;
  void ReadText(MEMMSG* msg) override;  // control lines are not parsed
  // 9 when the base is not open, 8 for a message without a buffer, 107
  // when a write fails (its DOS error in last_io_result()).
  int16_t StoreMsg(MEMMSG* msg) override;
  void LoadCurrentHeader() override;

  uint32_t GetCurrentMsgId();
  void SetCurrentMsgNum(uint32_t number);  // nothing is read
  // Deleted (status bit 0) or sent (attribute bit 3).
  bool StatusBitsSet() const;

  const HdrDatRecord& record() const { return record_; }
  int last_io_result() const { return io_result_; }
  std::string FileName(const char* ext) const;  // "hdr" or "dat"

 private:
  int64_t RecordCount();
  void TrimPartialRecord();

  bool open_ = false;
  zelmor::platform::File hdr_;
  zelmor::platform::File dat_;
  int64_t current_ = 0;
  HdrDatRecord record_{};
  int io_result_ = 0;
  bool found_ = false;
};
