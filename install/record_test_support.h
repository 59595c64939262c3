#pragma once

// Builders of the little-endian fixed records of the foreign configuration
// files, for the importers' tests.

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
  Record b(6);
  U16(b, 0, type);
  U32(b, 2, static_cast<uint32_t>(content.size()));
  Append(b, content);
  return b;
}

}  // namespace rectest
