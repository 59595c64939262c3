// Text to number and back.

#include <charconv>
#include <cmath>
#include <system_error>

#include "baselib/text.h"
#include "baselib/text_internal.h"

namespace zllib {
namespace {

// Takes both letter cases and gives -1 for a character that is no hex digit, so a negative result
// has to be tested for before it is used as a value.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string_view DropTrailingSpaces(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The lenient reading: trailing non-digits go first, and a number followed
// by junk is read up to the junk.
bool ReadLenient(std::string_view s, int32_t& value) {
  // Hex letters count as non-digits in the stripping below, so "$1F" loses its F and reads as 1.
  s = Cut(s);
  while (!s.empty() && !IsDigit(s.back())) s.remove_suffix(1);
  // The position ReadLong reports is 1-based, so bad - 1 is the length of the readable prefix:
  // "12x5" fails at 3 and "12" is read again. A number that overflows is cut in the same way:
  // "99999999999" fails at position 10 and reads as 999999999.
  size_t bad = ReadLong(s, value);
  if (bad == 0) return true;
  return ReadLong(s.substr(0, bad - 1), value) == 0;
}

}  // namespace

// Returns 0 on success, else the 1-based position of the character that stopped it. `value` is
// written only on success; STR2LONG passes its caller's variable straight in and relies on that.
size_t ReadLong(std::string_view s, int32_t& value) {
  s = DropTrailingSpaces(s);
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  }
  // The negative range reaches one further, so "-2147483648" converts and "2147483648" does not.
  // Checking against the limit after each digit also keeps the 64-bit `v` from overflowing.
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  int64_t v = 0;
  size_t digits = 0;
  for (; i < s.size(); ++i, ++digits) {
    int d = base == 16 ? HexValue(s[i]) : (IsDigit(s[i]) ? s[i] - '0' : -1);
    if (d < 0) return i + 1;
    v = v * base + d;
    if (v > limit) return i + 1;
  }
  // A text that ends before any digit fails one past its end: "-" gives 2 and an empty text gives
  // 1.
  if (digits == 0) return i + 1;
  value = static_cast<int32_t>(negative ? -v : v);
  return 0;
}

}  // namespace zllib

bool STR2BYTE(std::string_view s, uint8_t& b) {
  int32_t v = 0;
  if (!zllib::ReadLenient(s, v)) return false;
  // Only the low eight bits stay: 300 becomes 300 - 256 = 44.
  b = static_cast<uint8_t>(v);
  return true;
}

bool STR2INT(std::string_view s, int16_t& i) {
  int32_t v = 0;
  if (!zllib::ReadLenient(s, v)) return false;
  i = static_cast<int16_t>(static_cast<uint16_t>(v));
  return true;
}

bool STR2WORD(std::string_view s, uint16_t& w) {
  int32_t v = 0;
  if (zllib::ReadLong(zllib::Cut(s), v) != 0) return false;
  w = static_cast<uint16_t>(v);
  return true;
}

bool STR2LONG(std::string_view s, int32_t& l) { return zllib::ReadLong(zllib::Cut(s), l) == 0; }

// A result of 0 can mean the number zero or a failed conversion; STR2LONG tells the two apart.
// Trimming first removes tabs and other control characters at the ends, which ReadLong would
// reject.
int32_t STR2DWORD(std::string_view s) {
  int32_t v = 0;
  if (zllib::ReadLong(zllib::TrimView(zllib::Cut(s)), v) != 0) return 0;
  return v;
}

namespace zllib {
namespace {

// Checks [spaces][sign]digits[.digits][e[sign]digits]; returns 0 when the
// whole text matches, else the 1-based position of the first bad character.
size_t CheckRealSyntax(std::string_view s, size_t& start) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Digits on both sides of the point share one count, so "5." and ".5" pass while "." alone fails
  // at position 2.
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return i + 1;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return i + 1;
  }
  return i < s.size() ? i + 1 : 0;
}

}  // namespace
}  // namespace zllib

bool STR2REAL(std::string_view s, double& r) {
  s = zllib::DropTrailingSpaces(zllib::Cut(s));
  size_t start = 0;
  size_t bad = zllib::CheckRealSyntax(s, start);
  if (bad != 0) {
    r = static_cast<double>(bad);
    return false;
  }
  std::string_view number = s.substr(start);
  // std::from_chars takes a leading minus but no plus. The syntax check has ensured at least one
  // digit, so the text is not empty here.
  if (number.front() == '+') number.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  // Well-formed text can still be out of range: "1e999" passes the syntax check and fails here,
  // leaving its length, 5, in `r`.
  if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(v)) {
    r = static_cast<double>(s.size());
    return false;
  }
  r = v;
  return true;
}

bool HEXSTR2LONG(std::string_view s, uint32_t& l) {
  std::string_view t = zllib::TrimView(zllib::Cut(s));
  // Cleared before the scan from the right, so that on failure `l` holds just the digits already
  // added.
  l = 0;
  uint32_t weight = 1;
  for (size_t i = t.size(); i-- > 0;) {
    int d = zllib::HexValue(zllib::UpCase(t[i]));
    if (d < 0) return false;
    l += static_cast<uint32_t>(d) * weight;
    weight <<= 4;  // 0 after eight digits: only the last eight count
  }
  return true;
}

std::string LONG2STR(int32_t l) { return zllib::Decimal(l); }
