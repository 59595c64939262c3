#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tui {

// The Unicode character that shows a code page 437 byte on screen. The
// control range shows its glyphs (0x10 is a right triangle); 0x00 is a blank.
char32_t Cp437ToUnicode(uint8_t c);

// The CP437 byte for a typed Unicode character; false when it has none.
bool UnicodeToCp437(char32_t u, uint8_t* out);

// CP437 text as UTF-8, and back (characters outside CP437 become '?').
std::string Cp437ToUtf8(std::string_view cp437);
std::string Utf8ToCp437(std::string_view utf8);

}  // namespace tui
