#pragma once

// Bounded little-endian reads of the fixed records of the BBS programs'
// configuration files. Every read stays inside the record; a field that
// would reach past it reads as zero or empty.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "baselib/address.h"

namespace bbsrec {

inline uint8_t U8(std::span<const std::byte> rec, size_t at) {
  return at < rec.size() ? static_cast<uint8_t>(rec[at]) : 0;
}

inline uint16_t U16(std::span<const std::byte> rec, size_t at) {
  if (at + 2 > rec.size()) return 0;
  return static_cast<uint16_t>(U8(rec, at) | (U8(rec, at + 1) << 8));
}

// Zone, net, node, point as four words.
inline FtnAddress Address(std::span<const std::byte> rec, size_t at) {
  if (at + 8 > rec.size()) return {};
  return {U16(rec, at), U16(rec, at + 2), U16(rec, at + 4), U16(rec, at + 6)};
}

// A length byte followed by the characters; a length larger than the
// field (max_len characters) or the record is cut to what is there.
inline std::string LengthText(std::span<const std::byte> rec, size_t at, size_t max_len) {
  if (at >= rec.size()) return {};
  size_t len = U8(rec, at);
  if (len > max_len) len = max_len;
  if (len > rec.size() - at - 1) len = rec.size() - at - 1;
  std::string out(len, '\0');
  for (size_t i = 0; i < len; ++i) out[i] = static_cast<char>(rec[at + 1 + i]);
  return out;
}

// A fixed field of width characters, ended early by a NUL.
inline std::string FixedText(std::span<const std::byte> rec, size_t at, size_t width) {
  std::string out;
  for (size_t i = 0; i < width && at + i < rec.size(); ++i) {
    const char c = static_cast<char>(rec[at + i]);
    if (c == '\0') break;
    out += c;
  }
  return out;
}

}  // namespace bbsrec
