#pragma once

#include <cstdint>
#include <string_view>

#include "baselib/export.h"

// Reflected CRC-32, polynomial 0xEDB88320 (the ZIP table). None of these
// apply a final inversion.

// One step: table[(crc ^ c) & 255] ^ (crc >> 8).
ZLLIB_API uint32_t UPDCRC32(uint8_t c, uint32_t crc);
// From 0xFFFFFFFF over the text with 'a'..'z' upper-cased, so "abc" and
// "ABC" give the same number.
ZLLIB_API uint32_t STRCRC(std::string_view s);
// Over `len` bytes at `buf`, starting from `crc`. `buf` must hold `len` bytes.
ZLLIB_API uint32_t JCRC32(const void* buf, uint16_t len, uint32_t crc);
