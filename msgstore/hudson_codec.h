#pragma once

// Records of the Hudson message base: msginfo.bbs (one record), msgidx.bbs,
// msgtoidx.bbs and msghdr.bbs (one record per message, in step), msgtxt.bbs
// (256-byte text blocks) and lastread.bbs (one record per user). Strings
// are Pascal strings: a length byte and a fixed room of characters. Pure
// codecs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kHudsonBoards = 200;
inline constexpr size_t kHudsonInfoSize = 406;
inline constexpr size_t kHudsonIdxSize = 3;
inline constexpr size_t kHudsonToIdxSize = 36;
inline constexpr size_t kHudsonHdrSize = 187;
inline constexpr size_t kHudsonBlockSize = 256;
inline constexpr size_t kHudsonBlockText = 255;
inline constexpr size_t kHudsonLastReadSize = 400;

inline constexpr uint16_t kHudsonDeletedNum = 0xFFFF;

struct HudsonInfo {
  uint16_t LowMsg = 1;
  uint16_t HighMsg = 0;
  uint16_t TotalMsgs = 0;
  std::array<uint16_t, kHudsonBoards> ActiveMsgs{};  // boards 1..200
  bool operator==(const HudsonInfo&) const = default;
};

struct HudsonIdx {
  uint16_t MsgNum = 0;  // 0xFFFF: deleted
  uint8_t Board = 0;
  bool operator==(const HudsonIdx&) const = default;
};

struct HudsonHdr {
  uint16_t MsgNum = 0;
  uint16_t PrevReply = 0;
  uint16_t NextReply = 0;
  uint16_t TimesRead = 0;
  uint16_t StartBlock = 0;
  uint16_t NumBlocks = 0;
  uint16_t DestNet = 0;
  uint16_t DestNode = 0;
  uint16_t OrigNet = 0;
  uint16_t OrigNode = 0;
  uint8_t DestZone = 0;
  uint8_t OrigZone = 0;
  uint16_t Cost = 0;
  uint8_t MsgAttr = 0;
  uint8_t NetAttr = 0;
  uint8_t Board = 0;
  std::string PostTime;  // up to 5 characters, "HH:II"
  std::string PostDate;  // up to 8, "MM-DD-YY"
  std::string WhoTo;     // up to 35
  std::string WhoFrom;   // up to 35
  std::string Subject;   // up to 72
  bool operator==(const HudsonHdr&) const = default;
};

// MsgAttr bits.
namespace HudsonMsgAttr {
inline constexpr uint8_t kDeleted = 0x01;
inline constexpr uint8_t kUnmovedNet = 0x02;
inline constexpr uint8_t kNetmail = 0x04;
inline constexpr uint8_t kPrivate = 0x08;
inline constexpr uint8_t kReceived = 0x10;
inline constexpr uint8_t kUnmovedEcho = 0x20;
inline constexpr uint8_t kLocal = 0x40;
}  // namespace HudsonMsgAttr

using HudsonLastRead = std::array<uint16_t, kHudsonBoards>;

std::array<std::byte, kHudsonInfoSize> EncodeHudsonInfo(const HudsonInfo& i);
[[nodiscard]] bool DecodeHudsonInfo(std::span<const std::byte> data, HudsonInfo* i);

std::array<std::byte, kHudsonIdxSize> EncodeHudsonIdx(const HudsonIdx& r);
[[nodiscard]] bool DecodeHudsonIdx(std::span<const std::byte> data, HudsonIdx* r);

std::array<std::byte, kHudsonToIdxSize> EncodeHudsonToIdx(std::string_view name);
[[nodiscard]] bool DecodeHudsonToIdx(std::span<const std::byte> data, std::string* name);

// Strings longer than their room are cut to it.
std::array<std::byte, kHudsonHdrSize> EncodeHudsonHdr(const HudsonHdr& h);
// A length byte beyond its room reads as the room.
[[nodiscard]] bool DecodeHudsonHdr(std::span<const std::byte> data, HudsonHdr* h);

// One block: the length byte and up to 255 characters, zero-padded.
std::array<std::byte, kHudsonBlockSize> EncodeHudsonBlock(std::string_view text);
// The characters of a block (a length byte above 255 cannot occur).
[[nodiscard]] bool DecodeHudsonBlock(std::span<const std::byte> data, std::string* text);

std::array<std::byte, kHudsonLastReadSize> EncodeHudsonLastRead(const HudsonLastRead& r);
[[nodiscard]] bool DecodeHudsonLastRead(std::span<const std::byte> data, HudsonLastRead* r);
