/*
 * Checks the operations that edit control lines inside a message's text, and the address list and
 * serial functions beside them. Nearly every test loads a small text into a MEMMSG, calls one
 * operation and compares the resulting text byte for byte, so separators and trailing blanks count
 * as much as the entries. Where many inputs share one rule, a table of cases drives a loop and the
 * input or case name is printed on failure. The fixture silences the global log hook around each
 * of its tests.
 */
#include "msgstore/control_lines.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "baselib/log_hook.h"
#include "msgstore/mem_msg.h"

namespace {

void Quiet(int16_t, std::string_view, uint16_t) {}

class ControlLinesTest : public ::testing::Test {
 protected:
  // The old hook is saved before it is replaced; in the other order TearDown would put Quiet back
  // and later tests in the same program would stay silent.
  void SetUp() override {
    saved_ = LogHook;
    LogHook = Quiet;
  }
  void TearDown() override { LogHook = saved_; }
  LogHookProc saved_ = nullptr;
};

// Splits at CR and drops it. A closing CR adds no empty last element, an empty line in the middle
// does, and an unterminated last line is still returned: "a\r\rb" gives "a", "", "b".
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t cr = text.find('\r', start);
    if (cr == std::string_view::npos) cr = text.size();
    out.emplace_back(text.substr(start, cr - start));
    start = cr + 1;
  }
  return out;
}

constexpr char kEcho[] =
    "AREA:FIDO.TEST\r"
    "\x01MSGID: 2:240/5 1234abcd\r"
    "\x01PID: x\r"
    "Hello\r"
    "---\r"
    " * Origin: Somewhere (2:240/5)\r";

TEST_F(ControlLinesTest, SetAreaAndGetArea) {
  MEMMSG m(256);
  m.SetText("AREA:OLD\rbody\r");
  m.SetArea("NEW.TAG");
  EXPECT_EQ(m.text(), "AREA:NEW.TAG\rbody\r");
  EXPECT_EQ(m.header().Kind, kKindEchomail);
  m.SetText("body\r");
  // Set to netmail first, so that the check below shows SetArea itself turning the kind to
  // echomail.
  m.SetKind(kKindNetmail);
  m.SetArea("X");
  EXPECT_EQ(m.text(), "AREA:X\rbody\r");
  EXPECT_EQ(m.header().Kind, kKindEchomail);
  // The tag comes back in upper case and without its trailing blank. Further down, an AREA line
  // that is not the first line of the text does not count.
  m.SetText("AREA:fido.test \rbody\r");
  EXPECT_EQ(m.GetArea(), "FIDO.TEST");
  m.SetText("body\rAREA:X\r");
  EXPECT_EQ(m.GetArea(), "");
}

TEST_F(ControlLinesTest, SetAreaThatDoesNotFitKeepsOldLine) {
  MEMMSG m(32);  // capacity 31
  m.SetText("AREA:A\r0123456789012345678\r");  // 27 bytes
  // 27 + 7 = 34 bytes exceed the capacity of 31, and the old line must survive whole rather than
  // be removed or cut.
  m.SetArea("ABCDEFGH");  // the line grows by 7: no room
  EXPECT_EQ(m.text(), "AREA:A\r0123456789012345678\r");
}

TEST_F(ControlLinesTest, SeekBodyStartAndBodyLength) {
  MEMMSG m(512);
  m.SetText(kEcho);
  size_t body = m.SeekBodyStart();
  EXPECT_EQ(std::string_view(kEcho).substr(body, 5), "Hello");
  EXPECT_EQ(m.GetBodyLength(), m.text_length() - body);
}

TEST_F(ControlLinesTest, KludgesGetSetReplaceAndAdd) {
  MEMMSG m(512);
  m.SetText(kEcho);
  EXPECT_EQ(m.GetKludge("\x01PID:"), "x");
  EXPECT_EQ(m.GetKludge("\x01TZUTC:"), "");
  m.SetKludge("\x01PID:", "Zelmor 2.50");  // replaced in place
  // The literal is split because C is a hex digit: written as one piece, "\x01C" would be read as
  // the single character 0x1C. The same goes for FMPT and FLAGS below.
  m.SetKludge("\x01" "CHRS:", "CP437 2");   // added after the last one
  EXPECT_EQ(Lines(m.text()),
            (std::vector<std::string>{"AREA:FIDO.TEST", "\x01MSGID: 2:240/5 1234abcd",
                                      "\x01PID: Zelmor 2.50", "\x01" "CHRS: CP437 2",
                                      "Hello", "---", " * Origin: Somewhere (2:240/5)"}));
}

TEST_F(ControlLinesTest, StripControlLines) {
  MEMMSG m(512);
  m.SetText(std::string(kEcho) + "SEEN-BY: 240/5\r\x01PATH: 240/5\r");
  m.StripControlLines();
  EXPECT_EQ(m.text(), "AREA:FIDO.TEST\rHello\r---\r * Origin: Somewhere (2:240/5)\r");
  // A body that quotes the marker inside a line keeps it; the real
  // SEEN-BY and PATH lines still go.
  m.SetText(
      "AREA:FIDO.TEST\rsee SEEN-BY: 1/1\r * Origin: o (2:240/5)\r"
      "SEEN-BY: 240/5\rSEEN-BY: 241/1\r\x01PATH: 240/5\r");
  m.StripControlLines();
  EXPECT_EQ(m.text(), "AREA:FIDO.TEST\rsee SEEN-BY: 1/1\r * Origin: o (2:240/5)\r");
}

struct ParseCase {
  const char* name;
  std::string text;
  MsgHeader before;
  FtnAddress orig;
  FtnAddress dest;
  uint8_t kind;
};

TEST_F(ControlLinesTest, ParseControlLinesTable) {
  MsgHeader pkt;  // as a packet gives it: nets and nodes, no zones
  pkt.Kind = kKindNetmail;
  pkt.OrigAddr = {0, 6, 20, 0};
  pkt.DestAddr = {0, 5, 10, 0};
  MsgHeader echo_hdr = pkt;
  // The kind copied from pkt is still netmail, so an echomail result can come only from the AREA
  // line.
  echo_hdr.OrigAddr = {0, 5, 10, 0};
  // INTL names the destination first, so "8:5/10 8:6/20" gives destination 8:5/10 and origin
  // 8:6/20, while FMPT and TOPT add the points. An origin address already taken from MSGID is not
  // replaced by INTL. In the echomail cases the Origin line supplies the full origin address, but
  // the destination takes just its zone: 2:1/2 turns 0:5/10 into 2:5/10.
  const ParseCase cases[] = {
      {"intl fmpt topt",
       "\x01INTL 8:5/10 8:6/20\r\x01" "FMPT 3\r\x01TOPT 4\rbody\r", pkt,
       {8, 6, 20, 3}, {8, 5, 10, 4}, kKindNetmail},
      {"msgid before intl",
       "\x01MSGID: 9:6/20.7 00000001\r\x01INTL 8:5/10 8:6/20\rbody\r", pkt,
       {9, 6, 20, 7}, {8, 5, 10, 0}, kKindNetmail},
      {"origin line only", "AREA:X\rbody\r * Origin: x (y) (8:5/10.1)\r", echo_hdr,
       {8, 5, 10, 1}, {8, 5, 10, 0}, kKindEchomail},
      {"origin without address keeps header",
       "AREA:X\rbody\r * Origin: no address here\r", echo_hdr, {0, 5, 10, 0},
       {0, 5, 10, 0}, kKindEchomail},
      {"bad msgid ignored",
       "AREA:X\r\x01MSGID: <abc@def> 1\rbody\r * Origin: o (2:1/2)\r", echo_hdr,
       {2, 1, 2, 0}, {2, 5, 10, 0}, kKindEchomail},
      {"replyto gives dest zone", "\x01REPLYTO 3:1/1 x\rbody\r", pkt,
       {3, 6, 20, 0}, {3, 5, 10, 0}, kKindNetmail},
      {"kind stays without AREA", "body\r", MsgHeader{}, {0, 0, 0, 0},
       {0, 0, 0, 0}, kKindLocal},
      {"AREA inside a netmail body", "see AREA:FOO\rAREA:BAR\r", pkt, {0, 6, 20, 0},
       {0, 5, 10, 0}, kKindNetmail},
  };
  for (const ParseCase& c : cases) {
    MEMMSG m(512);
    m.header() = c.before;
    m.SetText(c.text);
    // A cursor away from the start makes the last check meaningful: parsing has to leave it at 0.
    m.SetCursor(3);
    m.ParseControlLines();
    EXPECT_EQ(m.GetOrigAddr(), c.orig) << c.name;
    EXPECT_EQ(m.GetDestAddr(), c.dest) << c.name;
    EXPECT_EQ(m.header().Kind, c.kind) << c.name;
    EXPECT_EQ(m.cursor(), 0u) << c.name;
  }
}

TEST_F(ControlLinesTest, FlagsDirSetsDirect) {
  MEMMSG m(256);
  m.SetText("\x01" "FLAGS IMM DIR\rbody\r");
  m.ParseControlLines();
  EXPECT_TRUE(m.TestFlag(MsgFlags::Direct));
}

// The texts are the part after the Origin line. The result is false when the node is already
// listed and true otherwise.
struct SeenByCase {
  const char* before;
  FtnAddress add;
  bool result;
  const char* after;
};

TEST_F(ControlLinesTest, AddSeenByTable) {
  const char* o = "---\r * Origin: o (2:5/1)\r";
  // Entries go in by net and node. A node whose net is already in force is written bare, so 5/15
  // becomes "15"; put in front of 5/10, the new 5/5 takes over the net and the old entry shrinks
  // to "10". An entry added at the end of a line leaves one blank behind it, one inserted in the
  // middle does not. With several SEEN-BY lines, a new highest entry goes on the last.
  const SeenByCase cases[] = {
      {"SEEN-BY: 5/10 20\r", {2, 5, 15, 0}, true, "SEEN-BY: 5/10 15 20\r"},
      {"SEEN-BY: 5/10 20\r", {2, 5, 10, 0}, false, "SEEN-BY: 5/10 20\r"},
      {"SEEN-BY: 5/10 20\r", {2, 5, 20, 0}, false, "SEEN-BY: 5/10 20\r"},
      {"SEEN-BY: 5/10 20\r", {2, 6, 1, 0}, true, "SEEN-BY: 5/10 20 6/1 \r"},
      {"SEEN-BY: 5/10 20\r", {2, 5, 30, 0}, true, "SEEN-BY: 5/10 20 30 \r"},
      {"SEEN-BY: 5/10 20\r", {2, 5, 5, 0}, true, "SEEN-BY: 5/5 10 20\r"},
      {"SEEN-BY: 5/10 20\r", {2, 4, 1, 0}, true, "SEEN-BY: 4/1 5/10 20\r"},
      {"SEEN-BY: 4/1 6/1\r", {2, 5, 3, 0}, true, "SEEN-BY: 4/1 5/3 6/1\r"},
      {"SEEN-BY: 5/10 20 6/1\r", {2, 5, 30, 0}, true, "SEEN-BY: 5/10 20 30 6/1\r"},
      {"SEEN-BY: 5/10\rSEEN-BY: 6/1 2\r\x01PATH: 5/1\r", {2, 6, 2, 0}, false,
       "SEEN-BY: 5/10\rSEEN-BY: 6/1 2\r\x01PATH: 5/1\r"},
      {"SEEN-BY: 5/10\rSEEN-BY: 6/1 2\r\x01PATH: 5/1\r", {2, 7, 1, 0}, true,
       "SEEN-BY: 5/10\rSEEN-BY: 6/1 2 7/1 \r\x01PATH: 5/1\r"},
      {"\x01PATH: 5/1\r", {2, 5, 10, 0}, true, "SEEN-BY: 5/10 \r\x01PATH: 5/1\r"},
      {"", {2, 5, 10, 0}, true, "SEEN-BY: 5/10 \r"},
      // Lines this code made end in one blank; a later entry keeps it one.
      {"SEEN-BY: 5/10 20 \r", {2, 6, 1, 0}, true, "SEEN-BY: 5/10 20 6/1 \r"},
      {"SEEN-BY: 5/10 20 \r", {2, 5, 30, 0}, true, "SEEN-BY: 5/10 20 30 \r"},
      {"SEEN-BY: 5/10 20 \r\x01PATH: 5/1\r", {2, 7, 1, 0}, true,
       "SEEN-BY: 5/10 20 7/1 \r\x01PATH: 5/1\r"},
  };
  for (const SeenByCase& c : cases) {
    MEMMSG m(512);
    m.SetText(std::string("AREA:X\rbody\r") + o + c.before);
    EXPECT_EQ(m.AddSeenBy(c.add), c.result) << c.before;
    EXPECT_EQ(m.text(), std::string("AREA:X\rbody\r") + o + c.after) << c.before;
  }
}

TEST_F(ControlLinesTest, AddSeenByIgnoresSeenByQuotedBeforeOrigin) {
  MEMMSG m(512);
  m.SetText("AREA:X\rSEEN-BY: 9/9\r---\r * Origin: o (2:5/1)\rSEEN-BY: 5/10\r");
  // The 9/9 in the body must not count as seen, since the search starts after the Origin line;
  // hence true and a new entry.
  EXPECT_TRUE(m.AddSeenBy({2, 9, 9, 0}));
  EXPECT_EQ(m.text(),
            "AREA:X\rSEEN-BY: 9/9\r---\r * Origin: o (2:5/1)\rSEEN-BY: 5/10 9/9 \r");
}

TEST_F(ControlLinesTest, AddSeenByOnUnterminatedOriginClosesItFirst) {
  MEMMSG m(512);
  m.SetText("AREA:X\rbody\r * Origin: o (2:5/1)");
  EXPECT_TRUE(m.AddSeenBy({2, 5, 10, 0}));
  EXPECT_EQ(m.text(), "AREA:X\rbody\r * Origin: o (2:5/1)\rSEEN-BY: 5/10 \r");
  m.ParseControlLines();
  EXPECT_EQ(m.GetOrigAddr(), (FtnAddress{2, 5, 1, 0}));
}

TEST_F(ControlLinesTest, AddSeenByWithoutRoomLeavesText) {
  MEMMSG m(64);
  std::string text =
      "AREA:X\r * Origin: o (2:5/1)\rSEEN-BY: 5/10 20 30 40 50 60 61\r";
  ASSERT_EQ(text.size(), 60u);
  m.SetText(text);
  // True means that the node was not yet listed, not that it was written: the result is the same
  // when there is no room.
  EXPECT_TRUE(m.AddSeenBy({2, 5, 70, 0}));  // needs 4, 2 free
  EXPECT_EQ(m.text(), text);
}

TEST_F(ControlLinesTest, AddSeenByCreatesNoEmptyLineWithoutRoomForEntry) {
  MEMMSG m(64);
  std::string text = "AREA:X\r * Origin: o (2:5/1)\r" + std::string(20, 'b') + "\r";
  m.SetText(text);  // 49 bytes: 13 free, "SEEN-BY: \r" and "5/10 " need 15
  EXPECT_TRUE(m.AddSeenBy({2, 5, 10, 0}));
  EXPECT_EQ(m.text(), text);
  // Two filler bytes fewer leave exactly the 15 that the new line and its entry need, the smallest
  // room that works.
  m.SetText("AREA:X\r * Origin: o (2:5/1)\r" + std::string(18, 'b') + "\r");  // 15 free
  EXPECT_TRUE(m.AddSeenBy({2, 5, 10, 0}));
  EXPECT_TRUE(m.text().ends_with("SEEN-BY: 5/10 \r")) << m.text();
}

TEST_F(ControlLinesTest, RewrapSeenByProducesShortFullLines) {
  std::string list;
  std::vector<NetNode> want;
  // Ten nets of eleven nodes, with the net written at node 1 only, make one SEEN-BY line of 288
  // characters, which has to be split several times at 75.
  for (int net = 100; net < 110; ++net) {
    for (int node = 1; node < 12; ++node) {
      list += (node == 1 ? " " + std::to_string(net) + "/" : std::string(" ")) +
              std::to_string(node);
      want.push_back({static_cast<uint16_t>(net), static_cast<uint16_t>(node)});
    }
  }
  MEMMSG m(4096);
  m.SetText("AREA:X\rbody\r * Origin: o (2:5/1)\rSEEN-BY:" + list + "\r\x01PATH: 5/1\r");
  m.RewrapSeenBy(75);
  std::vector<std::string> lines = Lines(m.text());
  ASSERT_GE(lines.size(), 6u);
  std::string joined;
  size_t k = 3;
  for (; k < lines.size() && lines[k].starts_with("SEEN-BY:"); ++k) {
    EXPECT_LE(lines[k].size(), 75u) << lines[k];
    EXPECT_TRUE(lines[k].starts_with("SEEN-BY: ")) << lines[k];
    // The first entry after the nine characters of "SEEN-BY: " must name its net, so that each
    // line can be read without the one before.
    std::string first = lines[k].substr(9, lines[k].find(' ', 9) - 9);
    EXPECT_NE(first.find('/'), std::string::npos) << lines[k];
    joined += lines[k] + "\r";
  }
  // The loop starts at 3, after the AREA, body and Origin lines, so a value above 4 means at least
  // two SEEN-BY lines.
  EXPECT_GT(k, 4u);
  EXPECT_EQ(lines[k], "\x01PATH: 5/1");
  EXPECT_EQ(ParseNetNodeList(joined), want);
}

TEST_F(ControlLinesTest, RewrapSeenByWithoutOriginChangesNothing) {
  MEMMSG m(512);
  std::string text = "AREA:X\rbody\rSEEN-BY: 5/1 5/2 5/3\r";
  m.SetText(text);
  m.RewrapSeenBy(75);
  EXPECT_EQ(m.text(), text);
  // With an Origin line the list is rewritten even when it already fits: the repeated net of 5/2
  // is dropped.
  m.SetText("AREA:X\r * Origin: o (1:1/1)\rSEEN-BY: 5/1 5/2 6/3\r");
  m.RewrapSeenBy(75);
  EXPECT_EQ(m.text(), "AREA:X\r * Origin: o (1:1/1)\rSEEN-BY: 5/1 2 6/3\r");
}

struct PathCase {
  std::string before;
  FtnAddress add;
  std::string after;
};

TEST_F(ControlLinesTest, AddPathTable) {
  std::string line68 = "\x01PATH:";
  while (line68.size() < 68) line68 += " 5/1";
  // The line grows by 4 from 6 to 70 characters, and the cut to 68 leaves it ending in "5", not in
  // a blank. It is the case where a further entry opens a new PATH line, which names its net
  // again.
  line68.resize(68);
  ASSERT_NE(line68.back(), ' ');
  // Only the last entry is compared: 5/11 after "5/10 11" changes nothing, but 5/10 is appended
  // again. Unlike SEEN-BY, the list keeps the order of arrival and needs no Origin line. An open
  // last line gets its CR before a PATH line follows it.
  const PathCase cases[] = {
      {"\x01PATH: 5/10\r", {2, 5, 10, 0}, "\x01PATH: 5/10\r"},
      {"\x01PATH: 5/10\r", {2, 5, 11, 0}, "\x01PATH: 5/10 11\r"},
      {"\x01PATH: 5/10\r", {2, 6, 1, 0}, "\x01PATH: 5/10 6/1\r"},
      {"\x01PATH: 5/10 11\r", {2, 5, 11, 0}, "\x01PATH: 5/10 11\r"},
      {"\x01PATH: 5/10 11\r", {2, 5, 10, 0}, "\x01PATH: 5/10 11 10\r"},
      {"\x01PATH: 4/1\r\x01PATH: 5/10\r", {2, 6, 1, 0},
       "\x01PATH: 4/1\r\x01PATH: 5/10 6/1\r"},
      {line68 + "\r", {2, 6, 1, 0}, line68 + "\r\x01PATH: 6/1\r"},
      {"SEEN-BY: 5/10\r", {2, 5, 10, 0}, "SEEN-BY: 5/10\r\x01PATH: 5/10\r"},
      {"SEEN-BY: 5/10", {2, 5, 10, 0}, "SEEN-BY: 5/10\r\x01PATH: 5/10\r"},
  };
  for (const PathCase& c : cases) {
    MEMMSG m(512);
    m.SetText("AREA:X\rbody\r" + c.before);
    m.AddPath(c.add);
    EXPECT_EQ(m.text(), "AREA:X\rbody\r" + c.after) << c.before;
  }
}

TEST_F(ControlLinesTest, AddTearlineAndOrigin) {
  MEMMSG m(512);
  m.SetKind(kKindEchomail);
  m.SetText("AREA:X\rbody\rSEEN-BY: 5/1\r");
  EXPECT_EQ(m.AddTearlineAndOrigin("My BBS", {2, 240, 5, 0}), 1);
  EXPECT_EQ(m.text(), "AREA:X\rbody\r---\r * Origin: My BBS (2:240/5)\rSEEN-BY: 5/1\r");
  EXPECT_EQ(m.AddTearlineAndOrigin("again", {2, 240, 5, 0}), 0);  // has one

  m.SetText("AREA:X\rbody");  // open last line is closed first
  // The frame " * Origin: " takes 11 characters and " (2:240/5)" 10, so 55 of the 100 letters
  // remain in a line of 76. The address is kept whole and the text gives way.
  EXPECT_EQ(m.AddTearlineAndOrigin(std::string(100, 'o'), {2, 240, 5, 0}), 1);
  std::vector<std::string> lines = Lines(m.text());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "body");
  EXPECT_EQ(lines[2], "---");
  EXPECT_EQ(lines[3].size(), 76u);
  EXPECT_TRUE(lines[3].ends_with(" (2:240/5)"));

  // Three refusals, each returning 0 and leaving the text alone: a message that is not echomail,
  // an address with zone 0 and an empty origin text.
  m.SetText("body\r");
  m.SetKind(kKindNetmail);
  EXPECT_EQ(m.AddTearlineAndOrigin("x", {2, 240, 5, 0}), 0);
  m.SetKind(kKindEchomail);
  EXPECT_EQ(m.AddTearlineAndOrigin("x", {0, 240, 5, 0}), 0);
  EXPECT_EQ(m.AddTearlineAndOrigin("", {2, 240, 5, 0}), 0);
  EXPECT_EQ(m.text(), "body\r");
}

TEST_F(ControlLinesTest, MsgIdSerialsNeverRepeat) {
  std::set<uint32_t> seen;
  uint32_t prev = 0;
  for (int i = 0; i < 1000; ++i) {
    uint32_t s = NextMsgIdSerial(1000000, 5);  // the same second every time
    EXPECT_TRUE(seen.insert(s).second) << i;
    if (i > 0) {
      EXPECT_GT(s, prev);
    }
    prev = s;
  }
  // An earlier time after a later one still moves on.
  uint32_t later = NextMsgIdSerial(2000000000, 0);
  EXPECT_GT(NextMsgIdSerial(1000, 0), later);
}

TEST_F(ControlLinesTest, SetMsgIdAndMakeMsgId) {
  MEMMSG m(512);
  m.SetText("AREA:X\r\x01MSGID: 1:1/1 00000001\r\x01PID: p\rbody\r");
  EXPECT_FALSE(m.SetMsgId());  // zone 0
  m.SetOrigAddr({2, 240, 5, 1});
  m.SetDateWritten({2024, 5, 6, 7, 8, 9});
  EXPECT_TRUE(m.SetMsgId());
  std::vector<std::string> lines = Lines(m.text());
  // The old MSGID is removed and the new one goes after the last control line, so PID moves up to
  // second place.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "\x01PID: p");
  EXPECT_TRUE(lines[2].starts_with("\x01MSGID: 2:240/5.1 ")) << lines[2];
  std::string serial = lines[2].substr(lines[2].rfind(' ') + 1);
  EXPECT_EQ(serial.size(), 8u);
  EXPECT_EQ(serial.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  std::string a = m.MakeMsgId();
  std::string b = m.MakeMsgId();
  EXPECT_NE(a, b);
}

TEST_F(ControlLinesTest, IntlAndViaLines) {
  MEMMSG m(512);
  m.SetText("\x01MSGID: 2:1/1 1\rbody\r");
  m.SetOrigAddr({2, 240, 5, 3});
  m.SetDestAddr({0, 1, 1, 0});
  m.SetIntlKludge();  // destination zone 0: nothing
  EXPECT_EQ(m.GetKludge("\x01INTL"), "");
  m.SetDestAddr({1, 1, 1, 4});
  m.SetIntlKludge();
  // The destination comes first, and both points (4 and 3) are left out.
  EXPECT_EQ(m.GetKludge("\x01INTL"), "1:1/1 2:240/5");
  EXPECT_TRUE(m.AddViaLine({2, 240, 5, 0}, "Zelmor 2.50"));
  std::vector<std::string> lines = Lines(m.text());
  const std::string& via = lines.back();
  ASSERT_TRUE(via.starts_with("\x01Via 2:240/5 @")) << via;
  EXPECT_EQ(via.size(), std::string("\x01Via 2:240/5 @yyyymmdd.HHIISS Zelmor 2.50").size());
  // The 0x01, "Via ", the address, a blank and '@' fill positions 0 to 13 and the date 14 to 21,
  // so the dot is at 22.
  EXPECT_EQ(via[22], '.');
}

TEST(ParseNetNodeList, InheritsNetAcrossLines) {
  // The bare 30 opens the second line and still belongs to net 5 from the first.
  EXPECT_EQ(ParseNetNodeList("SEEN-BY: 5/10 20\rSEEN-BY: 30 6/1"),
            (std::vector<NetNode>{{5, 10}, {5, 20}, {5, 30}, {6, 1}}));
  EXPECT_TRUE(ParseNetNodeList("SEEN-BY:").empty());
}

}  // namespace
