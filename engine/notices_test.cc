// The queued-notices lines and the notice netmail text.

#include "engine/notices.h"

#include <gtest/gtest.h>

namespace {

// Covers format and parse together; the loop over all codes fails when the keyword table and
// NoticeCode drift apart.
TEST(NoticesTest, LinesRoundTripAndLoseWhatWouldBreakThem) {
  EXPECT_EQ(FormatNoticeLine(1, FtnAddress{99, 100, 5, 0}, ""), "PKTPWDERR 99:100/5");
  EXPECT_EQ(FormatNoticeLine(4, FtnAddress{2, 240, 1, 7}, "FOO.ECHO"),
            "NOT-LINKED 2:240/1.7 \"FOO.ECHO\"");
  // Quotes, CR and LF from a message never reach the file.
  EXPECT_EQ(FormatNoticeLine(11, FtnAddress{2, 1, 1, 0}, "\"a\r\nb\"\x1b"),
            "TXTNACHEOM 2:1/1 \"ab\"");
  for (uint16_t code = 1; code <= NoticeCode::kLast; ++code) {
    const std::string line = FormatNoticeLine(code, FtnAddress{2, 240, 3, 0}, "Text x");
    // The outer blanks test the trimming, and the blank inside the text shows that it is read
    // between quotes and not as a word.
    std::optional<NoticeLine> n = ParseNoticeLine("  " + line + "  ");
    // ASSERT and not EXPECT, because the lines below dereference n.
    ASSERT_TRUE(n.has_value()) << line;
    EXPECT_EQ(n->code, code);
    EXPECT_TRUE(SAMEADDR(n->address, (FtnAddress{2, 240, 3, 0})));
    EXPECT_EQ(n->text, "Text x");
  }
  EXPECT_FALSE(ParseNoticeLine("BOGUS 2:240/1 \"x\"").has_value());
  EXPECT_FALSE(ParseNoticeLine("").has_value());
  // The file may hold keywords in lower case.
  EXPECT_EQ(ParseNoticeLine("readonly 2:240/1")->code, NoticeCode::kReadOnly);
  EXPECT_EQ(NoticeKeyword(0), "");
  // 0 and 14 are the first codes outside the range on either side.
  EXPECT_EQ(NoticeKeyword(14), "");
}

// The second case shows that a language text without a placeholder drops the notice text.
TEST(NoticesTest, BodyReplacesTheFirstPlaceholderOnly) {
  EXPECT_EQ(NoticeBody("Area: %%ERR%% (%%ERR%%)", "FOO"), "Area: FOO (%%ERR%%)\r\r<end of Msg>\r");
  EXPECT_EQ(NoticeBody("Nur Text", "FOO"), "Nur Text\r\r<end of Msg>\r");
}

}  // namespace
