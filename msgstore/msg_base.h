#pragma once

// The one abstract message base and the common message header. Every storage
// format (packets included) derives from MsgBase and translates between a
// MsgHeader plus the text of a MEMMSG and its own files.

#include <cstdint>
#include <optional>
#include <string>

#include "baselib/zllib.h"

class MEMMSG;

// Format-independent attribute bits of MsgHeader::Attributes.
namespace MsgFlags {
inline constexpr uint32_t Local = 0x1;
inline constexpr uint32_t InTransit = 0x2;
inline constexpr uint32_t Private = 0x4;
inline constexpr uint32_t Received = 0x8;
inline constexpr uint32_t Sent = 0x10;
inline constexpr uint32_t KillSent = 0x20;
inline constexpr uint32_t Hold = 0x80;
inline constexpr uint32_t Crash = 0x100;
inline constexpr uint32_t Direct = 0x400;
inline constexpr uint32_t FileRequest = 0x1000;
inline constexpr uint32_t FileAttach = 0x2000;
inline constexpr uint32_t ReturnReceiptRequest = 0x10000;
inline constexpr uint32_t IsReturnReceipt = 0x20000;
inline constexpr uint32_t Orphan = 0x40000;
inline constexpr uint32_t Scanned = 0x80000;
inline constexpr uint32_t Deleted = 0x80000000;
}  // namespace MsgFlags

// Values of MsgHeader::Kind.
inline constexpr uint8_t kKindLocal = 0;
inline constexpr uint8_t kKindEchomail = 1;
inline constexpr uint8_t kKindNetmail = 2;

// Strings hold at most 255 characters (code page 437 bytes).
inline constexpr size_t kMaxHeaderString = 255;

struct MsgHeader {
  FtnAddress OrigAddr{};
  FtnAddress DestAddr{};  // netmail
  std::string FromName;
  std::string ToName;
  std::string Subject;
  DateTimeRec DateWritten{};
  DateTimeRec DateProcessed{};
  uint32_t Attributes = 0;  // MsgFlags bits
  uint8_t Kind = kKindLocal;  // 2 netmail, 1 echomail, any other value local
  uint32_t ReplyTo = 0;     // number of the message this one answers, 0 none
  uint32_t FirstReply = 0;  // number of the first answer, 0 none
};

// The FTS-0001 attribute word shared by several formats. The one-file-per-
// message kind alone carries Direct, as Hold plus Crash (with_direct).
[[nodiscard]] uint32_t MsgFlagsFromFts1(uint16_t word, bool with_direct);
[[nodiscard]] uint16_t Fts1FromMsgFlags(uint32_t flags, bool with_direct);

// Base kinds by their area base-type letter.
enum class MsgBaseKind : char {
  Hudson = 'H',
  Jam = 'J',
  Squish = 'S',
  MsgDir = 'N',  // one "*.MSG" file per message; the netmail folder
  Ezycom = 'E',
  HdrDat = 'R',
  Html = 'L',
  Packet = 'K',
  Passthrough = 'P',  // no base; never made into an object
};

// Upper or lower case accepted; nullopt for any other letter.
[[nodiscard]] std::optional<MsgBaseKind> MsgBaseKindFromLetter(char letter);

// Status codes shared by all kinds (0 = no error).
namespace MsgStatus {
inline constexpr int16_t kOk = 0;
inline constexpr int16_t kNoMemory = 100;
inline constexpr int16_t kMissingOrLocked = 101;  // file missing, or another program holds it
inline constexpr int16_t kNoDirectory = 102;
inline constexpr int16_t kOpenFailed = 103;
inline constexpr int16_t kCreateFailed = 104;
inline constexpr int16_t kCloseFailed = 105;  // closing a packet file
inline constexpr int16_t kReadError = 106;
inline constexpr int16_t kWriteError = 107;
inline constexpr int16_t kDataAfterEnd = 109;  // data after a packet's logical end
inline constexpr int16_t kNotType2 = 110;
inline constexpr int16_t kShortPacket = 111;  // shorter than its 58-byte header
}  // namespace MsgStatus

// Abstract message base. Never instantiated itself; made by the factory
// (msg_factory.h). Operations report failures through the status word and
// their results; nothing throws. Message numbers are the kind's own.
class MsgBase {
 public:
  MsgBase() = default;
  MsgBase(const MsgBase&) = delete;
  MsgBase& operator=(const MsgBase&) = delete;

  virtual ~MsgBase();  // Done

  virtual void ClearStatus();
  virtual void SetPath(const std::string& path);
  virtual void SetBaseName(const std::string& name);  // default ignores it
  virtual void SetBoard(uint16_t board);              // default ignores it
  virtual void SetDefaultZone(uint16_t zone);
  virtual int16_t Open() = 0;  // 0 = open
  virtual int16_t Close();     // default 0
  virtual int16_t Erase();     // default Close
  // Default makes every missing directory of the path's directory part:
  // 0, or 104 when that fails. Kinds call it first.
  virtual int16_t Create(uint16_t max_msgs, uint16_t keep_days);
  // 0 consistent, 1 file sizes inconsistent, 2 files missing or counts
  // disagree; default 0.
  virtual uint16_t CheckIntegrity();
  virtual bool Exists() = 0;
  // True when at least one file of the base exists; a base that is neither
  // complete (Exists) nor absent is never created over. Default: Exists(),
  // or any entry named path + ".*" (the files of JAM and Squish bases);
  // kinds kept in a directory override it.
  virtual bool AnyFileExists();
  virtual uint32_t GetReplyTo();     // default 0
  virtual uint32_t GetFirstReply();  // default 0
  virtual uint32_t GetReplyNext();   // default 0
  virtual void SetReplyNext(uint32_t number);
  virtual uint32_t GetCurrentMsgNum() = 0;
  // First existing message with a number not below `number` becomes current.
  virtual void SeekMsg(uint32_t number);
  virtual int16_t PrepareAppend();  // default 0
  virtual void NextMsg();
  virtual void PrevMsg();
  virtual bool MsgFound() = 0;
  virtual uint32_t GetHighMsgNum();  // default 0
  virtual uint32_t GetLowMsgNum();   // default 1
  virtual uint16_t GetBoard();       // default 0
  // Rewrites the stored header of message `number`. The default part makes
  // the message current and loads its native header; the result is whether
  // the message was found.
  virtual bool UpdateHeader(uint32_t number, const MsgHeader& header);
  // Marks the message Deleted; false when it does not exist.
  virtual bool DeleteMsg(uint32_t number);
  virtual uint32_t GetMsgCount();  // default 0
  virtual uint32_t GetLastRead(uint32_t user_key);
  virtual void SetLastRead(uint32_t user_key, uint32_t number);
  // Highest existing message becomes current; its number, or 0.
  virtual uint32_t SeekLast();
  virtual char GetBaseType() = 0;
  // Header and text of the current message; 1 for a null message.
  virtual int16_t ReadMsg(MEMMSG* msg);
  // Appends a message; netmail from or to a point gets FMPT/TOPT first. A
  // null message or one without a buffer is not stored: 107.
  virtual int16_t WriteMsg(MEMMSG* msg);
  virtual void GetHeader(MsgHeader& header) = 0;
  virtual void SetHeader(const MsgHeader& header) = 0;
  virtual void ReadHeader(MEMMSG* msg);
  // Default parses the message's control lines; kinds load the text first.
  virtual void ReadText(MEMMSG* msg);
  virtual int16_t StoreMsg(MEMMSG* msg) = 0;
  virtual void LoadCurrentHeader();  // default status := 0

  int16_t status() const { return status_; }
  const std::string& path() const { return path_; }
  uint16_t default_zone() const { return default_zone_; }

 protected:
  int16_t status_ = 0;
  std::string path_;
  uint16_t default_zone_ = 0;
};
