/*
 * Exercises the default methods of MsgBase through FakeBase, which keeps headers and texts in a
 * map sorted by number. WriteMsg, ReadMsg, DeleteMsg and SeekLast come from MsgBase and work
 * through the virtual methods the fake overrides, so a test fills or inspects msgs_ directly and
 * checks what the defaults made of it. A read needs a seek first, because the header and text come
 * from the entry current_ points at, with 0 standing for no message. The last test checks the
 * attribute conversion functions alone.
 */
#include "msgstore/msg_base.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>

#include "baselib/log_hook.h"
#include "msgstore/mem_msg.h"

namespace {

void Quiet(int16_t, std::string_view, uint16_t) {}

// An in-memory base: numbered headers and texts, to exercise the defaults
// of MsgBase.
class FakeBase : public MsgBase {
 public:
  struct Stored {
    MsgHeader header;
    std::string text;
  };

  int16_t Open() override { return 0; }
  bool Exists() override { return true; }
  uint32_t GetCurrentMsgNum() override { return current_; }
  // Lands on the first number at or above n: with 3 and 7 stored, 5 gives 7 and 9 gives 0. Callers
  // that need exactly n must compare the current number.
  void SeekMsg(uint32_t n) override {
    auto it = msgs_.lower_bound(n);
    current_ = it == msgs_.end() ? 0 : it->first;
  }
  void PrevMsg() override {
    // With no current message the search starts from the top, so stepping back yields the last
    // message; before the first one it yields 0.
    auto it = msgs_.lower_bound(current_ ? current_ : UINT32_MAX);
    current_ = it == msgs_.begin() ? 0 : std::prev(it)->first;
  }
  bool MsgFound() override { return current_ != 0; }
  // Reports five more than the last number, so code that takes the high number for a stored
  // message fails here.
  uint32_t GetHighMsgNum() override { return msgs_.empty() ? 0 : msgs_.rbegin()->first + 5; }
  char GetBaseType() override { return 'T'; }
  void LoadCurrentHeader() override {
    status_ = 0;
    if (current_) loaded_ = msgs_[current_].header;
  }
  void GetHeader(MsgHeader& h) override { h = loaded_; }
  void SetHeader(const MsgHeader& h) override { loaded_ = h; }
  // The MsgBase part decides whether the update may go ahead; the map is written only after it
  // agrees, so a refused number gets no new entry.
  bool UpdateHeader(uint32_t n, const MsgHeader& h) override {
    if (!MsgBase::UpdateHeader(n, h)) return false;
    msgs_[n].header = h;
    return true;
  }
  void ReadText(MEMMSG* msg) override {
    msg->SetText(msgs_[current_].text);
    MsgBase::ReadText(msg);
  }
  int16_t StoreMsg(MEMMSG* msg) override {
    // Numbers follow the highest stored one, which is why the first test finds its four messages
    // under 1 to 4.
    uint32_t n = msgs_.empty() ? 1 : msgs_.rbegin()->first + 1;
    msgs_[n] = {msg->header(), std::string(msg->text())};
    return 0;
  }

  std::map<uint32_t, Stored> msgs_;
  uint32_t current_ = 0;
  MsgHeader loaded_;
};

class MsgBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // LogHook outlives a single test, so the old hook is kept and put back in TearDown.
    saved_ = LogHook;
    LogHook = Quiet;
  }
  void TearDown() override { LogHook = saved_; }
  LogHookProc saved_ = nullptr;
};

TEST_F(MsgBaseTest, WriteMsgAddsPointLinesForNetmailOnly) {
  FakeBase base;
  MEMMSG msg(1024);
  msg.Clear(kKindNetmail);
  msg.SetOrigAddr({2, 240, 5, 5});
  msg.SetDestAddr({2, 240, 1, 0});
  msg.SetText("\x01MSGID: 2:240/5.5 1\rbody\r");
  EXPECT_EQ(base.WriteMsg(&msg), 0);
  // The origin point 5 becomes an FMPT line behind the leading control line, while destination
  // point 0 gives no TOPT. The literal is split because F is a hex digit and would be read as part
  // of \x01.
  EXPECT_EQ(base.msgs_[1].text, "\x01MSGID: 2:240/5.5 1\r\x01" "FMPT 5\rbody\r");

  msg.Clear(kKindEchomail);
  msg.SetOrigAddr({2, 240, 5, 5});
  msg.SetDestAddr({2, 240, 1, 7});
  msg.SetText("AREA:X\rbody\r");
  EXPECT_EQ(base.WriteMsg(&msg), 0);
  EXPECT_EQ(base.msgs_[2].text, "AREA:X\rbody\r");

  // Replaced, not doubled.
  msg.Clear(kKindNetmail);
  msg.SetDestAddr({2, 240, 1, 7});
  msg.SetText("\x01TOPT 3\rbody\r");
  EXPECT_EQ(base.WriteMsg(&msg), 0);
  EXPECT_EQ(base.msgs_[3].text, "\x01TOPT 7\rbody\r");

  // A node address drops the point lines of the old one, so that the
  // netmail does not read back as from or to that point.
  msg.Clear(kKindNetmail);
  msg.SetOrigAddr({2, 240, 5, 0});
  msg.SetDestAddr({2, 240, 1, 0});
  msg.SetText("\x01" "FMPT 5\r\x01TOPT 3\rbody\r");
  EXPECT_EQ(base.WriteMsg(&msg), 0);
  EXPECT_EQ(base.msgs_[4].text, "body\r");
  // Parsing the stored text again shows that no leftover FMPT line turns 2:240/5 back into point
  // 5.
  MEMMSG back(1024);
  back.Clear(kKindNetmail);
  back.SetOrigAddr({2, 240, 5, 0});
  back.SetText(base.msgs_[4].text);
  back.ParseControlLines();
  EXPECT_EQ(back.GetOrigAddr().point, 0);
}

TEST_F(MsgBaseTest, WriteMsgThatCannotBeStoredIsNotReportedAsStored) {
  FakeBase base;
  EXPECT_EQ(base.WriteMsg(nullptr), MsgStatus::kWriteError);
  // A full netmail to a point that has no room for its TOPT line.
  MEMMSG msg(64);
  msg.Clear(kKindNetmail);
  msg.SetDestAddr({2, 240, 1, 7});
  // The 60 bytes of text and the 8 bytes of "\x01TOPT 7\r" need 68, more than the buffer of 64.
  // The text must then stay as it was and nothing may be stored.
  std::string text(60, 'x');
  msg.SetText(text);
  EXPECT_EQ(base.WriteMsg(&msg), MsgStatus::kWriteError);
  EXPECT_EQ(msg.text(), text);
  EXPECT_TRUE(base.msgs_.empty());
}

TEST_F(MsgBaseTest, ReadMsgFillsDefaultZoneAndParses) {
  FakeBase base;
  MsgHeader h;
  h.OrigAddr = {0, 240, 5, 0};
  h.DestAddr = {0, 240, 1, 0};
  h.Subject = "s";
  base.msgs_[4] = {h, "\x01" "FMPT 2\rbody\r"};
  base.SetDefaultZone(2);
  // The only number is 4, so seeking 1 also checks that the search moves upward.
  base.SeekMsg(1);
  ASSERT_TRUE(base.MsgFound());
  MEMMSG msg(1024);
  EXPECT_EQ(base.ReadMsg(&msg), 0);
  // Zone 0 was filled from the default zone 2 and the point from the FMPT line; the destination
  // has no TOPT line and keeps point 0.
  EXPECT_EQ(msg.GetOrigAddr(), (FtnAddress{2, 240, 5, 2}));
  EXPECT_EQ(msg.GetDestAddr(), (FtnAddress{2, 240, 1, 0}));
  EXPECT_EQ(msg.GetSubject(), "s");
  EXPECT_EQ(base.ReadMsg(nullptr), 1);
}

TEST_F(MsgBaseTest, DeleteMsgMarksOnlyExistingNumber) {
  FakeBase base;
  base.msgs_[3] = {MsgHeader{}, "x"};
  base.msgs_[7] = {MsgHeader{}, "y"};
  EXPECT_FALSE(base.DeleteMsg(5));  // seeks to 7: not the number asked for
  EXPECT_EQ(base.msgs_[7].header.Attributes, 0u);
  EXPECT_FALSE(base.DeleteMsg(9));
  EXPECT_TRUE(base.DeleteMsg(7));
  EXPECT_EQ(base.msgs_[7].header.Attributes, MsgFlags::Deleted);
  // Deleting here only sets a flag, so both entries are still in the map.
  EXPECT_EQ(base.msgs_.size(), 2u);
}

TEST_F(MsgBaseTest, SeekLast) {
  FakeBase empty;
  EXPECT_EQ(empty.SeekLast(), 0u);
  FakeBase base;
  // The fake reports 6 + 5 = 11 as the high number, and a plain seek to 11 would find nothing.
  base.msgs_[2] = {};
  base.msgs_[6] = {};
  EXPECT_EQ(base.SeekLast(), 6u);  // high number lies beyond the last
}

TEST_F(MsgBaseTest, Fts1MappingBothWays) {
  EXPECT_EQ(MsgFlagsFromFts1(0x0008, false), MsgFlags::Sent | MsgFlags::Scanned);
  EXPECT_EQ(MsgFlagsFromFts1(0x0202, false), MsgFlags::Hold | MsgFlags::Crash);
  EXPECT_EQ(MsgFlagsFromFts1(0x0202, true),
            MsgFlags::Hold | MsgFlags::Crash | MsgFlags::Direct);
  // Without the second argument Direct has no bits of its own and is dropped; with it, Direct is
  // written as hold and crash together.
  EXPECT_EQ(Fts1FromMsgFlags(MsgFlags::Direct, false), 0);
  EXPECT_EQ(Fts1FromMsgFlags(MsgFlags::Direct, true), 0x0202);
  // The mask is 0x3BFF. Going to flags and back must return the same bits, so no two of them may
  // share a flag.
  const uint16_t all = 0x3FFF & ~0x0400;  // every mapped bit (0x0400 unused)
  EXPECT_EQ(Fts1FromMsgFlags(MsgFlagsFromFts1(all, false), false), all);
  // Scanned alone does not produce 0x0008, although reading 0x0008 sets it along with Sent.
  EXPECT_EQ(Fts1FromMsgFlags(MsgFlags::Deleted | MsgFlags::Scanned, false), 0);
}

}  // namespace
