#pragma once

// Records of the Telegard 3.10 files that the mailbox export reads and
// writes: CONFIG.TG (for the data directory), MAREAS.DAT, MAREAS.IDX and
// NETWORK.DAT.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "baselib/address.h"

namespace telegard {

inline constexpr size_t kConfigReadSize = 8612;
inline constexpr size_t kCfgDataDir = 2;  // length-prefixed string

inline constexpr size_t kBoardRecordSize = 380;
inline constexpr size_t kName = 0;       // string 40
inline constexpr size_t kDir = 41;       // string 40
inline constexpr size_t kFileName = 82;  // string 8, the index key
inline constexpr size_t kNet100 = 100;   // string 40
inline constexpr size_t kNet141 = 141;   // string 40
inline constexpr size_t kNet182 = 182;   // string 40
inline constexpr size_t kMaxMsgs = 264;
inline constexpr size_t kDaysOld2 = 266;
inline constexpr size_t kBase = 270;
inline constexpr size_t kKind = 271;
inline constexpr size_t kOrigin = 274;    // string 50
inline constexpr size_t kNetBytes = 325;  // 4 bytes
inline constexpr size_t kNetNumber = 329;
inline constexpr size_t kNet339 = 339;
inline constexpr char kDefault182[] = "s35000";

inline constexpr size_t kIndexRecordSize = 11;
inline constexpr size_t kIndexName = 0;    // string 8
inline constexpr size_t kIndexNumber = 9;  // i16, -1 free

inline constexpr size_t kNetworkSize = 1076;
inline constexpr size_t kNetworkEntries = 20;
inline constexpr size_t kNetworkEntrySize = 39;
inline constexpr size_t kNw836 = 836;    // string 40 -> 100
inline constexpr size_t kNw877 = 877;    // string 40 -> 141
inline constexpr size_t kNw1009 = 1009;  // string 40 -> 182
inline constexpr size_t kNw831 = 831;    // 4 bytes -> 325..328
inline constexpr size_t kNw918 = 918;    // byte -> 339

using AreaBuffer = std::array<std::byte, kBoardRecordSize>;
using NetworkRecord = std::array<std::byte, kNetworkSize>;

// The data directory string of CONFIG.TG as read (the first 8612 bytes or
// fewer); empty when the string is not all there.
std::string DataDirectory(std::span<const std::byte> config);

// The number (1..20) of the first network entry whose address equals aka.
uint8_t FindNetwork(const NetworkRecord& net, const FtnAddress& aka);

// Copies the network's fields into the empty or zero fields of rec.
void FillNetworkFields(const NetworkRecord& net, std::span<std::byte> rec);

struct IndexEntry {
  std::string name;
  int16_t number = -1;
};
IndexEntry DecodeIndexEntry(std::span<const std::byte> rec);
std::array<std::byte, kIndexRecordSize> EncodeIndexEntry(const IndexEntry& entry);

}  // namespace telegard
