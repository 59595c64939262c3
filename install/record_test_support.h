#pragma once

// Builders of the little-endian fixed records of the foreign configuration
// files, for the importers' tests.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "baselib/address.h"

namespace rectest {

using Record = std::vector<std::byte>;

inline void U16(Record& r, size_t at, uint16_t v) {
  r[at] = std::byte(v & 0xFF);
  r[at + 1] = std::byte(v >> 8);
}
inline void U32(Record& r, size_t at, uint32_t v) {
  U16(r, at, v & 0xFFFF), U16(r, at + 2, v >> 16);
}
inline void Addr(Record& r, size_t at, FtnAddress a) {
  U16(r, at, a.zone), U16(r, at + 2, a.net), U16(r, at + 4, a.node), U16(r, at + 6, a.point);
}
// A length byte, then the characters.
inline void Text(Record& r, size_t at, const std::string& t) {
  r[at] = std::byte(t.size());
  std::memcpy(r.data() + at + 1, t.data(), t.size());
}
inline void Fixed(Record& r, size_t at, const std::string& t) {
  std::memcpy(r.data() + at, t.data(), t.size());
}
inline void Append(Record& out, const Record& r) { out.insert(out.end(), r.begin(), r.end()); }
inline std::string Bytes(const Record& r) {
  return std::string(reinterpret_cast<const char*>(r.data()), r.size());
}

// An extension block of "fastecho.cfg": type, content size, content.
inline Record Block(uint16_t type, const Record& content) {
  // Sized at once: GCC 12 warns falsely on an insert behind 6 bytes.
  Record b(6 + content.size());
  U16(b, 0, type);
  U32(b, 2, static_cast<uint32_t>(content.size()));
  std::copy(content.begin(), content.end(), b.begin() + 6);
  return b;
}

}  // namespace rectest
