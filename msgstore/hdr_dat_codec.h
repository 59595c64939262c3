#pragma once

// The 325-byte header record of a header-and-data file pair (".hdr").
// Fields this system does not use, and the padding of the string fields,
// travel as raw bytes so that a rewritten record keeps them. Pure codec.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "baselib/zllib.h"

inline constexpr size_t kHdrDatRecordSize = 325;
inline constexpr size_t kHdrDatNameMax = 36;
inline constexpr size_t kHdrDatSubjectMax = 40;

// Status byte bits.
namespace HdrDatStatus {
inline constexpr uint8_t kDeleted = 0x01;
inline constexpr uint8_t kSent = 0x02;
inline constexpr uint8_t kNetmail = 0x20;
}  // namespace HdrDatStatus

// A string field: a length byte and its characters.
template <size_t Max>
using PascalField = std::array<char, Max + 1>;

struct HdrDatRecord {
  std::array<char, 40> Unused0{};
  PascalField<kHdrDatNameMax> From{};
  PascalField<kHdrDatNameMax> From2{};
  FtnAddress Orig{};
  std::array<char, 40> Unused122{};
  PascalField<kHdrDatNameMax> To{};
  PascalField<kHdrDatNameMax> To2{};
  FtnAddress Dest{};
  uint32_t TextOffset = 0;
  uint16_t TextLength = 0;
  uint16_t ReplyTo = 0;
  std::array<char, 5> Unused252{};
  uint8_t Status = 0;
  std::array<char, 2> Unused258{};
  PascalField<kHdrDatSubjectMax> Subject{};
  std::array<char, 21> Unused301{};
  uint16_t Attribute = 0;  // bit n is bit n of the FTS-0001 attribute word
  char Unused324 = 0;

  bool operator==(const HdrDatRecord&) const = default;
};

std::array<std::byte, kHdrDatRecordSize> EncodeHdrDatRecord(const HdrDatRecord& r);
// False when fewer than 325 bytes are given.
[[nodiscard]] bool DecodeHdrDatRecord(std::span<const std::byte> data, HdrDatRecord* r);

// The text of a string field; a length byte beyond the field counts as
// the field's size.
template <size_t N>
std::string PascalText(const std::array<char, N>& field) {
  size_t len = static_cast<uint8_t>(field[0]);
  if (len > N - 1) len = N - 1;
  return std::string(field.data() + 1, len);
}

// Cut to the field; the rest of the field is zeroed.
template <size_t N>
void SetPascalText(std::array<char, N>& field, std::string_view s) {
  field.fill(0);
  size_t len = s.size() < N - 1 ? s.size() : N - 1;
  field[0] = static_cast<char>(len);
  for (size_t i = 0; i < len; ++i) field[1 + i] = s[i];
}
