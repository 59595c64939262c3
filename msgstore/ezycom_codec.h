#pragma once

// Records of the Ezycom message base: the 186-byte message header of an
// "mh<board>.bbs" file, the 8-byte "msgfast.bbs" record and the positions
// inside the per-board bookkeeping files. Pure codec.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "baselib/zllib.h"

inline constexpr size_t kEzycomHeaderSize = 186;
inline constexpr size_t kEzycomFastSize = 8;
inline constexpr size_t kEzycomToMax = 35;
inline constexpr size_t kEzycomFromMax = 35;
inline constexpr size_t kEzycomSubjectMax = 72;

// Message attribute bits.
namespace EzyMsgAttr {
inline constexpr uint8_t kDeleted = 0x01;
inline constexpr uint8_t kNetPending = 0x02;  // netmail not yet exported
inline constexpr uint8_t kPrivate = 0x08;
inline constexpr uint8_t kReceived = 0x10;
inline constexpr uint8_t kEchoPending = 0x20;  // echomail not yet exported
inline constexpr uint8_t kLocal = 0x40;
}  // namespace EzyMsgAttr

// Net attribute bits (netmail only).
namespace EzyNetAttr {
inline constexpr uint8_t kKillSent = 0x01;
inline constexpr uint8_t kSent = 0x02;
inline constexpr uint8_t kFileAttach = 0x04;
inline constexpr uint8_t kCrash = 0x08;
inline constexpr uint8_t kFileRequest = 0x10;
inline constexpr uint8_t kReturnReceiptRequest = 0x20;
inline constexpr uint8_t kIsReturnReceipt = 0x80;
}  // namespace EzyNetAttr

struct EzycomHeader {
  uint16_t ReplyTo = 0;
  uint16_t SeeAlso = 0;  // first reply
  uint32_t TextStart = 0;
  uint32_t TextLength = 0;
  FtnAddress Dest{};
  FtnAddress Orig{};
  uint16_t Cost = 0;
  uint8_t MsgAttr = 0;
  uint8_t NetAttr = 0;
  uint8_t ExtAttr = 0;
  uint32_t Posted = 0;    // packed DOS date and time
  uint32_t Received = 0;  // packed
  std::string ToName;     // at most 35 characters
  std::string FromName;   // at most 35
  std::string Subject;    // at most 72

  bool operator==(const EzycomHeader&) const = default;
};

// Strings longer than their field are cut to it.
std::array<std::byte, kEzycomHeaderSize> EncodeEzycomHeader(const EzycomHeader& h);
// False when fewer than 186 bytes are given. A length byte larger than its
// field is taken as the field's maximum.
[[nodiscard]] bool DecodeEzycomHeader(std::span<const std::byte> data, EzycomHeader* h);

struct EzycomFastRecord {
  uint32_t ToKey = 0;  // EzycomRecipientKey of the recipient field
  uint16_t Board = 0;
  uint16_t Number = 0;
};
std::array<std::byte, kEzycomFastSize> EncodeEzycomFast(const EzycomFastRecord& r);
[[nodiscard]] bool DecodeEzycomFast(std::span<const std::byte> data, EzycomFastRecord* r);

// CRC-32 from 0xFFFFFFFF over the upper-cased recipient, not inverted.
uint32_t EzycomRecipientKey(std::string_view to_name);

// Index of a board's last-read word inside one user's "lastcomb.bbs"
// record: every group of 16 boards is led by a word of its own.
constexpr uint32_t EzycomLastReadWordIndex(uint16_t board) {
  uint32_t b = board == 0 ? 0 : board - 1u;
  return b + b / 16 + 1;
}

// Sizes of the bookkeeping files as the base creates them; each holds one
// byte or word per board.
inline constexpr int64_t kEzycomExportFileSize = 1536;
inline constexpr int64_t kEzycomReplyFileSize = 1536;
inline constexpr int64_t kEzycomCountFileSize = 3072;
// One user's "lastcomb.bbs" record for the 1536 boards: 96 groups of 16
// last-read words, each led by one word.
inline constexpr int64_t kEzycomLastCombRecordSize = 1536 / 16 * 17 * 2;
