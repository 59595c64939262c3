/*
 * Checks the text buffer and header of MEMMSG through googletest. The fixture swaps the global
 * LogHook for one that collects lines, so a test can compare what was logged as well as the
 * resulting text and cursor. Tests set up a known text with SetText, which puts the cursor at the
 * start, then move the cursor where the case needs it. Many buffer sizes are tiny on purpose, so
 * that one byte more or less decides between success and refusal.
 */
#include "msgstore/mem_msg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/log_hook.h"

namespace {

// Capture is a free function with no access to the fixture, so it reaches the lines of the running
// test through this pointer. Null outside a test, and Capture then drops the line.
std::vector<std::string>* g_lines = nullptr;

// Stores level and text as one string, "level|text", so a single comparison checks both; the third
// argument is ignored.
void Capture(int16_t level, std::string_view text, uint16_t) {
  if (g_lines) g_lines->push_back(std::to_string(level) + "|" + std::string(text));
}

class MemMsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the hook is installed, so that no captured line finds a null pointer.
    g_lines = &lines_;
    saved_ = LogHook;
    LogHook = Capture;
  }
  void TearDown() override {
    // The old hook comes back before the pointer is cleared; lines_ dies with the fixture and must
    // not be written to afterwards.
    LogHook = saved_;
    g_lines = nullptr;
  }
  std::vector<std::string> lines_;
  LogHookProc saved_ = nullptr;
};

constexpr char kCorrected[] = "0|Dos Message Buffer limited to 64kB, auto corrected";
constexpr char kTooLong[] = "-1|MEMMSG insertline -> MsgTxt zu lang";

// Values in range are cut down to a multiple of 16: 1000 gives 62 * 16 = 992, and 65524 gives 4095
// * 16 = 65520. Values out of range become 65524 itself, which is not cut again, so asking for 0
// yields a larger buffer than asking for 65524. Only the replacement is logged, not the cut.
TEST_F(MemMsgTest, BufferSizeRule) {
  struct Case {
    uint32_t asked;
    uint32_t size;
    bool logged;
  } cases[] = {
      {0, 65524, true},     {10, 65524, true},   {100000, 65524, true},
      {1000, 992, false},   {65524, 65520, false}, {16, 16, false},
      {65525, 65524, true},
  };
  for (const Case& c : cases) {
    lines_.clear();
    MEMMSG m(c.asked);
    EXPECT_EQ(m.buffer_size(), c.size) << c.asked;
    EXPECT_EQ(m.status(), 0);
    EXPECT_EQ(m.text_length(), 0u);
    // The empty() test guards lines_[0]; only the first captured line is looked at.
    EXPECT_EQ(!lines_.empty() && lines_[0] == kCorrected, c.logged) << c.asked;
  }
}

// A 32-byte buffer: capacity 31 text bytes; the insert rule keeps one more.
TEST_F(MemMsgTest, InsertLineExactlyFitsAndOneByteOver) {
  MEMMSG m(32);
  m.SetText("ABCDEFGHIJKLMNOPQRST");  // 20 bytes: free = 31 - 20 - 1 = 10
  m.SetCursor(0);
  EXPECT_FALSE(m.InsertLine("123456789A"));  // needs 11
  EXPECT_EQ(m.text(), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(m.cursor(), 0u);
  // ASSERT rather than EXPECT: the next line reads element 0 and must not run on an empty list.
  ASSERT_FALSE(lines_.empty());
  EXPECT_EQ(lines_[0], kTooLong);
  EXPECT_TRUE(m.InsertLine("123456789"));  // needs 10
  EXPECT_EQ(m.text(), "123456789\rABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(m.cursor(), 10u);
  // The text is now 10 + 20 = 30 bytes, so the NUL sits at index 30 and index 31, the last of the
  // buffer, stays unused.
  EXPECT_EQ(m.MsgTxt()[m.text_length()], '\0');
}

TEST_F(MemMsgTest, InsertInMiddleMovesRest) {
  MEMMSG m(256);
  m.SetText("one\rthree\r");
  // Position 4 is the "t" of "three". The insert puts 3 characters and a CR there, which leaves
  // the cursor at 4 + 4 = 8, again in front of "three".
  m.SetCursor(4);
  EXPECT_TRUE(m.InsertLine("two"));
  EXPECT_EQ(m.text(), "one\rtwo\rthree\r");
  EXPECT_EQ(m.cursor(), 8u);
}

TEST_F(MemMsgTest, PutCharDropsAtLastByteAndPutLineIsAllOrNothing) {
  MEMMSG m(16);  // capacity 15
  m.SetText("0123456789ABCD");  // 14
  m.SetCursor(14);
  m.PutChar('E');
  m.PutChar('F');  // dropped: would be the buffer's last byte
  EXPECT_EQ(m.text(), "0123456789ABCDE");
  m.SetText("0123456789ABC");  // 13
  m.SetCursor(13);
  EXPECT_FALSE(m.PutLine("XY"));  // needs 3, 2 left
  EXPECT_EQ(m.text(), "0123456789ABC");
  EXPECT_TRUE(m.PutLine("X"));
  EXPECT_EQ(m.text(), "0123456789ABCX\r");
  // PutLine wrote its own CR, so the line counts as closed.
  EXPECT_FALSE(m.LineOpen());
}

TEST_F(MemMsgTest, AppendLineClosesOpenLastLine) {
  MEMMSG m(256);
  m.SetText("abc");
  EXPECT_TRUE(m.AppendLine("line"));
  EXPECT_EQ(m.text(), "abc\rline\r");
  m.SetText("abc\r");
  EXPECT_TRUE(m.AppendLine("line"));
  EXPECT_EQ(m.text(), "abc\rline\r");
  // An empty text has no open last line, so no CR may be put in front.
  m.SetText("");
  EXPECT_TRUE(m.AppendLine("x"));
  EXPECT_EQ(m.text(), "x\r");
}

TEST_F(MemMsgTest, AppendLineThatDoesNotFitChangesNothing) {
  MEMMSG m(16);  // capacity 15
  m.SetText("0123456789abc");  // 13: "\r" + "X" + "\r" needs 3
  EXPECT_FALSE(m.AppendLine("X"));
  EXPECT_EQ(m.text(), "0123456789abc");
  m.SetText("0123456789ab");  // 12: exactly 3 left
  // 12 + 3 = 15 fills the capacity completely. AppendLine allows that, while InsertLine would
  // still want one more byte free.
  EXPECT_TRUE(m.AppendLine("X"));
  EXPECT_EQ(m.text(), "0123456789ab\rX\r");
}

TEST_F(MemMsgTest, ReadLineSkipsLfAndReadsLastUnterminatedLine) {
  MEMMSG m(256);
  // The LF belongs to the CR before it; it must not show up at the front of "B" or as a line of
  // its own.
  m.SetText("A\r\nB");
  std::string s;
  m.ReadLine(s, 255);
  EXPECT_EQ(s, "A");
  m.ReadLine(s, 255);
  EXPECT_EQ(s, "B");
  EXPECT_TRUE(m.AtEnd());
  m.ReadLine(s, 255);
  EXPECT_EQ(s, "");
}

// A line longer than max_length comes out in pieces: the next call goes on at "e", and the CR
// after "ef" is consumed with that piece, so no empty line follows.
TEST_F(MemMsgTest, ReadLineStopsAtMaxLength) {
  MEMMSG m(256);
  m.SetText("abcdef\rg");
  std::string s;
  m.ReadLine(s, 4);
  EXPECT_EQ(s, "abcd");
  m.ReadLine(s, 4);
  EXPECT_EQ(s, "ef");
  m.ReadLine(s, 4);
  EXPECT_EQ(s, "g");
}

TEST_F(MemMsgTest, ReadPrevLineWalksBack) {
  MEMMSG m(256);
  m.SetText("one\r\ntwo\rthree\r");
  // The walk starts behind the final CR. That CR closes "three" and does not count as an empty
  // line after it.
  m.SetCursor(m.text_length());
  std::string s;
  m.ReadPrevLine(s, 255);
  EXPECT_EQ(s, "three");
  m.ReadPrevLine(s, 255);
  EXPECT_EQ(s, "two");
  m.ReadPrevLine(s, 255);
  EXPECT_EQ(s, "one");
  EXPECT_EQ(m.cursor(), 0u);
  m.ReadPrevLine(s, 255);
  EXPECT_EQ(s, "");
}

TEST_F(MemMsgTest, DeleteLineWithOnlyAtLineStart) {
  MEMMSG m(256);
  m.SetText("x KEY y\rKEY z\rend\r");
  EXPECT_FALSE(m.DeleteLineWith("KEY"));  // first match is mid-line
  EXPECT_EQ(m.text(), "x KEY y\rKEY z\rend\r");
  // The position after a CR LF pair is a line start too, and the LF is deleted along with its
  // line.
  m.SetText("a\r\nKEY 1\r\nKEY 2\rend\r");
  m.DeleteAllLinesWith("KEY");
  EXPECT_EQ(m.text(), "a\r\nend\r");
  // A match inside a line is passed over, not the end of the search.
  m.SetText("x KEY y\rKEY z\rend KEY\rKEY\r");
  m.DeleteAllLinesWith("KEY");
  EXPECT_EQ(m.text(), "x KEY y\rend KEY\r");
}

// 600 characters are more than the 255 the line reads above use, so this fails if deletion works
// through a line piece of that size. The cursor stays at 2, now in front of "b".
TEST_F(MemMsgTest, DeleteCurrentLineDeletesLongLineWhole) {
  MEMMSG m(2048);
  std::string longline(600, 'x');
  m.SetText("a\r" + longline + "\rb\r");
  m.SetCursor(2);
  m.DeleteCurrentLine();
  EXPECT_EQ(m.text(), "a\rb\r");
  EXPECT_EQ(m.cursor(), 2u);
}

TEST_F(MemMsgTest, FindTextAndFindNextText) {
  MEMMSG m(256);
  m.SetText("ab ab ab");
  EXPECT_TRUE(m.FindText("ab"));
  EXPECT_EQ(m.cursor(), 0u);
  // The match at the cursor itself is skipped; otherwise repeated calls would stay at 0 forever
  // instead of going on to 3 and 6.
  EXPECT_TRUE(m.FindNextText("ab"));
  EXPECT_EQ(m.cursor(), 3u);
  EXPECT_TRUE(m.FindNextText("ab"));
  EXPECT_EQ(m.cursor(), 6u);
  EXPECT_FALSE(m.FindNextText("ab"));
  EXPECT_EQ(m.cursor(), 6u);
  EXPECT_FALSE(m.FindText("zz"));
}

// The blank at which a line wraps is dropped: "the quick" has 9 characters and its blank is the
// tenth. The literal with \x8D is split in two because "def" consists of hex digits and would
// otherwise become part of the escape.
TEST_F(MemMsgTest, ReadWrappedLine) {
  MEMMSG m(256);
  m.SetText("the quick brown fox\rjumps");
  std::string s;
  m.ReadWrappedLine(s, 10);
  EXPECT_EQ(s, "the quick");
  m.ReadWrappedLine(s, 10);
  EXPECT_EQ(s, "brown fox");
  m.ReadWrappedLine(s, 10);
  EXPECT_EQ(s, "jumps");
  EXPECT_TRUE(m.AtEnd());
  // A soft break counts as a blank; a line of exactly width is no wrap.
  m.SetText("abc\x8D" "def\r0123456789\rz");
  m.ReadWrappedLine(s, 5);
  EXPECT_EQ(s, "abc");
  m.ReadWrappedLine(s, 5);
  EXPECT_EQ(s, "def");
  m.ReadWrappedLine(s, 10);
  EXPECT_EQ(s, "0123456789");
  m.ReadWrappedLine(s, 10);
  EXPECT_EQ(s, "z");
}

// Here the blank at the wrap stays on the line: the first 7 characters are "aa bb c", so the break
// falls after the second blank and gives 6 characters.
TEST_F(MemMsgTest, ReadWrappedLineKeepBlank) {
  MEMMSG m(256);
  m.SetText("aa bb cc dd\r\nee");
  std::string s;
  m.ReadWrappedLineKeepBlank(s, 7);
  EXPECT_EQ(s, "aa bb ");
  m.ReadWrappedLineKeepBlank(s, 7);
  EXPECT_EQ(s, "cc dd");
  m.ReadWrappedLineKeepBlank(s, 7);
  EXPECT_EQ(s, "ee");
}

TEST_F(MemMsgTest, ReadTextLineSkipsControlLines) {
  MEMMSG m(256);
  m.SetText("\x01MSGID: 1:2/3 1\r\x01PID: x\rbody\r\x01Via end");
  std::string s;
  m.ReadTextLine(s, 255);
  EXPECT_EQ(s, "body");
  // Only a control line without a closing CR is left, so the result is empty instead of that line.
  m.ReadTextLine(s, 255);
  EXPECT_EQ(s, "");
}

TEST_F(MemMsgTest, CopyReadsSameLinesAndKeepsRoomRule) {
  MEMMSG src(64);
  src.SetText("one\rtwo\r");
  src.SetSubject("subj");
  std::unique_ptr<MEMMSG> made = MEMMSG::InitCopy(&src);
  MEMMSG& copy = *made;
  EXPECT_EQ(copy.buffer_size(), 64u);
  EXPECT_EQ(copy.text(), src.text());
  EXPECT_EQ(copy.GetSubject(), "subj");
  EXPECT_EQ(copy.cursor(), 0u);
  // free = 63 - 8 - 1 = 54: a line of 53 fits, 54 does not.
  copy.SetCursor(copy.text_length());
  EXPECT_FALSE(copy.InsertLine(std::string(54, 'x')));
  EXPECT_TRUE(copy.InsertLine(std::string(53, 'x')));
  std::unique_ptr<MEMMSG> empty = MEMMSG::InitCopy(nullptr);
  EXPECT_EQ(empty->buffer_size(), 65520u);  // 65524 cut to a multiple of 16
  EXPECT_EQ(empty->text_length(), 0u);
  // Year 0 marks a date that was not set.
  EXPECT_EQ(empty->header().DateWritten.year, 0);
  EXPECT_NE(empty->header().DateProcessed.year, 0);
}

TEST_F(MemMsgTest, FullBufferTextRoundTrip) {
  MEMMSG m(0);  // corrected to the full 65524
  std::string big(70000, 'a');
  m.SetText(big);
  EXPECT_EQ(m.text_length(), 65523u);
  // Even an empty line needs one byte for its CR, and the text already fills all 65523 usable
  // bytes.
  EXPECT_FALSE(m.InsertLine(""));
  EXPECT_FALSE(m.AppendLine(""));
  EXPECT_EQ(m.text_length(), 65523u);
}

TEST_F(MemMsgTest, ClearResetAndHeaderFields) {
  MEMMSG m(256);
  m.SetText("x\r");
  m.SetFlag(MsgFlags::Private | MsgFlags::Local, true);
  m.SetFlag(MsgFlags::Local, false);
  EXPECT_TRUE(m.TestFlag(MsgFlags::Private));
  EXPECT_FALSE(m.TestFlag(MsgFlags::Local));
  // The text after the blank is ignored by the address parser.
  m.SetOrigAddrText("2:240/5.1 junk");
  EXPECT_EQ(m.GetOrigAddr(), (FtnAddress{2, 240, 5, 1}));
  m.SetFromName(std::string(300, 'n'));
  EXPECT_EQ(m.GetFromName().size(), 255u);
  m.Clear(kKindNetmail);
  EXPECT_EQ(m.text_length(), 0u);
  EXPECT_EQ(m.header().Kind, kKindNetmail);
  EXPECT_EQ(m.header().Attributes, 0u);
  EXPECT_NE(m.header().DateWritten.year, 0);
  // Unlike Clear, which stamps both dates, Reset leaves them zero.
  m.Reset();
  EXPECT_EQ(m.header().DateWritten.year, 0);
  EXPECT_FALSE(m.IsDeletedOrScanned());
  m.SetFlag(MsgFlags::Scanned, true);
  EXPECT_TRUE(m.IsDeletedOrScanned());
}

// The names come out in a fixed order, not in the order the mask is written. "Echo" is padded to
// the width of "Netmsg", so "Flags:" starts in the same column.
TEST_F(MemMsgTest, MsgDebugNamesFlagsInOrder) {
  MEMMSG m(256);
  m.SetKind(kKindEchomail);
  m.SetFlag(MsgFlags::Deleted | MsgFlags::Local | MsgFlags::Hold, true);
  EXPECT_EQ(m.MsgDebug(), "MsgDebug:  Typ:Echo   Flags: loc hold del");
  m.SetKind(kKindNetmail);
  m.SetFlag(~0u, false);
  EXPECT_EQ(m.MsgDebug(), "MsgDebug:  Typ:Netmsg Flags:");
}

TEST_F(MemMsgTest, GetCharAndDeleteChar) {
  MEMMSG m(64);
  m.SetText("ab");
  EXPECT_EQ(m.GetChar(), 'a');
  // GetChar has moved the cursor past "a", so it is the "b" that goes.
  m.DeleteChar();
  EXPECT_EQ(m.text(), "a");
  EXPECT_EQ(m.GetChar(), '\0');
  EXPECT_TRUE(m.AtEnd());
}

}  // namespace
