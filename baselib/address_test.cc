/*
 * Checks both address parsers, the formatter and the comparison against literal addresses. Table
 * cases start from a filled or zeroed record, parse one text and compare the formatted result, so
 * a failure prints readable addresses. The absolute parser is also run over a chain of entries
 * sharing one record, because keeping old parts is its central rule. The last parser test feeds
 * formatted text back through both parsers.
 */
#include "baselib/address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

FtnAddress A(uint16_t z, uint16_t n, uint16_t f, uint16_t p = 0) { return FtnAddress{z, n, f, p}; }

// `before` matters as much as the text, since parts missing from the text must come out of `after`
// unchanged.
struct AbsoluteCase {
  const char* text;
  FtnAddress before;
  FtnAddress after;
};

TEST(AddrStrToAddr, StoresOnlyThePartsTheTextHolds) {
  const FtnAddress kZero{};
  // No part is zero here, so a part wrongly cleared shows up in the result.
  const FtnAddress kFull = A(9, 876, 54, 3);
  const AbsoluteCase kCases[] = {
      {"   9:876/54.3@somenet second", kZero, A(9, 876, 54, 3)},
      {"876/54", kZero, A(0, 876, 54)},
      {"54", kZero, A(0, 0, 54)},
      {".3", kZero, A(0, 0, 0, 3)},
      {"", kZero, kZero},
      {"55", kFull, A(9, 876, 55, 3)},
      {"9:876/54", kFull, A(9, 876, 54, 3)},
      {"9:876/54x", kZero, A(9, 876, 0)},  // letter right after the node
      {"9:876/54.3x", kZero, A(9, 876, 54, 3)},
      {"123456:1/1", kZero, A(12345, 1, 1)},  // first five digits count
      {"70000:1/1", kZero, A(4464, 1, 1)},    // low 16 bits
      {"9::876/54", kZero, A(9, 0, 0)},       // second ":" ends the scan
      {"2:240/5\t", kZero, A(2, 240, 5)},     // control characters trimmed
      {"abc", kFull, kFull},
  };
  for (const auto& c : kCases) {
    FtnAddress a = c.before;
    EXPECT_TRUE(ADDRSTRTOADDR(c.text, a)) << c.text;
    EXPECT_EQ(ADDRTOADDRSTR(a), ADDRTOADDRSTR(c.after)) << c.text;
  }
}

TEST(AddrStrToAddr, BareNodesInheritTheNetOfAPathLine) {
  // The record is deliberately not reset between entries: "55" keeps net 876, "877/1" replaces it,
  // and "2" then inherits 877.
  FtnAddress a{};
  std::string seen;
  for (const char* entry : {"876/54", "55", "56", "877/1", "2"}) {
    ADDRSTRTOADDR(entry, a);
    seen += ADDRTOADDRSTR(a) + " ";
  }
  EXPECT_EQ(seen, "0:876/54 0:876/55 0:876/56 0:877/1 0:877/2 ");
}

TEST(AddrStrToAddr, LongTextIsReadWithinItsBounds) {
  std::string text(1000, '9');
  FtnAddress a{};
  EXPECT_TRUE(ADDRSTRTOADDR(text, a));
  // Only five of the nines count, and the low 16 bits of 99999 are 34463.
  EXPECT_EQ(a.node, 99999 % 65536);
  // With nothing but separators every digit run is empty, so no part is stored and the call still
  // returns true.
  std::string separators(300, '/');
  EXPECT_TRUE(ADDRSTRTOADDR(separators, a));
}

struct RelativeCase {
  const char* text;
  bool ok;
  FtnAddress after;
};

TEST(ParseAddr, FillsMissingPartsFromTheDefault) {
  // Point 5 must not turn up in any expected result, because a missing point means 0 and is not
  // taken from the default.
  const FtnAddress kDefault = A(9, 876, 1, 5);
  const RelativeCase kCases[] = {
      {"54", true, A(9, 876, 54)},  // the default's point is not taken
      {".3", true, A(9, 876, 1, 3)},
      {"77/54", true, A(9, 77, 54)},
      {"", true, A(9, 876, 1)},
      {"9:876/54,9:876/55", true, A(9, 876, 54)},
      {"9:876/54.x", true, A(9, 876, 54)},
      {"  2:240/5.1@fidonet", true, A(2, 240, 5, 1)},
      {"$10:-1/5", true, A(16, 65535, 5)},
      {"2:240/5;x", true, A(2, 240, 5)},
  };
  for (const auto& c : kCases) {
    // The sevens differ from the default and from the expected parts, which exposes a part that
    // PARSEADDR failed to write.
    FtnAddress a = A(7, 7, 7, 7);
    EXPECT_EQ(PARSEADDR(c.text, kDefault, a), c.ok) << c.text;
    EXPECT_EQ(ADDRTOADDRSTR(a), ADDRTOADDRSTR(c.after)) << c.text;
    EXPECT_EQ(a.point, c.after.point) << c.text;
  }
}

TEST(ParseAddr, BadNumbersFailAndKeepTheirWord) {
  const FtnAddress kDefault = A(9, 876, 1, 5);
  FtnAddress a = A(7, 7, 7, 7);
  // The bad net is reported, yet the node behind it is still converted.
  EXPECT_FALSE(PARSEADDR("9:abc/54", kDefault, a));
  EXPECT_EQ(a.zone, 9);
  EXPECT_EQ(a.net, 7);  // not converted, left as it was
  EXPECT_EQ(a.node, 54);

  a = A(7, 7, 7, 7);
  EXPECT_FALSE(PARSEADDR("x:1/2", kDefault, a));
  EXPECT_EQ(a.zone, 7);
  a = A(7, 7, 7, 7);
  EXPECT_FALSE(PARSEADDR("1:2/zz", kDefault, a));
  EXPECT_EQ(a.node, 7);
}

TEST(AddrToAddrStr, PrintsUnsignedWordsAndOmitsPointZero) {
  EXPECT_EQ(ADDRTOADDRSTR(A(9, 876, 54)), "9:876/54");
  // Both 40000 and 65535 lie above 32767 and would print as negative numbers if the words were
  // treated as signed.
  EXPECT_EQ(ADDRTOADDRSTR(A(9, 40000, 54, 65535)), "9:40000/54.65535");
  EXPECT_EQ(ADDRTOADDRSTR(FtnAddress{}), "0:0/0");
}

TEST(AddrToAddrStr, TextRoundTripsThroughBothParsers) {
  const FtnAddress kCases[] = {A(1, 1, 1), A(2, 240, 5, 1), A(65535, 65535, 65535, 65535),
                               A(0, 0, 0, 1), A(39, 40000, 0, 0)};
  for (const auto& want : kCases) {
    std::string text = ADDRTOADDRSTR(want);
    // Must start at zero: the text omits point 0, and ADDRSTRTOADDR would keep an older point.
    FtnAddress a{};
    ADDRSTRTOADDR(text, a);
    EXPECT_TRUE(SAMEADDR(a, want)) << text;
    FtnAddress b{};
    // The nines in the default would appear in `b` if a zone, net or node of 0 were mistaken for a
    // missing one.
    EXPECT_TRUE(PARSEADDR(text, A(9, 9, 9, 9), b)) << text;
    EXPECT_TRUE(SAMEADDR(b, want)) << text;
  }
}

TEST(SameAddr, ComparesAllFourWords) {
  EXPECT_FALSE(SAMEADDR(A(9, 876, 54, 0), A(9, 876, 54, 3)));
  EXPECT_FALSE(SAMEADDR(A(1, 876, 54), A(2, 876, 54)));
  EXPECT_TRUE(SAMEADDR(A(9, 876, 54, 3), A(9, 876, 54, 3)));
}

}  // namespace
