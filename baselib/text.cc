// Case, hex digits, flags, zero-terminated fields, padding and trimming.

#include "baselib/text.h"

#include <algorithm>
#include <cstring>

#include "baselib/text_internal.h"

namespace zllib {

// The result points into the characters of `s` and is valid only as long as they are.
std::string_view TrimView(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

std::string AzToString(const char* az, size_t size, uint8_t max_len) {
  size_t n = std::min<size_t>(size, max_len);
  // The search stays within the first `n` bytes; a field without a zero byte gives all of them.
  const void* zero = std::memchr(az, 0, n);
  if (zero != nullptr) n = static_cast<const char*>(zero) - az;
  return std::string(az, n);
}

void StringToAz(std::string_view s, uint8_t max_len, char* az, size_t size) {
  size_t room = std::min<size_t>(size, max_len);
  // Must come before room - 1, which would wrap around to a huge count. With room for 5 bytes,
  // "ABCDEFG" is stored as "ABCD" and the zero byte.
  if (room == 0) return;
  s = Cut(s);
  size_t n = std::min(s.size(), room - 1);
  std::memcpy(az, s.data(), n);
  az[n] = 0;
}

}  // namespace
}  // namespace zllib

using zllib::Cut;

std::string STUPCASE(std::string_view s) {
  std::string r(Cut(s));
  for (char& c : r) c = zllib::UpCase(c);
  return r;
}

// Upper and lower case lie 32 apart in ASCII. Bytes above 127 fail the range test whether char is
// signed or not.
char LOCASE(char ch) { return (ch >= 'A' && ch <= 'Z') ? ch + 32 : ch; }

std::string STLOCASE(std::string_view s) {
  std::string r(Cut(s));
  for (char& c : r) c = LOCASE(c);
  return r;
}

// The high four bits come first: 0xAF picks entries 10 and 15.
std::string HEXB(uint8_t b) { return {zllib::kHexDigits[b >> 4], zllib::kHexDigits[b & 15]}; }

std::string HEXW(uint16_t w) {
  // The cast keeps the low byte, so both halves go through HEXB; HEXL splits its value the same
  // way.
  return HEXB(static_cast<uint8_t>(w >> 8)) + HEXB(static_cast<uint8_t>(w));
}

std::string HEXL(uint32_t l) {
  return HEXW(static_cast<uint16_t>(l >> 16)) + HEXW(static_cast<uint16_t>(l));
}

// Bit 0 is the leftmost character, the reverse of binary notation: 5 gives "X-X-----".
std::string BYTEFLAG2STR(uint8_t b) {
  std::string r(8, '-');
  for (int i = 0; i < 8; ++i) {
    if (b & (1u << i)) r[i] = 'X';
  }
  return r;
}

uint8_t STR2BYTEFLAG(std::string_view s) {
  // The padding guarantees the eight characters the loop reads; further ones are ignored. It goes
  // on the left, so a short text fills the high bits: "X" alone sets bit 7 and gives 128.
  std::string t = LEFTPADCH(zllib::TrimView(Cut(s)), '-', 8);
  uint8_t b = 0;
  for (int i = 0; i < 8; ++i) {
    if (t[i] == 'X' || t[i] == 'x') b |= static_cast<uint8_t>(1u << i);
  }
  return b;
}

// The three overloads differ only in the element type of the buffer; the reading itself is shared.
std::string AZ2STR(std::span<const char> az, uint8_t max_len) {
  return zllib::AzToString(az.data(), az.size(), max_len);
}

std::string AZ2STR(std::span<const std::byte> az, uint8_t max_len) {
  return zllib::AzToString(reinterpret_cast<const char*>(az.data()), az.size(), max_len);
}

std::string AZ2STR(std::span<const uint8_t> az, uint8_t max_len) {
  return zllib::AzToString(reinterpret_cast<const char*>(az.data()), az.size(), max_len);
}

void STR2AZ(std::string_view s, uint8_t max_len, std::span<char> az) {
  zllib::StringToAz(s, max_len, az.data(), az.size());
}

void STR2AZ(std::string_view s, uint8_t max_len, std::span<std::byte> az) {
  zllib::StringToAz(s, max_len, reinterpret_cast<char*>(az.data()), az.size());
}

void STR2AZ(std::string_view s, uint8_t max_len, std::span<uint8_t> az) {
  zllib::StringToAz(s, max_len, reinterpret_cast<char*>(az.data()), az.size());
}

// std::string always keeps a zero byte behind its characters, so nothing is
// written beyond its storage.
char* PAZ(std::string& s) { return s.data(); }

// The count comes first in this constructor; swapped arguments would still compile, since both
// convert.
std::string CHARSTR(char ch, uint8_t len) { return std::string(len, ch); }

std::string PADCH(std::string_view s, char ch, uint8_t len) {
  std::string r(Cut(s));
  // The test also keeps the unsigned subtraction from wrapping when the text is longer than `len`.
  if (r.size() < len) r.append(len - r.size(), ch);
  return r;
}

std::string PAD(std::string_view s, uint8_t len) { return PADCH(s, ' ', len); }

std::string LEFTPADCH(std::string_view s, char ch, uint8_t len) {
  s = Cut(s);
  // An empty text with `len` 0 returns here too, so the subtraction below is at least 1.
  if (s.size() >= len) return std::string(s);
  std::string r(len - s.size(), ch);
  r.append(s);
  return r;
}

std::string LEFTPAD(std::string_view s, uint8_t len) { return LEFTPADCH(s, ' ', len); }

std::string CENTERFILL(std::string_view s, char ch, uint8_t width) {
  s = Cut(s);
  if (s.size() >= width) return std::string(s);
  std::string r(width, ch);
  // Overwrites the middle of the filled line without changing its length. The halving rounds down:
  // "abc" in width 6 starts at 3 / 2 = 1, leaving one fill character on the left and two on the
  // right.
  r.replace((width - s.size()) / 2, s.size(), s);
  return r;
}

std::string CENTER(std::string_view s, uint8_t width) { return CENTERFILL(s, ' ', width); }

// Leading blanks stay, which keeps indentation; TRIM removes both ends.
std::string TRIMTRAIL(std::string_view s) {
  s = Cut(s);
  while (!s.empty() && zllib::IsBlank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// The trimmed view still refers to the caller's characters, so it is copied into a string of its
// own.
std::string TRIM(std::string_view s) { return std::string(zllib::TrimView(Cut(s))); }
