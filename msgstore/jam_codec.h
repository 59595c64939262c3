#pragma once

// Records of JAM message bases: the 1024-byte base header (.jhr start),
// the 76-byte message header with its subfields (.jhr), the 8-byte index
// record (.jdx) and the 16-byte last-read record (.jlr). Pure codecs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr size_t kJamBaseHeaderSize = 1024;
inline constexpr size_t kJamMsgHeaderSize = 76;
inline constexpr size_t kJamSubfieldHeaderSize = 8;
inline constexpr size_t kJamIndexSize = 8;
inline constexpr size_t kJamLastReadSize = 16;

// Subfield ids.
namespace JamSub {
inline constexpr uint16_t kOAddress = 0;
inline constexpr uint16_t kDAddress = 1;
inline constexpr uint16_t kSenderName = 2;
inline constexpr uint16_t kReceiverName = 3;
inline constexpr uint16_t kMsgId = 4;
inline constexpr uint16_t kReplyId = 5;
inline constexpr uint16_t kSubject = 6;
inline constexpr uint16_t kPid = 7;
inline constexpr uint16_t kTrace = 8;
inline constexpr uint16_t kEnclosedFile = 9;
inline constexpr uint16_t kEnclosedFreq = 11;
inline constexpr uint16_t kFtsKludge = 2000;
inline constexpr uint16_t kSeenBy2D = 2001;
inline constexpr uint16_t kPath2D = 2002;
inline constexpr uint16_t kFlags = 2003;
}  // namespace JamSub

// Attribute bits of the message header.
namespace JamAttr {
inline constexpr uint32_t kLocal = 0x1;
inline constexpr uint32_t kTypeLocal = 0x00800000;
inline constexpr uint32_t kTypeEcho = 0x01000000;
inline constexpr uint32_t kTypeNet = 0x02000000;
inline constexpr uint32_t kDeleted = 0x80000000;
}  // namespace JamAttr

inline constexpr uint32_t kJamNoCrc = 0xFFFFFFFF;

struct JamBaseHeader {
  std::array<uint8_t, 4> Signature{'J', 'A', 'M', 0};
  uint32_t DateCreated = 0;
  uint32_t ModCounter = 0;
  uint32_t ActiveMsgs = 0;
  uint32_t PasswordCRC = kJamNoCrc;
  uint32_t BaseMsgNum = 1;
  // Bytes 24..1023 are reserved; kept as read so that a rewrite does not
  // destroy what another program keeps there.
  std::array<uint8_t, kJamBaseHeaderSize - 24> Reserved{};

  bool SignatureOk() const;
  bool operator==(const JamBaseHeader&) const = default;
};

struct JamMsgHeader {
  std::array<uint8_t, 4> Signature{'J', 'A', 'M', 0};
  uint16_t Revision = 1;
  uint16_t ReservedWord = 0;
  uint32_t SubfieldLen = 0;
  uint32_t TimesRead = 0;
  uint32_t MSGIDcrc = kJamNoCrc;
  uint32_t REPLYcrc = kJamNoCrc;
  uint32_t ReplyTo = 0;
  uint32_t Reply1st = 0;
  uint32_t ReplyNext = 0;
  uint32_t DateWritten = 0;
  uint32_t DateReceived = 0;
  uint32_t DateProcessed = 0;
  uint32_t MessageNumber = 0;
  uint32_t Attribute = 0;
  uint32_t Attribute2 = 0;
  uint32_t Offset = 0;
  uint32_t TxtLen = 0;
  uint32_t PasswordCRC = kJamNoCrc;
  uint32_t Cost = 0;

  bool SignatureOk() const;
  bool operator==(const JamMsgHeader&) const = default;
};

struct JamSubfield {
  uint16_t LoID = 0;
  uint16_t HiID = 0;
  std::string data;  // DatLen bytes
  bool operator==(const JamSubfield&) const = default;
};

struct JamIndexRecord {
  uint32_t UserCRC = kJamNoCrc;
  uint32_t HdrOffset = 0xFFFFFFFF;
  // Navigation skips records of deleted messages. A live message to an
  // empty name also carries the "no CRC" value, so only the offset decides
  // here; such records are checked against their header's deleted bit.
  bool Valid() const { return HdrOffset < 0x80000000u; }
  bool MaybeDeleted() const { return UserCRC == kJamNoCrc; }
  bool operator==(const JamIndexRecord&) const = default;
};

struct JamLastRead {
  uint32_t UserCRC = 0;
  uint32_t UserID = 0;
  uint32_t LastReadMsg = 0;
  uint32_t HighReadMsg = 0;
  bool operator==(const JamLastRead&) const = default;
};

std::array<std::byte, kJamBaseHeaderSize> EncodeJamBaseHeader(
    const JamBaseHeader& h);
[[nodiscard]] bool DecodeJamBaseHeader(std::span<const std::byte> data,
                                       JamBaseHeader* h);

void EncodeJamMsgHeader(const JamMsgHeader& h, std::vector<std::byte>* out);
[[nodiscard]] bool DecodeJamMsgHeader(std::span<const std::byte> data,
                                      JamMsgHeader* h);

void EncodeJamSubfield(const JamSubfield& s, std::vector<std::byte>* out);
// Walks the subfield area; appends every whole subfield to *out. Returns
// false when the area ends inside a subfield (its remains are skipped).
[[nodiscard]] bool DecodeJamSubfields(std::span<const std::byte> data,
                                      std::vector<JamSubfield>* out);

std::array<std::byte, kJamIndexSize> EncodeJamIndex(const JamIndexRecord& r);
[[nodiscard]] bool DecodeJamIndex(std::span<const std::byte> data,
                                  JamIndexRecord* r);

std::array<std::byte, kJamLastReadSize> EncodeJamLastRead(const JamLastRead& r);
[[nodiscard]] bool DecodeJamLastRead(std::span<const std::byte> data,
                                     JamLastRead* r);

// CRC-32 of the text in lower case (A-Z only), start 0xFFFFFFFF, no final
// inversion: the key of index records and of MSGID/REPLY links.
uint32_t JamLowerCrc(std::string_view text);
