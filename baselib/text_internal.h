#pragma once

// Helpers shared by the library's own files; not exported.

#include <cstdint>
#include <string>
#include <string_view>

#include "baselib/text.h"

namespace zllib {

// Arguments count as their first 255 characters, like the suite's strings.
inline std::string_view Cut(std::string_view s) { return s.substr(0, kMaxString); }

inline std::string CutResult(std::string s) {
  if (s.size() > kMaxString) s.resize(kMaxString);
  return s;
}

inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline char UpCase(char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

std::string_view TrimView(std::string_view s);

// Decimal text without std::to_string, whose digit table would otherwise
// become an exported symbol of the library.
inline std::string Decimal(int64_t v) {
  char buf[24];
  char* p = buf + sizeof buf;
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) *--p = '-';
  return std::string(p, buf + sizeof buf);
}

// Signed 32-bit integer text: trailing spaces dropped, leading spaces, an
// optional sign, then decimal digits or "$" and hex digits. Returns 0 on
// success, else the 1-based position where the reading failed (one behind
// the end for a text that stops too early).
size_t ReadLong(std::string_view s, int32_t& value);

}  // namespace zllib
