#pragma once

// Bounded little-endian access to records of other programs' binary files.
// A field that reaches past the record reads as zero or as an empty text,
// so a cut record never leads to a read past its buffer; the importers test
// the record length before they trust a record.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "baselib/address.h"

class ForeignRecord {
 public:
  explicit ForeignRecord(std::span<const std::byte> bytes) : bytes_(bytes) {}

  size_t size() const { return bytes_.size(); }
  uint8_t U8(size_t at) const;
  uint16_t U16(size_t at) const;
  uint32_t U32(size_t at) const;
  // A zero-terminated text in a field of width bytes (at most 255 read).
  std::string Text(size_t at, size_t width) const;
  // Zone, net, node and point as four 16-bit words.
  FtnAddress Address(size_t at) const;
  std::span<const std::byte> Sub(size_t at, size_t count) const;

 private:
  std::span<const std::byte> bytes_;
};

// A whole foreign file, refused above max_size bytes. False for a missing
// or unreadable file.
bool ReadForeignFile(const std::string& file_name, size_t max_size, std::vector<std::byte>* out);

// At most max_len characters of text.
inline std::string Cut(std::string text, size_t max_len) {
  if (text.size() > max_len) text.resize(max_len);
  return text;
}

// Calls take for every whole record of record_size bytes of a file of
// such records. An incomplete last record is passed over with a log line.
// False when the file is missing or unreadable.
bool ForEachForeignRecord(const std::string& file_name, size_t record_size,
                          const std::function<void(std::span<const std::byte>)>& take);
