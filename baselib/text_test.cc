/*
 * Feeds small literals to the text functions of baselib/text.h and compares the whole result, with
 * an explicit length where a zero byte is part of it. The groups are independent and share no
 * state. Fields for the zero-terminated writers are filled with '#' beforehand, so a byte written
 * too many shows in the comparison.
 */
#include "baselib/text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

TEST(Case, OnlyAsciiLettersChange) {
  EXPECT_EQ(STUPCASE("abz AZ \x84\x94!"), "ABZ AZ \x84\x94!");
  EXPECT_EQ(STLOCASE("ABZ az \x8E\x99!"), "abz az \x8E\x99!");
  EXPECT_EQ(LOCASE('Q'), 'q');
  // '[' is the code right behind 'Z', so it catches a range check that is one too wide.
  EXPECT_EQ(LOCASE('['), '[');
  EXPECT_EQ(LOCASE('\x8E'), '\x8E');
}

TEST(Hex, FixedWidthUpperCaseDigits) {
  EXPECT_EQ(HEXB(0x0A), "0A");
  EXPECT_EQ(HEXW(0xBEEF), "BEEF");
  EXPECT_EQ(HEXW(0x0001), "0001");
  EXPECT_EQ(HEXL(0x0012ABCDu), "0012ABCD");
}

TEST(ByteFlags, EightCharactersBitZeroFirst) {
  EXPECT_EQ(BYTEFLAG2STR(5), "X-X-----");
  EXPECT_EQ(BYTEFLAG2STR(0x80), "-------X");
  // A text shorter than eight counts as the end of the flags, its last character being bit 7: "X"
  // gives 128, and "x-x" gives bits 5 and 7, 0xA0. Blanks around the text do not shift it.
  const std::pair<const char*, uint8_t> kCases[] = {
      {"X", 128},           {"X-------", 1}, {"x-x", 0xA0},      {"  X  ", 128},
      {"XXXXXXXXXX", 0xFF}, {"", 0},         {"-X-X-X-X", 0xAA},
  };
  for (const auto& [text, want] : kCases) {
    EXPECT_EQ(STR2BYTEFLAG(text), want) << text;
  }
  // The counter is an int because a uint8_t could never reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(STR2BYTEFLAG(BYTEFLAG2STR(static_cast<uint8_t>(b))), b);
  }
}

TEST(ZeroTerminated, Str2AzCutsSoTheZeroByteFits) {
  std::array<char, 8> field;
  field.fill('#');
  // max_len counts the zero byte too, so 4 leaves room for three characters.
  STR2AZ("abcdef", 4, field);
  EXPECT_EQ(std::string(field.data(), 8), std::string("abc\0####", 8));

  field.fill('#');
  STR2AZ("ab", 4, field);
  EXPECT_EQ(std::string(field.data(), 8), std::string("ab\0#####", 8));

  field.fill('#');
  STR2AZ("ab", 0, field);
  EXPECT_EQ(std::string(field.data(), 8), "########");
}

TEST(ZeroTerminated, Str2AzNeverWritesPastTheBuffer) {
  std::vector<uint8_t> storage(6, '#');
  std::span<uint8_t> field(storage.data(), 3);
  STR2AZ("abcdef", 36, field);  // max_len above the buffer size
  EXPECT_EQ(std::string(storage.begin(), storage.end()), std::string("ab\0###", 6));
  std::vector<std::byte> empty;
  STR2AZ("abc", 10, std::span<std::byte>(empty));
}

TEST(ZeroTerminated, Az2StrStopsAtZeroByteOrLength) {
  const char kField[5] = {'a', 'b', 0, 'x', 'y'};
  EXPECT_EQ(AZ2STR(kField, 5), "ab");
  const char kFull[4] = {'w', 'x', 'y', 'z'};
  EXPECT_EQ(AZ2STR(kFull, 4), "wxyz");  // no zero byte: the whole field
  EXPECT_EQ(AZ2STR(kFull, 2), "wx");
  EXPECT_EQ(AZ2STR(kFull, 200), "wxyz");  // never beyond the span
  const std::byte kBytes[3] = {std::byte{'h'}, std::byte{'i'}, std::byte{0}};
  EXPECT_EQ(AZ2STR(kBytes, 3), "hi");
}

TEST(ZeroTerminated, PazGivesTheTextWithAZeroByte) {
  std::string s = "hello";
  char* p = PAZ(s);
  // The pointer leads into s itself, so it must not be used once s has been resized or destroyed.
  EXPECT_EQ(p, s.data());
  EXPECT_EQ(p[5], '\0');
  EXPECT_STREQ(p, "hello");
}

TEST(Padding, PadsButNeverCuts) {
  EXPECT_EQ(PAD("abcdefghij", 5), "abcdefghij");
  EXPECT_EQ(PAD("ab", 5), "ab   ");
  EXPECT_EQ(PADCH("ab", '.', 4), "ab..");
  EXPECT_EQ(LEFTPADCH("7", '0', 2), "07");
  EXPECT_EQ(LEFTPAD("abc", 2), "abc");
  EXPECT_EQ(LEFTPAD("abc", 5), "  abc");
  EXPECT_EQ(CHARSTR('-', 3), "---");
  EXPECT_EQ(CHARSTR('-', 0), "");
  EXPECT_EQ(PAD("", 255).size(), 255u);
}

TEST(Padding, CenterPutsAnOddSurplusRight) {
  // Width 5 leaves three blanks: one goes left, two go right.
  EXPECT_EQ(CENTER("ab", 5), " ab  ");
  EXPECT_EQ(CENTER("ab", 6), "  ab  ");
  EXPECT_EQ(CENTERFILL("x", '*', 4), "*x**");
  EXPECT_EQ(CENTER("abcdef", 3), "abcdef");
  EXPECT_EQ(CENTER("", 3), "   ");
}

TEST(Trim, BlanksAreAllCodesUpTo32) {
  EXPECT_EQ(TRIM(" \t\r\n \x01"), "");
  EXPECT_EQ(TRIM("\t a b \r"), "a b");
  EXPECT_EQ(TRIMTRAIL("  a b \t"), "  a b");
  // The length is given because a plain literal would end at its leading zero byte.
  EXPECT_EQ(TRIM(std::string("\0x\0", 3)), "x");
  // 0xFF is negative as a signed char and would pass for a blank unless compared unsigned.
  EXPECT_EQ(TRIM("\xFF"), "\xFF");
}

TEST(Limits, ArgumentsAndResultsHoldAtMost255Characters) {
  std::string long_text(300, 'a');
  EXPECT_EQ(STUPCASE(long_text), std::string(255, 'A'));
  EXPECT_EQ(TRIM(long_text).size(), 255u);
  EXPECT_EQ(PADCH(long_text, 'x', 10).size(), 255u);
}

}  // namespace
