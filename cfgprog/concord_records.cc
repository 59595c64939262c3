// Concord CONFIG.DAT (as far as the export reads it), little endian:
//
//   offset  size  meaning
//   0       16    (kept)
//   16      2     u16 size of one MAREAS.DAT record
//   38      4     i32 highest board number in use
//   853     1     u8 count of 64-byte blocks behind the head
//   10434   1     u8 count of address records (at most 30 are used)
//   10435   64*n  blocks (skipped)
//   then    28*m  address records; the address (4 x u16 zone, net, node,
//                 point) at offset 16 of each
//
// Only the first 66 bytes are ever written back (the highest board).
//
// MAREAS.DAT board record, first 405 bytes (strings are length-prefixed,
// the width is the character count plus the length byte):
//
//   0 u16 0x1A9E         2 u16 0x0503        4 u32 flags
//   8 u8 base (0 Hudson, 1 JAM, 2 *.MSG, 3 Squish)
//   9 str79 base path    89 str60 description  150 str12 short name
//   163 str3 group       167 u8 (0)          183 u8 Hudson board
//   184 u8 kind          185 u8 second kind   216 u16  241 u16
//   263 u16 days old     265 u16 days old 2   267 u16 max messages
//   271 u8 address number 273 str60 origin    344 str60 area name

#include "cfgprog/concord_records.h"

#include "cfgprog/bbs_record_fields.h"
#include "cfgprog/mailbox_exporter.h"

namespace concord {

static_assert(kConfigHeadSize == kCfgAddressCount + 1);
static_assert(kName + 61 == kBoardRecordSize);
static_assert(kAddressInRecord + 8 <= kAddressRecordSize);
static_assert(kCfgHighestBoard + 4 <= kConfigWriteBackSize);

bool DecodeConfig(std::span<const std::byte> file, Config* cfg) {
  if (file.size() < kConfigHeadSize) return false;
  for (size_t i = 0; i < kConfigHeadSize; ++i) cfg->head[i] = file[i];
  cfg->record_size = GetWord(file, kCfgRecordSize);
  cfg->highest_board = static_cast<int32_t>(bbs_fields::GetU32(file, kCfgHighestBoard));
  cfg->addresses = {};
  size_t count = bbs_fields::GetU8(file, kCfgAddressCount);
  if (count > kMaxAddresses) count = kMaxAddresses;
  const size_t first = kConfigHeadSize + bbs_fields::GetU8(file, kCfgBlockCount) * kConfigBlockSize;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = first + i * kAddressRecordSize;
    if (at + kAddressRecordSize > file.size()) return false;
    cfg->addresses[i] = bbs_fields::GetAddress(file, at + kAddressInRecord);
  }
  return true;
}

uint8_t FindAddressNumber(const Config& cfg, const FtnAddress& aka) {
  for (size_t i = 0; i < kMaxAddresses; ++i)
    if (SAMEADDR(cfg.addresses[i], aka)) return static_cast<uint8_t>(i + 1);
  return 0;
}

}  // namespace concord
