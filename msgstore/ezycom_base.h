#pragma once

// EzycomBase ('E'): one board of an Ezycom message base. The base path is
// the message-base directory; board b lies in "area<(b-1)/100+1>" as
// "mh<b:05>.bbs" (186-byte headers) and "mt<b:05>.bbs" (texts). The
// directory's bookkeeping files "msgfast.bbs", "msgexprt.bbs",
// "msgreply.bbs" and "msgcount.bbs" are kept for the BBS; last-read words
// lie in "lastcomb.bbs". New files get lower-case names; existing ones are
// found without regard to case. Message numbers are header records from 1.
//
// A message is appended text first, then its header, then the bookkeeping
// records, so a run killed at any moment leaves at worst unreferenced text;
// Open trims a partial header record at the end of the header file.

#include <cstdint>
#include <string>

#include "msgstore/ezycom_codec.h"
#include "msgstore/msg_base.h"
#include "platform/file.h"

class EzycomBase : public MsgBase {
 public:
  // Message numbers are 16-bit in the bookkeeping files and reply links.
  static constexpr int64_t kMaxMessages = 65535;
  static constexpr size_t kWrapWidth = 79;

  // The directory of "lastcomb.bbs" and the size of one user's record in
  // it, for every Ezycom base of the process. An empty directory (the
  // default) means the base path itself; the default record size is that
  // of 1536 boards.
  static void SetLastReadSource(const std::string& system_dir, int64_t record_size);

  EzycomBase();
  ~EzycomBase() override;

  void SetPath(const std::string& path) override;  // as a directory
  void SetBoard(uint16_t board) override;
  int16_t Open() override;
  int16_t Close() override;
  int16_t Erase() override;
  int16_t Create(uint16_t max_msgs, uint16_t keep_days) override;
  bool Exists() override;
  bool AnyFileExists() override;  // the board's header or text file
  uint32_t GetReplyTo() override;
  uint32_t GetFirstReply() override;
  uint32_t GetCurrentMsgNum() override;
  void SeekMsg(uint32_t number) override;
  void NextMsg() override;
  void PrevMsg() override;
  bool MsgFound() override;
  uint32_t GetHighMsgNum() override;
  uint16_t GetBoard() override;
  bool UpdateHeader(uint32_t number, const MsgHeader& header) override;
  uint32_t GetMsgCount() override;
  uint32_t GetLastRead(uint32_t user_key) override;
  void SetLastRead(uint32_t user_key, uint32_t number) override;
  char GetBaseType() override;
  void GetHeader(MsgHeader& header) override;
  void SetHeader(const MsgHeader& header) override;
  void ReadText(MEMMSG* msg) override;  // control lines are not parsed
  // 0 stored; 10 without a board; 107 when a write fails (its DOS error
  // in last_io_result()).
  int16_t StoreMsg(MEMMSG* msg) override;
  void LoadCurrentHeader() override;

  uint32_t GetCurrentMsgId();
  void SetCurrentMsgNum(uint32_t number);  // nothing is read
  bool TestNetAttrBit5() const;            // return receipt requested
  bool FalseStub() const;
  bool TestNetAttrBit7() const;  // is a return receipt
  bool IsFileRequest() const;
  bool TestMsgAttrBit4() const;  // received
  // Deleted, or neither export bit set: the message needs no export.
  bool TestMsgAttrForExport() const;

  const EzycomHeader& msg_header() const { return header_; }
  const std::string& area_directory() const { return area_dir_; }
  int last_io_result() const { return io_result_; }
  std::string HeaderFileName() const;
  std::string TextFileName() const;
  // A bookkeeping file of the base directory ("msgfast.bbs" ...).
  std::string SharedFileName(const char* name) const;

 private:
  std::string AreaDirectory(uint16_t board) const;
  int64_t RecordCount();
  void TrimPartialRecord();
  std::string BuildStoredText(MEMMSG* msg);
  int AppendText(const std::string& bytes);
  void UpdateBookkeeping();

  bool open_ = false;
  zelmor::platform::File mh_;
  zelmor::platform::File mt_;  // read side
  EzycomHeader header_{};
  std::string area_dir_;
  uint16_t board_ = 0;
  int io_result_ = 0;
  int64_t current_ = 0;
  bool found_ = false;
};
