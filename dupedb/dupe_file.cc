// The duplicate database file, little-endian, no padding:
//
//   offset  size  field
//   0       10    signature "ZLMDUPEREC", no length byte
//   10      2     data level, 14
//   12      2     keys per block, 15
//   14      ...   area records, each followed by its blocks
//   ...     12    end marker: 12 zero bytes (a block count of 0 ends)
//   ...     14    trailer: the 14 header bytes again
//
// Area record, 12 bytes:
//   0  4  area CRC (signed, the file orders areas by it)
//   4  4  duplicate count
//   8  4  block count, at least 1
// Block, 68 bytes:
//   0  4  key count, 0..15
//   4  4  day number the block was started
//   8  60 15 keys, unused slots 0
//
// Only the signatures are tested on reading, not the two words.

#include "dupedb/dupe_file.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

constexpr std::string_view kSignature = "ZLMDUPEREC";
constexpr size_t kSignatureSize = 10;
constexpr size_t kHeaderSize = 14;
constexpr size_t kAreaRecordSize = 12;
constexpr size_t kBlockSize = 68;
constexpr size_t kEndMarkerSize = 12;
constexpr uint16_t kDataLevel = 14;

constexpr size_t kBlockKeysOffset = 8;

static_assert(kSignature.size() == kSignatureSize);
static_assert(kHeaderSize == kSignatureSize + 2 + 2);
static_assert(kBlockSize == kBlockKeysOffset + 4 * kKeysPerBlock);
static_assert(kAreaRecordSize == 3 * 4 && kAreaRecordSize == kEndMarkerSize);

// Bounded little-endian reader over the file image.
class Reader {
 public:
  explicit Reader(std::span<const std::byte> data) : data_(data) {}

  [[nodiscard]] size_t left() const { return data_.size() - pos_; }

  // Returns false, consuming nothing, when fewer than 4 bytes remain.
  [[nodiscard]] bool ReadI32(int32_t* value) {
    if (left() < 4) return false;
    const std::byte* p = data_.data() + pos_;
    const uint32_t v = std::to_integer<uint32_t>(p[0]) | std::to_integer<uint32_t>(p[1]) << 8 |
                       std::to_integer<uint32_t>(p[2]) << 16 |
                       std::to_integer<uint32_t>(p[3]) << 24;
    *value = static_cast<int32_t>(v);
    pos_ += 4;
    return true;
  }

  // A header at the current position with our signature; consumes it.
  [[nodiscard]] bool ReadSignedHeader() {
    if (left() < kHeaderSize) return false;
    const bool match = std::memcmp(data_.data() + pos_, kSignature.data(), kSignatureSize) == 0;
    if (match) pos_ += kHeaderSize;
    return match;
  }

 private:
  std::span<const std::byte> data_;
  size_t pos_ = 0;
};

class Writer {
 public:
  explicit Writer(size_t size) : out_(size) {}

  void PutI32(int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
      out_[pos_++] = static_cast<std::byte>((v >> (8 * i)) & 0xff);
    }
  }
  void PutU16(uint16_t value) {
    out_[pos_++] = static_cast<std::byte>(value & 0xff);
    out_[pos_++] = static_cast<std::byte>(value >> 8);
  }
  void PutHeader() {
    std::memcpy(out_.data() + pos_, kSignature.data(), kSignatureSize);
    pos_ += kSignatureSize;
    PutU16(kDataLevel);
    PutU16(kKeysPerBlock);
  }
  std::vector<std::byte> Take() { return std::move(out_); }

 private:
  std::vector<std::byte> out_;
  size_t pos_ = 0;
};

}  // namespace

std::vector<std::byte> EncodeDupeFile(const DupeDatabase& db) {
  size_t size = kHeaderSize + kEndMarkerSize + kHeaderSize;
  for (const auto& [crc, area] : db.areas()) {
    if (area.blocks.empty()) continue;
    size += kAreaRecordSize + kBlockSize * area.blocks.size();
  }
  Writer w(size);  // zero-filled, which makes the end marker
  w.PutHeader();
  for (const auto& [crc, area] : db.areas()) {
    if (area.blocks.empty()) continue;
    w.PutI32(crc);
    w.PutI32(area.dupes);
    w.PutI32(static_cast<int32_t>(area.blocks.size()));
    for (const DupeBlock& b : area.blocks) {
      w.PutI32(b.count);
      w.PutI32(b.date);
      for (int32_t key : b.keys) w.PutI32(key);
    }
  }
  for (size_t i = 0; i < kEndMarkerSize / 4; ++i) w.PutI32(0);
  w.PutHeader();
  return w.Take();
}

namespace {

// One block at the reader; false on a key count outside 0..15.
bool ReadBlock(Reader& r, DupeBlock* b) {
  int32_t count = 0;
  int32_t date = 0;
  // The caller made sure a whole block is left.
  if (!r.ReadI32(&count) || !r.ReadI32(&date)) return false;
  if (count < 0 || count > kKeysPerBlock) return false;
  b->count = count;
  b->date = date;
  for (int i = 0; i < kKeysPerBlock; ++i) {
    int32_t key = 0;
    if (!r.ReadI32(&key)) return false;
    // Slots past the count are unused, whatever the file holds there.
    b->keys[static_cast<size_t>(i)] = i < count ? key : 0;
  }
  return true;
}

}  // namespace

DupeFileResult DecodeDupeFile(std::span<const std::byte> data, DupeDatabase* db) {
  Reader r(data);
  if (!r.ReadSignedHeader()) return DupeFileResult::kBadHeader;
  for (;;) {
    int32_t crc = 0;
    int32_t dupes = 0;
    int32_t blocks = 0;
    if (!r.ReadI32(&crc) || !r.ReadI32(&dupes) || !r.ReadI32(&blocks)) {
      return DupeFileResult::kIncomplete;
    }
    if (blocks == 0) break;
    if (blocks < 0) return DupeFileResult::kBadRecord;
    if (static_cast<uint64_t>(blocks) * kBlockSize > r.left()) {
      return DupeFileResult::kIncomplete;
    }
    std::deque<DupeBlock> area_blocks(static_cast<size_t>(blocks));
    for (DupeBlock& b : area_blocks) {
      if (!ReadBlock(r, &b)) return DupeFileResult::kBadRecord;
    }
    db->AddLoadedArea(crc, dupes, std::move(area_blocks));
  }
  if (!r.ReadSignedHeader()) return DupeFileResult::kIncomplete;
  return DupeFileResult::kOk;
}
