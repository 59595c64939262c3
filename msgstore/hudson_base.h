#pragma once

// HudsonBase ('H'): the Hudson message base, one set of files in one
// directory shared by boards 1..200: msginfo.bbs (counters), msgidx.bbs,
// msgtoidx.bbs and msghdr.bbs (one record per message, in step),
// msgtxt.bbs (256-byte text blocks) and lastread.bbs. New files get lower-
// case names; existing ones are found without regard to case.
//
// Writers lock byte 406 of msginfo.bbs and re-read the counters under the
// lock. A message is appended text first, then its header, recipient and
// index records, and the counters last, so that a run killed at any moment
// leaves no index record pointing at nothing. Open repairs what such a
// kill can leave: records missing from one of the three record files,
// partial records and blocks, a whole message whose counters were not yet
// written (its counters are added, nothing is lost).
//
// Reading a message never changes the board selection.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "msgstore/hudson_codec.h"
#include "msgstore/msg_base.h"
#include "platform/file.h"

class HudsonBase : public MsgBase {
 public:
  static constexpr size_t kIndexCacheSize = 250;
  static constexpr uint32_t kMaxTextBlocks = 65280;  // more: base full
  static constexpr uint32_t kMaxLastReadUser = 65535;
  static constexpr int kIoSeekFailed = 2222;
  static constexpr int kIoShortRead = 1111;
  static constexpr int kIoIndexCache = 1000;

  HudsonBase();
  ~HudsonBase() override;

  void SetPath(const std::string& path) override;  // as a directory
  void SetBoard(uint16_t board) override;          // ignored above 200
  int16_t Open() override;
  int16_t Close() override;
  // Refuses (104) when any file of the base exists: one Create must never
  // wipe the messages of 200 boards.
  int16_t Create(uint16_t max_msgs, uint16_t keep_days) override;
  bool Exists() override;         // all five files
  bool AnyFileExists() override;  // any of them, or lastread.bbs
  uint32_t GetReplyTo() override;
  uint32_t GetFirstReply() override;
  uint32_t GetCurrentMsgNum() override;
  void SeekMsg(uint32_t number) override;
  int16_t PrepareAppend() override;
  void NextMsg() override;
  void PrevMsg() override;
  bool MsgFound() override;
  uint32_t GetHighMsgNum() override;
  uint16_t GetBoard() override;
  bool UpdateHeader(uint32_t number, const MsgHeader& header) override;
  bool DeleteMsg(uint32_t number) override;
  uint32_t GetMsgCount() override;
  uint32_t GetLastRead(uint32_t user_key) override;
  void SetLastRead(uint32_t user_key, uint32_t number) override;
  char GetBaseType() override;
  void GetHeader(MsgHeader& header) override;
  void SetHeader(const MsgHeader& header) override;
  void ReadText(MEMMSG* msg) override;
  int16_t StoreMsg(MEMMSG* msg) override;
  void LoadCurrentHeader() override;

  void SeekRecord(int64_t record) { rec_ = record; }
  bool LockAndReadInfo();
  bool WriteInfoAndUnlock();
  uint32_t GetHeaderRecordCount();
  uint16_t GetTotalMsgs() const { return info_.TotalMsgs; }
  uint16_t GetInfoLowMsg() const { return info_.LowMsg; }
  int64_t GetCurrentRecord() const { return rec_; }
  void SetCurrentRecord(int64_t record) { rec_ = record; }
  // Zeros when the file is shorter than the record.
  void ReadLastReadRecord(uint32_t user, HudsonLastRead& record);
  // counts[b - 1] := the highest live message number of board b.
  void CountMsgsPerBoard(std::array<uint16_t, kHudsonBoards>& counts);
  bool TestAttrBit5() const { return hdr_.NetAttr & 0x20; }

  const HudsonHdr& msg_header() const { return hdr_; }
  const HudsonInfo& info() const { return info_; }
  int last_io_result() const { return io_result_; }

  // A file of the base: name in lower case ("msginfo.bbs", ...).
  std::string FileName(const char* name) const { return path_ + name; }

 private:
  bool ReadInfo();
  bool ReadIdx(int64_t record, HudsonIdx* rec);
  int64_t IdxCount();
  bool Wanted(const HudsonIdx& rec) const;
  bool WriteRecords(int64_t record, bool deleted);
  int16_t AppendMessage(std::string_view text, uint8_t board);
  void Unlock();
  void TrimAfterKill();
  void CutFiles(int64_t records, int64_t blocks, std::string& what);
  void AdoptUncounted(int64_t records, std::string& what);

  zelmor::platform::File info_file_;
  zelmor::platform::File idx_;
  zelmor::platform::File toidx_;
  zelmor::platform::File hdr_file_;
  zelmor::platform::File txt_;
  bool open_ = false;
  bool locked_ = false;
  int io_result_ = 0;
  HudsonHdr hdr_{};
  HudsonInfo info_{};
  int64_t rec_ = -1;       // current index record
  int64_t cur_num_ = 0;    // current message number
  bool found_ = false;     // not at an end
  uint16_t board_ = 0;     // 1..200, 0 all boards
  std::vector<HudsonIdx> cache_;
  int64_t cache_first_ = 0;
};
