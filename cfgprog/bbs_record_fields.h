#pragma once

// Byte, double-word and address fields of a fixed-size foreign BBS record
// (beside the word and string helpers of the export frame). Every access is
// checked against the buffer: a field that does not fit reads as zero and
// is not written, so a wrong offset never runs past the record.

#include <cstddef>
#include <cstdint>
#include <span>

#include "baselib/address.h"
#include "cfgprog/mailbox_exporter.h"

namespace bbs_fields {

inline uint8_t GetU8(std::span<const std::byte> rec, size_t at) {
  return at < rec.size() ? static_cast<uint8_t>(rec[at]) : 0;
}
inline void PutU8(std::span<std::byte> rec, size_t at, uint8_t v) {
  if (at < rec.size()) rec[at] = static_cast<std::byte>(v);
}
inline uint32_t GetU32(std::span<const std::byte> rec, size_t at) {
  if (at + 4 > rec.size()) return 0;
  return GetWord(rec, at) | (static_cast<uint32_t>(GetWord(rec, at + 2)) << 16);
}
inline void PutU32(std::span<std::byte> rec, size_t at, uint32_t v) {
  if (at + 4 > rec.size()) return;
  PutWord(rec, at, static_cast<uint16_t>(v));
  PutWord(rec, at + 2, static_cast<uint16_t>(v >> 16));
}

// Zone, net, node, point as four 16-bit words.
inline FtnAddress GetAddress(std::span<const std::byte> rec, size_t at) {
  FtnAddress a;
  a.zone = GetWord(rec, at);
  a.net = GetWord(rec, at + 2);
  a.node = GetWord(rec, at + 4);
  a.point = GetWord(rec, at + 6);
  return a;
}

}  // namespace bbs_fields
