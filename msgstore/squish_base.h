#pragma once

// SquishBase ('S'): one area in the Squish format: "<base>.sqd" (base
// header and a doubly linked chain of message frames, plus a chain of free
// frames), ".sqi" (12-byte index records: offset, UMSGID, hash) and ".sql"
// (32-bit last-read UMSGIDs by user). New files get lower-case extensions;
// existing ones are found without regard to case.
//
// An open base holds the lock on the first byte of .sqd until Close. A
// message is written frame (header, XMSG and text) first, then the link
// from the previous frame, then its index record, and the base header
// (counters) last; a frame taken from the free chain leaves that chain
// (committed) before it is overwritten. Open repairs what a kill can leave:
// partial or uncommitted index records, index records whose frame is not
// wholly in .sqd, a link from the last frame to an unfinished one.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "msgstore/msg_base.h"
#include "msgstore/squish_codec.h"
#include "msgstore/squish_record_file.h"
#include "platform/file.h"

namespace SquishStatus {
inline constexpr int16_t kLockFailed = 5;        // StoreMsg could not lock
inline constexpr int16_t kNoIndex = 999;         // purge without an index
inline constexpr int16_t kBadHeaderSize = 1001;  // base or frame header size
}  // namespace SquishStatus

class SquishBase : public MsgBase {
 public:
  static constexpr size_t kFreeTableSize = 500;
  static constexpr size_t kBaseNameChars = 78;
  // Last-read records beyond this user key are refused: a stray key must
  // not grow .sql to gigabytes.
  static constexpr uint32_t kMaxLastReadUser = 65535;

  SquishBase();
  ~SquishBase() override;

  void SetPath(const std::string& path) override;  // made absolute
  void SetBaseName(const std::string& name) override;
  int16_t Open() override;
  int16_t Close() override;  // purges to max_msg first
  int16_t Erase() override;
  int16_t Create(uint16_t max_msgs, uint16_t keep_days) override;
  bool Exists() override;
  uint32_t GetReplyTo() override;
  uint32_t GetFirstReply() override;
  uint32_t GetCurrentMsgNum() override;  // 0xFFFFFFFF outside the index
  void SeekMsg(uint32_t number) override;
  void NextMsg() override;
  void PrevMsg() override;
  bool MsgFound() override;
  uint32_t GetHighMsgNum() override;
  uint16_t GetBoard() override;
  bool UpdateHeader(uint32_t number, const MsgHeader& header) override;
  // Unlinks the frame into the free chain and removes its index record.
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

  uint32_t GetHighWater() const { return base_.high_water; }
  uint32_t GetCurrentMsgId() { return GetCurrentMsgNum(); }
  void GotoMsgId(uint32_t id) { SeekMsg(id); }
  uint32_t GetIndexPosition() const { return pos_; }
  bool ReadBaseHeader();
  bool WriteBaseHeader();
  bool Lock();
  bool Unlock();
  bool ReadFrameHeader(uint32_t offset, SquishFrameHeader* header);
  bool WriteFrameHeader(uint32_t offset, const SquishFrameHeader& header);
  // Takes a frame out of the message chain (its neighbours are rewritten).
  bool UnlinkFrame(const SquishFrameHeader& header);
  bool FlushIndex();
  static uint32_t HashName(std::string_view name) { return SquishHashName(name); }
  void SetAttr(bool on, uint32_t mask);
  bool TestAttr4000() const { return xmsg_.attr & SquishAttr::kUid; }
  // A free frame with more room than needed (the smallest such), taken out
  // of the free chain; false when there is none.
  bool FindFreeFrame(uint32_t needed, uint32_t* offset, uint32_t* length);
  void BuildFreeList();
  uint32_t CurrentIndexOffset();  // 0xFFFFFFFF outside the index
  uint32_t CurrentIndexHash();    // 0 outside

  const SquishBaseHeader& base_header() const { return base_; }
  const SquishFrameHeader& frame_header() const { return frame_; }
  const SquishXmsg& xmsg() const { return xmsg_; }
  int last_io_result() const { return io_result_; }
  bool locked() const { return locked_; }

  // The file of one part of the base: ext is "sqd", "sqi" or "sql".
  std::string FileName(const char* ext) const;

 private:
  struct FreeEntry {
    uint32_t offset;
    uint32_t length;
  };

  int16_t OpenDataFile();
  int16_t OpenIndexFile();
  void CloseFiles();
  void DisposeIndex();
  bool ReadIndex(uint32_t n, SquishIndexRecord* rec);
  bool WriteIndex(uint32_t n, const SquishIndexRecord& rec);
  bool DeleteAt(uint32_t position);
  bool AddToFreeChain(uint32_t offset, SquishFrameHeader frame);
  bool TakeFreeFrame(const FreeEntry& entry);
  int16_t AppendFrame(std::string_view text);
  bool WriteFrame(uint32_t offset, const SquishFrameHeader& frame,
                  std::string_view text);
  void Purge();
  void TrimAfterKill();

  int io_result_ = 0;
  zelmor::platform::File sqd_;
  SquishBaseHeader base_{};
  uint32_t base_len_ = kSquishBaseHeaderSize;   // of this base
  uint32_t frame_len_ = kSquishFrameHeaderSize;  // of this base
  bool data_open_ = false;
  bool locked_ = false;
  bool free_built_ = false;
  std::vector<FreeEntry> free_;
  SquishFrameHeader frame_{};
  SquishXmsg xmsg_{};
  bool loaded_ = false;  // frame_ and xmsg_ hold the current message
  uint32_t pos_ = 0;     // 1-based index position
  uint32_t frame_ofs_ = 0;
  uint32_t hash_ = 0;
  std::string base_name_;
  std::unique_ptr<CachedRecordFile> index_;
};
