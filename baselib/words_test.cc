/*
 * Runs tables of texts through WORDCOUNT, EXTRACTWORD and WORDWRAP. Counting and extracting are
 * held against the same word list, as both must split a text alike. Wrapping is checked for both
 * halves, the line and what is left over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/text.h"

namespace {

TEST(Words, CountAndExtractAgree) {
  struct Case {
    const char* text;
    const char* delims;
    std::vector<std::string> words;
  };
  const Case kCases[] = {
      {"a,,b", ",", {"a", "", "b"}},  // two delimiters enclose an empty word
      {",a", ",", {"a"}},
      {"a,", ",", {"a"}},
      {"a, b", " ,", {"a", "b"}},  // comma and blank: one gap
      {"  one   two  ", " ", {"one", "two"}},
      {"", " ", {}},
      {",,,", ",", {"", ""}},
      {"AREA:FIDO\x01x", ":\x01", {"AREA", "FIDO", "x"}},
  };
  for (const auto& c : kCases) {
    CharSet delims = MakeCharSet(c.delims);
    ASSERT_EQ(WORDCOUNT(c.text, delims), c.words.size()) << c.text;
    for (size_t i = 0; i < c.words.size(); ++i) {
      EXPECT_EQ(EXTRACTWORD(static_cast<uint8_t>(i + 1), c.text, delims), c.words[i])
          << c.text << " word " << i + 1;
    }
    // Word 0 and the word behind the last give an empty string, just as an empty word does; only
    // WORDCOUNT tells them apart.
    EXPECT_EQ(EXTRACTWORD(0, c.text, delims), "");
    EXPECT_EQ(EXTRACTWORD(static_cast<uint8_t>(c.words.size() + 1), c.text, delims), "");
  }
}

TEST(Words, FullLengthTextIsScannedInBounds) {
  std::string text(255, 'x');
  text[254] = ',';
  CharSet comma = MakeCharSet(",");
  EXPECT_EQ(WORDCOUNT(text, comma), 1);
  EXPECT_EQ(EXTRACTWORD(1, text, comma).size(), 254u);
  std::string commas(300, ',');
  // Of the 255 commas left, each but the last is followed by an empty word.
  EXPECT_EQ(WORDCOUNT(commas, comma), 254);  // cut at 255 characters
}

TEST(WordWrap, BreaksAtBlanksOrAtTheMargin) {
  struct Case {
    const char* text;
    uint8_t margin;
    const char* wrapped;
    const char* rest;
  };
  // In "hello   big world" position 10 lies within "big", so the break moves back over the blanks
  // to the end of "hello". With no blank to go back to, as in "helloworld", the cut is at the
  // margin itself.
  const Case kCases[] = {
      {"hello world", 7, "hello", "world"},
      {"helloworld", 5, "hello", "world"},
      {"hello world", 6, "hello", "world"},
      {"hello world", 11, "hello world", ""},
      {"hello   big world", 10, "hello", "big world"},
      {"a b c d e f", 5, "a b c", "d e f"},
      {"   verylongword", 5, "", "verylongword"},
      {"ab cd", 0, "", "ab cd"},
  };
  for (const auto& c : kCases) {
    std::string wrapped, rest;
    WORDWRAP(c.text, wrapped, rest, c.margin, false);
    EXPECT_EQ(wrapped, c.wrapped) << c.text << " @" << int(c.margin);
    EXPECT_EQ(rest, c.rest) << c.text << " @" << int(c.margin);
  }
}

TEST(WordWrap, PadsToTheMarginAndMayReuseItsInput) {
  std::string line = "one two three";
  std::string rest;
  // Input and first output are the same string, which works because WORDWRAP copies both parts
  // before it assigns. "one two" has 7 characters and gets 2 blanks.
  WORDWRAP(line, line, rest, 9, true);
  EXPECT_EQ(line, "one two  ");
  EXPECT_EQ(rest, "three");
}

}  // namespace
