/*
 * Checks code page conversion, key codes, clipped painting, text wrapping and the scripted input
 * of the memory backend. Each test builds its own objects, so they can run in any order. Painting
 * is judged by reading rows of characters and attributes back from the buffer.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "tui/cp437.h"
#include "tui/keys.h"
#include "tui/memory_backend.h"
#include "tui/screen_buffer.h"
#include "tui/static_text.h"

namespace tui {
namespace {

// glibc's IBM437 table agrees with ours from 0x20 up (below that it keeps
// control codes where the screen shows glyphs).
TEST(Cp437Test, MatchesTheSystemConverter) {
  iconv_t cd = iconv_open("UTF-8", "IBM437");
  // A system without this converter skips the comparison instead of failing it.
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv has no IBM437";
  for (int c = 0x20; c <= 0xFF; ++c) {
    // 0x7F is the DEL control code in ASCII, so it is exempt like the codes below 0x20.
    if (c == 0x7F) continue;
    char in = static_cast<char>(c);
    char out[8] = {};
    // iconv advances both pointers and lowers both counts, so they are set up afresh for each
    // character; afterwards out to op holds the converted bytes.
    char* ip = &in;
    char* op = out;
    size_t il = 1;
    size_t ol = sizeof out;
    ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << c;
    EXPECT_EQ(Cp437ToUtf8(std::string(1, in)), std::string(out, op)) << std::hex << c;
  }
  iconv_close(cd);
}

TEST(Cp437Test, RoundTripsAndMapsTypedCharacters) {
  std::string all;
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(all)), all);
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB\x11\xD9"), "╔═╗◄┘");
  // The literal is split after \xE1 because the following e is a hex digit and would join the
  // escape. The euro sign has no CP437 code and becomes a question mark.
  EXPECT_EQ(Utf8ToCp437("Größe ä€"),
            "Gr\x94\xE1"
            "e \x84?");
  uint8_t c = 0;
  // Beta shares code 0xE1 with the sharp s expected above.
  EXPECT_TRUE(UnicodeToCp437(U'β', &c));
  EXPECT_EQ(c, 0xE1);
  EXPECT_FALSE(UnicodeToCp437(U'€', &c));
  EXPECT_EQ(Utf8ToCp437("\xC3"), "?");  // cut sequence
}

TEST(KeysTest, AltCodesAreThePcScanCodes) {
  // Alt codes carry the scan code in the high byte and zero in the low byte, and the case of the
  // letter makes no difference.
  EXPECT_EQ(AltKey('x'), 0x2D00);
  EXPECT_EQ(AltKey('X'), 0x2D00);
  EXPECT_EQ(AltKey('n'), 0x3100);
  EXPECT_EQ(AltKey('1'), 0x7800);
  EXPECT_EQ(AltKey('-'), kbAltMinus);
  EXPECT_EQ(AltKeyChar(0x1F00), 's');
  EXPECT_EQ(AltKeyChar(kbEnter), 0);
  EXPECT_EQ(FKey(1), kbF1);
  EXPECT_EQ(FKey(10), kbF10);
  EXPECT_EQ(AltFKey(3), kbAltF3);
  EXPECT_EQ(CtrlKey('y'), kbCtrlY);
}

TEST(PainterTest, ClipsToTheViewAndDumpsAttributes) {
  ScreenBuffer s(10, 3);
  Painter root(&s, {0, 0}, Rect(0, 0, 10, 3));
  Painter child = root.Sub(Rect(2, 1, 6, 2));
  // The child covers columns 2 to 5 of row 1. Starting at -1 puts 'a' on column 1, where it is
  // clipped; "bcde" is visible and the rest falls off the right edge.
  child.Text(-1, 0, "abcdefgh", 0x1F);
  child.HotText(0, 1, "zz", 0x1F, 0x1E);  // row outside the child
  root.Frame(Rect(0, 0, 0, 0), true, 0x70);
  EXPECT_EQ(s.RowText(1), "  bcde    ");
  EXPECT_EQ(s.RowText(2), "          ");
  EXPECT_EQ(s.AttrRow(1, {{0x07, '.'}, {0x1F, 'i'}}), "..iiii....");
  Painter hot = root.Sub(Rect(0, 2, 10, 3));
  EXPECT_EQ(hot.HotText(0, 0, "~S~etup", 0x70, 0x74), 5);
  EXPECT_EQ(s.AttrRow(2, {{0x07, '.'}, {0x70, 'n'}, {0x74, 'h'}}), "hnnnn.....");
  EXPECT_EQ(HotKeyChar("Al~i~asnamen"), 'i');
  EXPECT_EQ(HotTextLength("~A~KAs"), 4);
}

TEST(WrapTextTest, BreaksCentresAndWraps) {
  struct Case {
    const char* text;
    int width;
    std::vector<std::string> lines;
    std::vector<bool> centred;
  };
  // The cases cover a plain CR, CR LF with a centred line, an empty first line, a break at a space
  // exactly at the width, and a word too long for the line.
  const Case cases[] = {
      {"eins\rzwei", 10, {"eins", "zwei"}, {false, false}},
      {"a\r\n\x03"
       "b",
       10,
       {"a", "b"},
       {false, true}},
      {"\rZelmor v2.50", 20, {"", "Zelmor v2.50"}, {false, false}},
      {"ein langer Satz hier", 10, {"ein langer", "Satz hier"}, {false, false}},
      {"abcdefghijkl", 5, {"abcde", "fghij", "kl"}, {false, false, false}},
  };
  for (const Case& c : cases) {
    const auto got = WrapText(c.text, c.width);
    // Must stop the test on a mismatch, because the loop below indexes the expected lines by the
    // actual count.
    ASSERT_EQ(got.size(), c.lines.size()) << c.text;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.lines[i]) << c.text;
      EXPECT_EQ(got[i].centred, c.centred[i]) << c.text;
    }
  }
}

TEST(MemoryBackendTest, ScriptTimeAndEndOfInput) {
  MemoryBackend b;
  const uint64_t t0 = b.NowMs();
  b.Key('a');
  b.Wait(500);
  b.Key('b');
  int calls = 0;
  b.Call([&] { ++calls; });
  EXPECT_EQ(b.ReadKey(-1), 'a');
  // Of the scripted 500 ms, 200 pass here and 300 remain for the next read, which therefore
  // returns 'b' at 500.
  EXPECT_EQ(b.ReadKey(200), kbNoKey);  // the wait outlasts the timeout
  EXPECT_EQ(b.NowMs() - t0, 200u);
  EXPECT_EQ(b.ReadKey(-1), 'b');  // the rest of the wait passes
  EXPECT_EQ(b.NowMs() - t0, 500u);
  // A scripted call uses up one read, which yields no key.
  EXPECT_EQ(b.ReadKey(-1), kbNoKey);  // the call
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(b.ReadKey(-1), kbEndOfInput);
  // An exhausted script keeps answering kbEndOfInput, even with a timeout.
  EXPECT_EQ(b.ReadKey(100), kbEndOfInput);
}

}  // namespace
}  // namespace tui
