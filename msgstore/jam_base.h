#pragma once

// JamBase ('J'): one area in the JAM format: "<base>.jhr" (base header and
// message headers), ".jdt" (texts), ".jdx" (index), ".jlr" (last-read
// records). New files get lower-case extensions; existing ones are found
// without regard to case.
//
// Writers lock the first byte of .jhr around every change and re-read the
// base header under the lock. A message is appended text first, then its
// header, then its index record, and the base header (counters) last, so
// that a run killed at any moment leaves no index record pointing at
// nothing. Open repairs what such a kill can leave: a partial index record,
// index records past the end of .jhr, headers and texts behind the last
// indexed message, and a count of active messages one short.

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/zllib.h"
#include "msgstore/jam_codec.h"
#include "msgstore/msg_base.h"
#include "platform/file.h"

class JamBase : public MsgBase {
 public:
  static constexpr size_t kIndexCacheSize = 500;
  static constexpr size_t kMaxSubfieldBytes = 4000;  // when storing

  JamBase();
  ~JamBase() override;

  int16_t Open() override;
  int16_t Close() override;
  int16_t Erase() override;
  int16_t Create(uint16_t max_msgs, uint16_t keep_days) override;
  uint16_t CheckIntegrity() override;
  bool Exists() override;
  uint32_t GetReplyNext() override;
  void SetReplyNext(uint32_t number) override;
  uint32_t GetCurrentMsgNum() override;
  void SeekMsg(uint32_t number) override;
  void NextMsg() override;
  void PrevMsg() override;
  bool MsgFound() override;
  uint32_t GetHighMsgNum() override;
  uint32_t GetLowMsgNum() override;
  uint16_t GetBoard() override;
  bool UpdateHeader(uint32_t number, const MsgHeader& header) override;
  // Rewrites the three reply fields of message `number` as given (the
  // reply linker builds whole chains: Reply1st and each ReplyNext).
  bool UpdateReplyLinks(uint32_t number, uint32_t reply_to, uint32_t reply_1st,
                        uint32_t reply_next);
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

  bool LockAndReadBaseHeader();
  bool WriteBaseHeaderAndUnlock();

  // Batched appends (the tosser's): the messages stored into a base go to
  // memory under one lock, and reach the files (texts, headers, index
  // records, then the base header) when the base is closed or read, so a
  // packet costs one lock and one header read and write per base. Off, every
  // message is written and unlocked at once.
  static void SetBatchAppends(bool on);
  // Whether a batched write failed since the last call (the messages of
  // that batch are not in the base).
  static bool TakeWriteFailure();
  // Closed bases keep their descriptors for the next open of the same path,
  // up to this many bases (0: none). A base another program replaced,
  // removed or changed meanwhile is noticed (inode, link count, sizes,
  // ModCounter) and opened afresh.
  static void SetHandleCacheLimit(size_t bases);
  static void DropHandleCache();
  // The control lines kept in subfields (MSGID, REPLY, PID, FLAGS and the
  // other kludges), verbatim and in their order, as text lines.
  std::string AddKludgesFromSubfields() const;
  void BuildSubfields(const MsgHeader& header);  // the fixed header
  void BuildAddressSubfields(const MsgHeader& header);
  bool TestAttrBit16() const;   // return receipt requested
  bool TestAttrBit17() const;   // is a return receipt
  bool FileRequestFlag() const;

  const JamBaseHeader& base_header() const { return base_header_; }
  const JamMsgHeader& msg_header() const { return msg_header_; }
  const std::vector<JamSubfield>& subfields() const { return subfields_; }
  int last_io_result() const { return io_result_; }

  // The file of one part of the base: ext is "jhr", "jdt", "jdx" or "jlr".
  std::string FileName(const char* ext) const;

 private:
  bool ReadIndex(int64_t record, JamIndexRecord* rec);
  bool WriteIndex(int64_t record, const JamIndexRecord& rec);
  int64_t IndexCount();
  int64_t High();
  // Whether the header at offset is unreadable or carries the deleted bit.
  bool HeaderMarkedDeleted(uint32_t offset);
  void MoveTo(int64_t number, int step);
  void AddSubfield(uint16_t id, std::string_view data);
  void BuildTextSubfields(std::string_view text, size_t body_start,
                          size_t tail_start);
  int16_t AppendMessage(std::string_view body, bool deleted);
  struct TailRepair {
    int64_t index_records = 0;  // whole index records to keep
    int64_t jhr_size = 0;       // .jhr bytes to keep when trim_jhr
    bool trim_jhr = false;
    int64_t jdt_size = 0;       // .jdt bytes to keep when trim_jdt
    bool trim_jdt = false;
    uint32_t active = 0;        // ActiveMsgs when fix_active
    bool fix_active = false;
    std::string what;
  };
  int64_t CountActive(int64_t records);
  bool FindTailDamage(TailRepair* repair);
  void TrimAfterKill();
  bool RepairLocked();
  bool BeginAppends();
  bool FlushPending();
  bool EndAppends();
  bool ReuseCachedHandles();
  void ForgetCachedHandles();
  bool ReadBaseHeader(JamBaseHeader* header);
  bool WriteFixedHeader(uint32_t offset);
  void ParseCurrentStrings();

  zelmor::platform::File jhr_;
  zelmor::platform::File jdt_;
  zelmor::platform::File jdx_;
  JamBaseHeader base_header_{};
  bool locked_ = false;
  int64_t current_ = 0;
  std::vector<JamIndexRecord> cache_;
  int64_t cache_first_ = 0;
  bool index_ok_ = false;
  JamMsgHeader msg_header_{};
  uint32_t msg_offset_ = 0;  // .jhr offset of the loaded header
  std::vector<JamSubfield> subfields_;
  int io_result_ = 0;
  bool open_ = false;
  // The batch of appends under the lock.
  bool session_ = false;
  int64_t jdt_disk_ = 0, jhr_disk_ = 0, jdx_disk_ = 0;  // on disk (jdx: records)
  int64_t jdt_end_ = 0, jhr_end_ = 0, index_end_ = 0;   // with the pending ones
  std::vector<std::byte> jdt_pending_, jhr_pending_, jdx_pending_;
  // The sizes above and known_mod_ are those this object last left the
  // files with; another writer since then shows in them.
  bool sizes_known_ = false;
  uint32_t known_mod_ = 0;
  uint64_t jhr_inode_ = 0;
  std::string subject_;
  std::string sender_;
  std::string receiver_;
  FtnAddress orig_{};
  FtnAddress dest_{};
};
