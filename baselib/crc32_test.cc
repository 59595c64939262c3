/*
 * Checks the CRC functions against published check values and against each other. Single steps
 * starting from 0 expose table entries directly, and whole buffers then confirm the chaining of
 * steps. STRCRC is compared with JCRC32 over text already in upper case, which ties its case
 * folding and length limit to the plain byte version.
 */
#include "baselib/crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Crc32, SingleSteps) {
  // With `crc` 0 the shifted part vanishes, so the result is the bare table entry.
  EXPECT_EQ(UPDCRC32(0, 0), 0u);
  EXPECT_EQ(UPDCRC32(1, 0), 0x77073096u);  // table entry 1
  EXPECT_EQ(UPDCRC32(0xFF, 0), 0x2D02EF8Du);
}

TEST(Crc32, KnownVectors) {
  // Standard CRC-32 values, inverted: no final inversion here.
  const std::string kCheck = "123456789";
  EXPECT_EQ(~JCRC32(kCheck.data(), 9, 0xFFFFFFFFu), 0xCBF43926u);
  const std::string kFox = "The quick brown fox jumps over the lazy dog";
  EXPECT_EQ(~JCRC32(kFox.data(), static_cast<uint16_t>(kFox.size()), 0xFFFFFFFFu), 0x414FA339u);
  // Length 0 must hand back the starting value.
  EXPECT_EQ(JCRC32("abc", 0, 0x12345678u), 0x12345678u);
  // Chaining equals one pass.
  uint32_t part = JCRC32(kFox.data(), 10, 0xFFFFFFFFu);
  EXPECT_EQ(JCRC32(kFox.data() + 10, static_cast<uint16_t>(kFox.size() - 10), part),
            JCRC32(kFox.data(), static_cast<uint16_t>(kFox.size()), 0xFFFFFFFFu));
}

TEST(StrCrc, IgnoresAsciiCaseOnly) {
  EXPECT_EQ(STRCRC("abc"), 0x5C7CFCB7u);
  EXPECT_EQ(STRCRC("ABC"), 0x5C7CFCB7u);
  EXPECT_EQ(STRCRC(""), 0xFFFFFFFFu);
  EXPECT_EQ(STRCRC("123456789"), ~0xCBF43926u);
  EXPECT_NE(STRCRC("\x84"), STRCRC("\x8E"));  // umlauts keep their case
}

TEST(StrCrc, CoversAll255Characters) {
  std::string text(255, 'a');
  std::string changed = text;
  // Index 254 is the last character that counts, so changing it must change the result.
  changed[254] = 'b';
  EXPECT_NE(STRCRC(text), STRCRC(changed));
  std::string upper(255, 'A');
  EXPECT_EQ(STRCRC(text), JCRC32(upper.data(), 255, 0xFFFFFFFFu));
  // Beyond 255 characters the text counts as cut.
  EXPECT_EQ(STRCRC(text + "zzz"), STRCRC(text));
}

}  // namespace
