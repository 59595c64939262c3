#pragma once

// Records of the Concord BBS files that the mailbox export reads and
// writes: the head of CONFIG.DAT with its address table, and the first
// 405 bytes of a MAREAS.DAT board record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "baselib/address.h"

namespace concord {

inline constexpr size_t kConfigHeadSize = 10435;  // kept in memory
inline constexpr size_t kConfigWriteBackSize = 66;
inline constexpr size_t kConfigBlockSize = 64;
inline constexpr size_t kAddressRecordSize = 28;
inline constexpr size_t kAddressInRecord = 16;
inline constexpr size_t kMaxAddresses = 30;

inline constexpr size_t kCfgRecordSize = 16;       // u16
inline constexpr size_t kCfgHighestBoard = 38;     // i32
inline constexpr size_t kCfgBlockCount = 853;      // u8
inline constexpr size_t kCfgAddressCount = 10434;  // u8

inline constexpr size_t kBoardRecordSize = 405;  // the part the export uses
inline constexpr uint16_t kHeaderWord1 = 0x1A9E;
inline constexpr uint16_t kHeaderWord2 = 0x0503;

// Offsets in the area record.
inline constexpr size_t kHeader1 = 0;
inline constexpr size_t kHeader2 = 2;
inline constexpr size_t kFlags = 4;
inline constexpr size_t kBase = 8;
inline constexpr size_t kBasePath = 9;     // string 79
inline constexpr size_t kDesc = 89;        // string 60
inline constexpr size_t kShortName = 150;  // string 12
inline constexpr size_t kGroupName = 163;  // string 3
inline constexpr size_t kByte167 = 167;
inline constexpr size_t kHudsonBoard = 183;
inline constexpr size_t kKind = 184;
inline constexpr size_t kKind2 = 185;
inline constexpr size_t kWord216 = 216;
inline constexpr size_t kWord241 = 241;
inline constexpr size_t kDaysOld = 263;
inline constexpr size_t kDaysOld2 = 265;
inline constexpr size_t kMaxMsgs = 267;
inline constexpr size_t kAkaNumber = 271;
inline constexpr size_t kOrigin = 273;  // string 60
inline constexpr size_t kName = 344;    // string 60

inline constexpr uint32_t kFlagActive = 0x0001;
inline constexpr uint32_t kFlagAnyGroup = 0x4000;

using AreaBuffer = std::array<std::byte, kBoardRecordSize>;
using ConfigHead = std::array<std::byte, kConfigHeadSize>;

struct Config {
  ConfigHead head{};
  uint16_t record_size = 0;
  int32_t highest_board = 0;
  std::array<FtnAddress, kMaxAddresses> addresses{};  // index 0 is number 1
};

// Decodes CONFIG.DAT as read from offset 0. False when the head or the
// announced address records are not all there.
[[nodiscard]] bool DecodeConfig(std::span<const std::byte> file, Config* cfg);

// The number (1..30) of the first address equal to aka, 0 when none.
uint8_t FindAddressNumber(const Config& cfg, const FtnAddress& aka);

}  // namespace concord
