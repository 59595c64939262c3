// Reflected CRC-32 (polynomial 0xEDB88320) without final inversion.

#include "baselib/crc32.h"

#include <array>

#include "baselib/text_internal.h"

namespace {

// Entry i is what remains of i after eight shifts, low bit first, with the polynomial mixed in
// whenever a 1 is shifted out.
constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeTable();
static_assert(kCrcTable[1] == 0x77073096u);
static_assert(kCrcTable[255] == 0x2D02EF8Du);

constexpr uint32_t Step(uint8_t c, uint32_t crc) {
  return kCrcTable[(crc ^ c) & 0xFF] ^ (crc >> 8);
}

}  // namespace

uint32_t UPDCRC32(uint8_t c, uint32_t crc) { return Step(c, crc); }

uint32_t STRCRC(std::string_view s) {
  s = zllib::Cut(s);
  uint32_t crc = 0xFFFFFFFFu;
  for (char ch : s) {
    // Made unsigned before the comparison, as bytes above 127 may be negative in a plain char.
    auto c = static_cast<uint8_t>(ch);
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
    crc = Step(c, crc);
  }
  return crc;
}

// The result can be passed as `crc` for the next block; `len` 0 returns `crc` unchanged without
// reading `buf`.
uint32_t JCRC32(const void* buf, uint16_t len, uint32_t crc) {
  const auto* p = static_cast<const uint8_t*>(buf);
  for (uint16_t i = 0; i < len; ++i) crc = Step(p[i], crc);
  return crc;
}
