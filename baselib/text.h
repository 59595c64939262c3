#pragma once

// Strings and numbers of the suite. Texts are CP437 byte strings of at most
// 255 characters, as in every file the suite reads and writes: each string
// argument is taken as its first 255 characters and each string result is cut
// at 255 characters. Case conversion knows only ASCII letters. Counts and
// widths are 8-bit. None of these functions keep state.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "baselib/export.h"

inline constexpr size_t kMaxString = 255;

// Delimiter set of the word routines, one bit per character code.
using CharSet = std::bitset<256>;

inline CharSet MakeCharSet(std::string_view chars) {
  CharSet set;
  for (char c : chars) set.set(static_cast<unsigned char>(c));
  return set;
}

// Case: ASCII letters only, bytes above 127 unchanged.
ZLLIB_API std::string STUPCASE(std::string_view s);
ZLLIB_API char LOCASE(char ch);
ZLLIB_API std::string STLOCASE(std::string_view s);

// Upper-case hexadecimal digits: 2, 4 and 8 of them.
ZLLIB_API std::string HEXB(uint8_t b);
ZLLIB_API std::string HEXW(uint16_t w);
ZLLIB_API std::string HEXL(uint32_t l);

// Lenient: trailing non-digits are dropped ("12 kB" is 12) and a number
// followed by junk reads as the number ("12x5" is 12). Low 8/16 bits stored.
// On false the variable is unchanged.
ZLLIB_API bool STR2BYTE(std::string_view s, uint8_t& b);
ZLLIB_API bool STR2INT(std::string_view s, int16_t& i);
// Strict: optional blanks and sign, decimal digits or "$" and hex digits, in
// the signed 32-bit range. STR2WORD stores the low 16 bits ("-1" is 65535).
// On false the variable is unchanged.
ZLLIB_API bool STR2WORD(std::string_view s, uint16_t& w);
ZLLIB_API bool STR2LONG(std::string_view s, int32_t& l);
// Trimmed, then strict; 0 when it does not convert.
ZLLIB_API int32_t STR2DWORD(std::string_view s);
// Decimal floating point; on false `r` holds the 1-based position of the
// offending character.
ZLLIB_API bool STR2REAL(std::string_view s, double& r);
// Hex digits without prefix, last eight count. On false (a non-hex character)
// `l` holds the value of the digits behind that character. Empty text: 0, true.
ZLLIB_API bool HEXSTR2LONG(std::string_view s, uint32_t& l);

ZLLIB_API std::string LONG2STR(int32_t l);
// Fixed notation with `decimals` places, right-aligned in `width` (longer when
// it does not fit).
ZLLIB_API std::string REAL2STR(double r, uint8_t width, uint8_t decimals);
// Picture formatting of one numeric field inside `mask`: "#", "@", "*", "$"
// digit places ("@" zero fill, "*" star fill, "$" currency sign), "+" and "-"
// sign places, "," and "." separators (the last one is the decimal mark).
ZLLIB_API std::string FORM(std::string_view mask, double r);

// Eight flags as "X"/"-", character i for bit i-1.
ZLLIB_API std::string BYTEFLAG2STR(uint8_t b);
ZLLIB_API uint8_t STR2BYTEFLAG(std::string_view s);

// Zero-terminated fixed fields of foreign formats. AZ2STR reads at most
// min(max_len, az.size()) bytes, stopping before the first zero byte.
ZLLIB_API std::string AZ2STR(std::span<const char> az, uint8_t max_len);
ZLLIB_API std::string AZ2STR(std::span<const std::byte> az, uint8_t max_len);
ZLLIB_API std::string AZ2STR(std::span<const uint8_t> az, uint8_t max_len);
// Writes `s` and a zero byte into at most min(max_len, az.size()) bytes: a
// longer `s` is cut so that the zero byte fits. Size 0 writes nothing. Bytes
// behind the zero byte are left as they were.
ZLLIB_API void STR2AZ(std::string_view s, uint8_t max_len, std::span<char> az);
ZLLIB_API void STR2AZ(std::string_view s, uint8_t max_len, std::span<std::byte> az);
ZLLIB_API void STR2AZ(std::string_view s, uint8_t max_len, std::span<uint8_t> az);
// Zero-terminated view of `s` for services taking C strings; valid while `s`
// lives unchanged.
ZLLIB_API char* PAZ(std::string& s);

// Padding never cuts: a text already as long as `len` comes back unchanged.
ZLLIB_API std::string CHARSTR(char ch, uint8_t len);
ZLLIB_API std::string PADCH(std::string_view s, char ch, uint8_t len);
ZLLIB_API std::string PAD(std::string_view s, uint8_t len);
ZLLIB_API std::string LEFTPADCH(std::string_view s, char ch, uint8_t len);
ZLLIB_API std::string LEFTPAD(std::string_view s, uint8_t len);
// Centred in `width` copies of `ch`; an odd surplus goes to the right.
ZLLIB_API std::string CENTERFILL(std::string_view s, char ch, uint8_t width);
ZLLIB_API std::string CENTER(std::string_view s, uint8_t width);

// A blank here is any code up to 32 (space and control characters).
ZLLIB_API std::string TRIMTRAIL(std::string_view s);
ZLLIB_API std::string TRIM(std::string_view s);

// Words are runs of characters not in `delims`. Two non-space delimiters in a
// row enclose an empty word; one at either end makes none.
ZLLIB_API uint8_t WORDCOUNT(std::string_view s, const CharSet& delims);
// The n-th word (1-based); empty when there is none or n is 0.
ZLLIB_API std::string EXTRACTWORD(uint8_t n, std::string_view s, const CharSet& delims);
// First line of at most `margin` characters, broken at a blank when there is
// one; `remainder` is the rest without its leading spaces.
ZLLIB_API void WORDWRAP(std::string_view s, std::string& wrapped, std::string& remainder,
                        uint8_t margin, bool pad_to_margin);
