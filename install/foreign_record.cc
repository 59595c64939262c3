/*
 * Reads little-endian fields out of raw records and cuts record files into pieces for the
 * importers. Numbers and addresses are built up from U8, so its one bounds test covers them; texts
 * go through Sub, which clips at the end of the record. ForEachForeignRecord loads the whole file
 * and hands out views into that buffer, so a callback must copy what it wants to keep.
 */
#include "install/foreign_record.h"

#include <algorithm>

#include "baselib/log_hook.h"
#include "baselib/text.h"
#include "msgstore/file_tools.h"

uint8_t ForeignRecord::U8(size_t at) const {
  return at < bytes_.size() ? static_cast<uint8_t>(bytes_[at]) : 0;
}

uint16_t ForeignRecord::U16(size_t at) const {
  return static_cast<uint16_t>(U8(at) | (U8(at + 1) << 8));
}

uint32_t ForeignRecord::U32(size_t at) const {
  // The high word is widened before the shift: as a promoted int, 0x8000 shifted by 16 would
  // overflow.
  return static_cast<uint32_t>(U16(at)) | (static_cast<uint32_t>(U16(at + 2)) << 16);
}

std::span<const std::byte> ForeignRecord::Sub(size_t at, size_t count) const {
  if (at >= bytes_.size()) return {};
  return bytes_.subspan(at, std::min(count, bytes_.size() - at));
}

std::string ForeignRecord::Text(size_t at, size_t width) const {
  // The cap comes before the cast to 8 bits: a width of 300 would otherwise wrap to 44.
  return AZ2STR(Sub(at, width), static_cast<uint8_t>(std::min<size_t>(width, 255)));
}

FtnAddress ForeignRecord::Address(size_t at) const {
  return FtnAddress{U16(at), U16(at + 2), U16(at + 4), U16(at + 6)};
}

bool ReadForeignFile(const std::string& file_name, size_t max_size, std::vector<std::byte>* out) {
  out->clear();
  const int64_t size = GetFileSize(file_name);
  if (size < 0 || static_cast<uint64_t>(size) > max_size) return false;
  out->resize(static_cast<size_t>(size));
  size_t done = 0;
  if (ReadFileHead(file_name, out->data(), out->size(), &done) != 0) return false;
  out->resize(done);
  return true;
}

bool ForEachForeignRecord(const std::string& file_name, size_t record_size,
                          const std::function<void(std::span<const std::byte>)>& take) {
  constexpr size_t kMaxRecordFile = 64u << 20;
  std::vector<std::byte> bytes;
  if (record_size == 0 || !ReadForeignFile(file_name, kMaxRecordFile, &bytes)) return false;
  const std::span<const std::byte> all(bytes);
  // 400 bytes of 181-byte records give two calls; the 38 bytes left over are only logged.
  const size_t whole = bytes.size() / record_size;
  for (size_t i = 0; i < whole; ++i) take(all.subspan(i * record_size, record_size));
  if (bytes.size() % record_size != 0) {
    // The literal is split after \x81 because a hex escape swallows following hex digits, and "be"
    // would be taken as part of it.
    LogHook(-1, file_name + ": unvollst\x84ndiger letzter Datensatz \x81" "bergangen", 255);
  }
  return true;
}
