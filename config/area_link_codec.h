#pragma once

// Field codecs shared by the area and link records: texts as a length byte
// and their characters in a fixed field, addresses as four little-endian
// words.

#include <cstddef>
#include <string>
#include <string_view>

#include "baselib/address.h"
#include "msgstore/byte_codec.h"

// A text in a field of `field` bytes: its length byte, at most field - 1
// characters, zeros after them.
inline void PutFieldText(ByteWriter& w, std::string_view text, size_t field) {
  const size_t n = text.size() < field - 1 ? text.size() : field - 1;
  w.PutU8(static_cast<uint8_t>(n));
  w.PutBytes(text.data(), n);
  w.PutZeros(field - 1 - n);
}

// Reads a field written by PutFieldText; a length byte larger than the field
// is cut to it. False, consuming nothing, when the field is not there.
[[nodiscard]] inline bool GetFieldText(ByteReader& r, size_t field, std::string* text) {
  if (r.remaining() < field) return false;
  uint8_t n = 0;
  (void)r.ReadU8(&n);
  std::string s(field - 1, '\0');
  (void)r.ReadBytes(s.data(), field - 1);
  s.resize(n < field - 1 ? n : field - 1);
  *text = std::move(s);
  return true;
}

inline void PutAddress(ByteWriter& w, const FtnAddress& a) {
  w.PutU16(a.zone);
  w.PutU16(a.net);
  w.PutU16(a.node);
  w.PutU16(a.point);
}

[[nodiscard]] inline bool GetAddress(ByteReader& r, FtnAddress* a) {
  if (r.remaining() < 8) return false;
  (void)r.ReadU16(&a->zone);
  (void)r.ReadU16(&a->net);
  (void)r.ReadU16(&a->node);
  (void)r.ReadU16(&a->point);
  return true;
}

[[nodiscard]] inline bool GetI32(ByteReader& r, int32_t* v) {
  uint32_t u = 0;
  if (!r.ReadU32(&u)) return false;
  *v = static_cast<int32_t>(u);
  return true;
}
