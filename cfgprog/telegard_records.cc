// Telegard 3.10 records as far as the export uses them (little endian;
// strings are length-prefixed, width = characters + the length byte).
//
// CONFIG.TG, first 8612 bytes: 2 string = data directory.
//
// MAREAS.DAT, 380-byte records, board n = record n from 0:
//   0 str40 area name        41 str40 base directory   82 str8 base file name
//   100 str40  141 str40  182 str40 (network texts)
//   264 u16 max messages     266 u16 days old 2
//   270 u8 base (1 JAM, 2 Squish)   271 u8 kind (1 local, 2 netmail, 3 other)
//   274 str50 origin         325..328 u8 x 4 (network bytes)
//   329 u8 network number (1..20)   339 u8 (network byte)
//
// MAREAS.IDX, 11-byte records, record 0 is no entry:
//   0 str8 file name (upper case)   9 i16 MAREAS.DAT record, -1 free
//
// NETWORK.DAT, one 1076-byte record:
//   0 + 39 * i  20 entries, each starting with the address (4 x u16)
//   831 u8 x 4 -> 325..328   836 str40 -> 100   877 str40 -> 141
//   918 u8 -> 339            1009 str40 -> 182

#include "cfgprog/telegard_records.h"

#include "cfgprog/bbs_record_fields.h"
#include "cfgprog/mailbox_exporter.h"

namespace telegard {

static_assert(kOrigin + 51 == kNetBytes);
static_assert(kNet182 + 41 <= kMaxMsgs);
static_assert(kNet339 < kBoardRecordSize);
static_assert(kIndexNumber + 2 == kIndexRecordSize);
static_assert(kNetworkEntries * kNetworkEntrySize <= kNw831);
static_assert(kNw1009 + 41 <= kNetworkSize);
static_assert(kNw836 + 41 == kNw877 && kNw877 + 41 == kNw918);

std::string DataDirectory(std::span<const std::byte> config) {
  if (config.size() <= kCfgDataDir) return {};
  const size_t len = bbs_fields::GetU8(config, kCfgDataDir);
  if (kCfgDataDir + 1 + len > config.size()) return {};
  return GetPascalString(config, kCfgDataDir, 255);
}

uint8_t FindNetwork(const NetworkRecord& net, const FtnAddress& aka) {
  for (size_t i = 0; i < kNetworkEntries; ++i) {
    if (SAMEADDR(bbs_fields::GetAddress(net, i * kNetworkEntrySize), aka))
      return static_cast<uint8_t>(i + 1);
  }
  return 0;
}

namespace {

void FillText(const NetworkRecord& net, size_t from, std::span<std::byte> rec, size_t to) {
  if (GetPascalString(rec, to, 40).empty())
    PutPascalString(rec, to, 40, GetPascalString(net, from, 40));
}

void FillByte(const NetworkRecord& net, size_t from, std::span<std::byte> rec, size_t to) {
  if (bbs_fields::GetU8(rec, to) == 0) bbs_fields::PutU8(rec, to, bbs_fields::GetU8(net, from));
}

}  // namespace

void FillNetworkFields(const NetworkRecord& net, std::span<std::byte> rec) {
  FillText(net, kNw836, rec, kNet100);
  FillText(net, kNw877, rec, kNet141);
  FillText(net, kNw1009, rec, kNet182);
  if (GetPascalString(rec, kNet182, 40).empty()) PutPascalString(rec, kNet182, 40, kDefault182);
  for (size_t i = 0; i < 4; ++i) FillByte(net, kNw831 + i, rec, kNetBytes + i);
  FillByte(net, kNw918, rec, kNet339);
}

IndexEntry DecodeIndexEntry(std::span<const std::byte> rec) {
  IndexEntry e;
  e.name = GetPascalString(rec, kIndexName, 8);
  e.number = static_cast<int16_t>(GetWord(rec, kIndexNumber));
  return e;
}

std::array<std::byte, kIndexRecordSize> EncodeIndexEntry(const IndexEntry& entry) {
  std::array<std::byte, kIndexRecordSize> rec{};
  PutPascalString(rec, kIndexName, 8, entry.name);
  PutWord(rec, kIndexNumber, static_cast<uint16_t>(entry.number));
  return rec;
}

}  // namespace telegard
