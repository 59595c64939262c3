/*
 * Checks the conversions between text and numbers through the public functions of text.h, using
 * fixed inputs and exact expected results. Table rows print their input when they fail. Where a
 * conversion stores through a reference, the variable often starts at a marker value, so a failed
 * call can be seen to leave it alone or to store something else. The last tests turn numbers into
 * text, in fixed notation and through picture masks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "baselib/text.h"

namespace {

struct WordCase {
  const char* text;
  bool ok;
  // Compared only when `ok` is true; a failing row expects the marker set in the loop instead.
  uint16_t value;
};

TEST(Str2Word, StrictConversion) {
  // The low 16 bits explain the large rows: 70000 - 65536 is 4464, 2147483647 ends in sixteen one
  // bits, and -2147483648 ends in sixteen zero bits. "12\t" fails because the strict reading drops
  // trailing spaces but not tabs.
  const WordCase kCases[] = {
      {"70000", true, 4464},
      {"", false, 0},
      {" 12 ", true, 12},
      {"-1", true, 65535},
      {"$10", true, 16},
      {"$ff", true, 255},
      {"+7", true, 7},
      {"12x", false, 0},
      {"1 2", false, 0},
      {"$", false, 0},
      {"-", false, 0},
      {"12\t", false, 0},
      {"2147483647", true, 65535},
      {"2147483648", false, 0},
      {"-2147483648", true, 0},
      {"99999999999", false, 0},
  };
  for (const auto& c : kCases) {
    // No row expects 4242, so a stray write on failure would show.
    uint16_t w = 4242;
    EXPECT_EQ(STR2WORD(c.text, w), c.ok) << c.text;
    EXPECT_EQ(w, c.ok ? c.value : 4242) << c.text;  // kept on failure
  }
}

TEST(Str2Long, StrictConversion) {
  int32_t l = 0;
  EXPECT_TRUE(STR2LONG("$FF", l));
  EXPECT_EQ(l, 255);
  EXPECT_TRUE(STR2LONG("  -2147483648", l));
  EXPECT_EQ(l, INT32_MIN);
  l = 5;
  // As a positive number this is 4294967295, beyond the signed limit; hex digits are not
  // reinterpreted as a negative value.
  EXPECT_FALSE(STR2LONG("$FFFFFFFF", l));
  EXPECT_EQ(l, 5);
  EXPECT_EQ(STR2DWORD(" \t123\t "), 123);
  EXPECT_EQ(STR2DWORD("12a"), 0);
  EXPECT_EQ(STR2DWORD("-5"), -5);
}

TEST(Str2Byte, LenientConversion) {
  struct Case {
    const char* text;
    bool ok;
    uint8_t value;
  };
  // "x12" ends in a digit, so nothing is stripped; the reading stops at position 1 and the prefix
  // before it is empty, hence false.
  const Case kCases[] = {
      {"12x5", true, 12}, {"abc", false, 0},   {"x12", false, 0},
      {"300", true, 44},  {"12 kB", true, 12}, {"", false, 0},
      {" 7", true, 7},    {"-1", true, 255},   {"$1F", true, 1},
  };
  for (const auto& c : kCases) {
    uint8_t b = 99;
    EXPECT_EQ(STR2BYTE(c.text, b), c.ok) << c.text;
    EXPECT_EQ(b, c.ok ? c.value : 99) << c.text;
  }
  int16_t i = 0;
  EXPECT_TRUE(STR2INT("40000", i));
  EXPECT_EQ(i, static_cast<int16_t>(40000 - 65536));
  // Stripping the trailing non-digits leaves "-12", so the sign survives.
  EXPECT_TRUE(STR2INT("-12 units", i));
  EXPECT_EQ(i, -12);
}

TEST(Str2Real, PositionOfTheBadCharacterOnFailure) {
  double r = 0;
  EXPECT_TRUE(STR2REAL("3.25  ", r));
  EXPECT_DOUBLE_EQ(r, 3.25);
  EXPECT_TRUE(STR2REAL(" -1.5e2", r));
  EXPECT_DOUBLE_EQ(r, -150);
  // The "a" is the third character. Small whole numbers are exact in a double, so plain equality
  // is enough.
  EXPECT_FALSE(STR2REAL("12a4", r));
  EXPECT_EQ(r, 3);
  EXPECT_FALSE(STR2REAL("1.5x", r));
  EXPECT_EQ(r, 4);
  EXPECT_FALSE(STR2REAL("1e", r));
  EXPECT_FALSE(STR2REAL("", r));
}

TEST(HexStr2Long, ScansFromTheEnd) {
  uint32_t l = 7;
  // The scan adds the 2, then stops at the "g" and never reaches the 1.
  EXPECT_FALSE(HEXSTR2LONG("1g2", l));
  EXPECT_EQ(l, 2u);
  EXPECT_TRUE(HEXSTR2LONG("ff", l));
  EXPECT_EQ(l, 255u);
  EXPECT_TRUE(HEXSTR2LONG("", l));
  EXPECT_EQ(l, 0u);
  EXPECT_TRUE(HEXSTR2LONG(" 123456789 ", l));  // only the last eight count
  EXPECT_EQ(l, 0x23456789u);
  // Unlike STR2LONG, this function knows no "$" prefix; both digits are already added when the
  // scan meets it.
  EXPECT_FALSE(HEXSTR2LONG("$10", l));
  EXPECT_EQ(l, 0x10u);
  // The top bit is set, so this also covers values above the signed 32-bit range.
  EXPECT_TRUE(HEXSTR2LONG(HEXL(0xDEADBEEF), l));
  EXPECT_EQ(l, 0xDEADBEEFu);
}

TEST(Long2Str, DecimalWithSign) {
  EXPECT_EQ(LONG2STR(0), "0");
  EXPECT_EQ(LONG2STR(-42), "-42");
  EXPECT_EQ(LONG2STR(INT32_MIN), "-2147483648");
  EXPECT_EQ(LONG2STR(INT32_MAX), "2147483647");
}

TEST(Real2Str, FixedRightAligned) {
  EXPECT_EQ(REAL2STR(3.14159, 8, 2), "    3.14");
  EXPECT_EQ(REAL2STR(-2.5, 0, 1), "-2.5");
  EXPECT_EQ(REAL2STR(12345.678, 3, 0), "12346");
  // 301 digits, the point and 255 decimals make 557 characters before the cut.
  EXPECT_EQ(REAL2STR(1e300, 0, 255).size(), 255u);
}

TEST(Form, PictureMasks) {
  struct Case {
    const char* mask;
    double value;
    const char* want;
  };
  // "###.##" has room for six characters, and "12345.00" needs eight. In "#,###" the only
  // separator is the decimal mark, which leaves one place before it and three behind, too few for
  // "1234.000".
  const Case kCases[] = {
      {"###.##", 3.14159, "  3.14"},
      {"###.##", 12345, "***.**"},
      {"@@@", 7, "007"},
      {"-##", -5, "- 5"},
      {"-##", 5, "  5"},
      {"+##", 5, "+ 5"},
      {"###.##", -3.14159, " -3.14"},  // blank fill: extra leading "-"
      {"###.##", -123.45, "***.**"},   // no room for the "-"
      {"***.**", -3.5, "**3.50"},      // star fill: no sign
      {"$###", 12, " $12"},
      {"@$##", 12, "0012"},      // "@" fill drops the currency sign
      {"#,###", 1234, "*,***"},  // "," is the decimal mark here
      {"##,##", 3.14159, " 3,14"},
      {"#,###.##", 1234, "1,234.00"},
      {"#,###.##", 12, "   12.00"},  // separator vanishes in the fill
      {"#,###,###.", 12, "       12."},
      {"$#,###.##", 12, "   $12.00"},
      {"$#,###.##", -12, "  -$12.00"},
      {"Sum: ###.## EUR", 2.5, "Sum:   2.50 EUR"},
      {"no field", 1, "no field"},
      {"", 1, ""},
      {"##", 1e300, "**"},
      {"##", NAN, "**"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FORM(c.mask, c.value), c.want) << c.mask << " " << c.value;
  }
}

}  // namespace
