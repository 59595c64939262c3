/*
 * Runs HudsonBase against real files in a temporary directory and compares the bytes on disk, the
 * returned statuses and the messages read back with fixed expectations. The fixture routes log
 * lines into a vector and supplies helpers that create a base, store a short message and walk the
 * selected board. The recovery tests let one HudsonBase write the files, end its scope, change
 * files by hand and open them through a second object. Write failures and a held lock come from a
 * fault plan armed for a limited scope. The last test checks the record codecs without files.
 */
#include "msgstore/hudson_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "baselib/log_hook.h"
#include "msgstore/file_tools.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_factory.h"
#include "platform/fault_plan.h"
#include "platform/test_temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteAll(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
// Takes as many characters as the byte at the given offset says, so a length of 5 at 27 yields
// bytes 28 to 32. The length is not checked against the end of b.
std::string Pascal(const Bytes& b, size_t at) {
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at + 1),
                     b.begin() + static_cast<std::ptrdiff_t>(at + 1 + b[at]));
}

// Capture is a free function with no fixture object to write to, so the running test's vector is
// reached through this pointer. While it is null, lines are dropped.
std::vector<std::string>* g_lines = nullptr;
void Capture(int16_t level, std::string_view text, uint16_t) {
  if (g_lines) g_lines->push_back(std::to_string(level) + "|" + std::string(text));
}
void NoPause(int) {}

class HudsonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines = &lines_;
    saved_ = LogHook;
    LogHook = Capture;
    SetFileToolsDelay(NoPause);
    dir_ = temp_.path() + "/hmb";
  }
  // The hook goes back first, then the pointer is cleared, because lines_ dies with the fixture
  // and nothing may write to it afterwards.
  void TearDown() override {
    LogHook = saved_;
    g_lines = nullptr;
    SetFileToolsDelay(nullptr);
  }
  std::string File(const char* name) const { return dir_ + "/" + name; }
  void Make(HudsonBase& h) {
    h.SetPath(dir_);
    ASSERT_EQ(h.Create(0, 0), 0);
  }
  // Goes through WriteMsg, while several tests call StoreMsg directly, and leaves the given board
  // selected, which some tests rely on for their next call.
  void Store(HudsonBase& h, uint16_t board, const std::string& text, uint32_t attrs = 0) {
    h.SetBoard(board);
    MEMMSG msg(4096);
    msg.Clear(kKindEchomail);
    msg.header().FromName = "Joe";
    msg.header().ToName = "All";
    msg.header().Attributes = attrs;
    msg.SetText(text);
    ASSERT_EQ(h.WriteMsg(&msg), 0);
  }
  // Collects the numbers of the messages the current selection shows, in the order NextMsg reaches
  // them, and leaves the base with no current message.
  std::vector<uint32_t> Walk(HudsonBase& h) {
    std::vector<uint32_t> out;
    for (h.SeekMsg(1); h.MsgFound(); h.NextMsg()) out.push_back(h.GetCurrentMsgNum());
    return out;
  }

  zelmor::platform::TestTempDir temp_;
  std::string dir_;
  std::vector<std::string> lines_;
  LogHookProc saved_ = nullptr;
};

TEST_F(HudsonTest, CreateMakesFiveLowerCaseFilesAndTheInfoRecord) {
  HudsonBase h;
  Make(h);
  EXPECT_EQ(h.path(), dir_ + "/");
  for (const char* n : {"msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs", "msgtxt.bbs"}) {
    ASSERT_TRUE(fs::exists(File(n))) << n;
    EXPECT_EQ(fs::file_size(File(n)), 0u) << n;
  }
  Bytes info = ReadAll(File("msginfo.bbs"));
  ASSERT_EQ(info.size(), 406u);
  EXPECT_EQ(U16(info, 0), 1u);  // LowMsg
  EXPECT_TRUE(std::all_of(info.begin() + 2, info.end(), [](uint8_t c) { return c == 0; }));
  EXPECT_EQ(h.GetHighMsgNum(), 0u);
  EXPECT_EQ(h.SeekLast(), 0u);
}

TEST_F(HudsonTest, StoredMessageLaysOutAsTheFormatSays) {
  HudsonBase h;
  Make(h);
  h.SetBoard(5);
  MEMMSG msg;
  msg.Clear(kKindNetmail);
  MsgHeader& m = msg.header();
  // Zone, net, node and point. The record has room for the first three, so the point 3 appears
  // nowhere below.
  m.OrigAddr = {2, 240, 5, 3};
  m.DestAddr = {1, 2, 3, 0};
  m.FromName = "Joe Sysop";
  m.ToName = "All";
  m.Subject = "Hi";
  m.DateWritten = {2024, 3, 5, 13, 7, 8};
  m.Attributes = MsgFlags::Private | MsgFlags::Crash | MsgFlags::KillSent;
  m.ReplyTo = 4;
  m.FirstReply = 6;
  // 600 characters need three blocks, 255 + 255 + 90, so both full blocks and a partly filled last
  // one are covered.
  std::string text(600, 'x');
  msg.SetText(text);
  ASSERT_EQ(h.StoreMsg(&msg), 0);

  EXPECT_EQ(ReadAll(File("msgidx.bbs")), (Bytes{1, 0, 5}));
  Bytes to = ReadAll(File("msgtoidx.bbs"));
  ASSERT_EQ(to.size(), 36u);
  EXPECT_EQ(Pascal(to, 0), "All");
  Bytes hd = ReadAll(File("msghdr.bbs"));
  ASSERT_EQ(hd.size(), 187u);
  EXPECT_EQ(U16(hd, 0), 1u);    // MsgNum
  EXPECT_EQ(U16(hd, 2), 4u);    // PrevReply
  EXPECT_EQ(U16(hd, 4), 6u);    // NextReply
  EXPECT_EQ(U16(hd, 6), 0u);    // TimesRead
  EXPECT_EQ(U16(hd, 8), 0u);    // StartBlock
  EXPECT_EQ(U16(hd, 10), 3u);   // NumBlocks
  EXPECT_EQ(U16(hd, 12), 2u);   // DestNet
  EXPECT_EQ(U16(hd, 14), 3u);   // DestNode
  EXPECT_EQ(U16(hd, 16), 240u); // OrigNet
  EXPECT_EQ(U16(hd, 18), 5u);   // OrigNode
  EXPECT_EQ(hd[20], 1u);        // DestZone
  EXPECT_EQ(hd[21], 2u);        // OrigZone
  EXPECT_EQ(U16(hd, 22), 0u);   // Cost
  EXPECT_EQ(hd[24], 0x04 | 0x08 | 0x02);  // netmail, private, unmoved net
  EXPECT_EQ(hd[25], 0x01 | 0x08);         // kill/sent, crash
  EXPECT_EQ(hd[26], 5u);                  // Board
  // Each string starts where the room of the one before ends: 27 + 6 = 33, 33 + 9 = 42, 42 + 36 =
  // 78, 78 + 36 = 114.
  EXPECT_EQ(Pascal(hd, 27), "13:07");
  EXPECT_EQ(Pascal(hd, 33), "03-05-24");
  EXPECT_EQ(Pascal(hd, 42), "All");
  EXPECT_EQ(Pascal(hd, 78), "Joe Sysop");
  EXPECT_EQ(Pascal(hd, 114), "Hi");
  Bytes tx = ReadAll(File("msgtxt.bbs"));
  ASSERT_EQ(tx.size(), 3u * 256);
  EXPECT_EQ(tx[0], 255u);
  EXPECT_EQ(tx[256], 255u);
  EXPECT_EQ(tx[512], 90u);
  EXPECT_EQ(Pascal(tx, 512), std::string(90, 'x'));
  Bytes info = ReadAll(File("msginfo.bbs"));
  EXPECT_EQ(U16(info, 2), 1u);            // HighMsg
  EXPECT_EQ(U16(info, 4), 1u);            // TotalMsgs
  EXPECT_EQ(U16(info, 6 + 2 * 4), 1u);    // ActiveMsgs of board 5
  EXPECT_EQ(h.GetMsgCount(), 1u);
}

TEST_F(HudsonTest, RoundTripOfTheFieldsTheFormatKeeps) {
  struct Case {
    uint8_t kind;
    uint32_t attrs;
    uint8_t msg_attr;     // stored
    uint8_t read_kind;    // back
    uint32_t read_attrs;  // back
  };
  const uint32_t net = MsgFlags::Sent | MsgFlags::KillSent | MsgFlags::Crash |
                       MsgFlags::FileAttach | MsgFlags::ReturnReceiptRequest |
                       MsgFlags::IsReturnReceipt | MsgFlags::FileRequest;
  // The unmoved bits are the reverse of Scanned: without it echomail stores 0x20, netmail 0x02 and
  // a local message both, and with it neither is set. The local kind has no bit of its own and
  // reads back as echomail, while Hold and Direct are lost.
  const Case cases[] = {
      {kKindLocal, MsgFlags::Local, 0x40 | 0x22, kKindEchomail, MsgFlags::Local},
      {kKindEchomail, 0, 0x20, kKindEchomail, 0},
      {kKindEchomail, MsgFlags::Scanned, 0, kKindEchomail, MsgFlags::Scanned},
      {kKindNetmail, MsgFlags::Private | MsgFlags::Received | net, 0x04 | 0x08 | 0x10 | 0x02,
       kKindNetmail, MsgFlags::Private | MsgFlags::Received | net},
      {kKindNetmail, MsgFlags::Hold | MsgFlags::Direct | MsgFlags::Scanned, 0x04, kKindNetmail,
       MsgFlags::Scanned},
  };
  HudsonBase h;
  Make(h);
  h.SetBoard(9);
  uint32_t n = 0;
  for (const Case& c : cases) {
    MEMMSG msg;
    msg.Clear(c.kind);
    MsgHeader& m = msg.header();
    m.OrigAddr = {2, 240, 5, 7};
    m.DestAddr = {3, 4, 5, 6};
    m.FromName = std::string(40, 'F');
    m.ToName = std::string(40, 'T');
    m.Subject = std::string(80, 'S');
    // The stored date has a two-digit year and the time no seconds: 2031 must return from 31, and
    // second 59 as 0.
    m.DateWritten = {2031, 1, 2, 3, 4, 59};
    m.Attributes = c.attrs;
    m.ReplyTo = 11;
    m.FirstReply = 12;
    msg.SetText("Line one\rLine two\r");
    ASSERT_EQ(h.StoreMsg(&msg), 0);
    ++n;
    MEMMSG back;
    h.SeekMsg(n);
    ASSERT_TRUE(h.MsgFound());
    ASSERT_EQ(h.ReadMsg(&back), 0);
    EXPECT_EQ(h.msg_header().MsgAttr, c.msg_attr) << n;
    const MsgHeader& b = back.header();
    EXPECT_EQ(b.OrigAddr, (FtnAddress{2, 240, 5, 0}));  // no points in the format
    EXPECT_EQ(b.DestAddr, (FtnAddress{3, 4, 5, 0}));
    EXPECT_EQ(b.FromName, std::string(35, 'F'));
    EXPECT_EQ(b.ToName, std::string(35, 'T'));
    EXPECT_EQ(b.Subject, std::string(72, 'S'));
    EXPECT_EQ(b.DateWritten, (DateTimeRec{2031, 1, 2, 3, 4, 0}));
    EXPECT_EQ(b.Kind, c.read_kind) << n;
    EXPECT_EQ(b.Attributes, c.read_attrs) << n;
    EXPECT_EQ(b.ReplyTo, 11u);
    EXPECT_EQ(b.FirstReply, 12u);
    EXPECT_EQ(back.text(), "Line one\rLine two\r");
  }
}

// Message numbers run through the whole base, not per board: board 5 gets 1, 3 and 4, board 7 gets
// 2 and 5. Deleting 3 leaves a gap, and no later message is renumbered.
TEST_F(HudsonTest, BoardsNavigationAndTheSelectionThatReadingKeeps) {
  HudsonBase h;
  Make(h);
  Store(h, 5, "a\r");  // 1
  Store(h, 7, "b\r");  // 2
  Store(h, 5, "c\r");  // 3
  Store(h, 5, "d\r");  // 4
  Store(h, 7, "e\r");  // 5
  h.SetBoard(5);
  ASSERT_TRUE(h.DeleteMsg(3));
  EXPECT_FALSE(h.DeleteMsg(3));  // counters fall only once
  EXPECT_EQ(Walk(h), (std::vector<uint32_t>{1, 4}));
  EXPECT_EQ(h.GetMsgCount(), 2u);
  EXPECT_EQ(h.SeekLast(), 4u);  // the base's last message is on board 7
  h.PrevMsg();
  EXPECT_EQ(h.GetCurrentMsgNum(), 1u);
  h.SetBoard(0);
  EXPECT_EQ(Walk(h), (std::vector<uint32_t>{1, 2, 4, 5}));
  EXPECT_EQ(h.GetMsgCount(), 4u);
  h.SeekMsg(2);
  MEMMSG msg;
  ASSERT_EQ(h.ReadMsg(&msg), 0);
  EXPECT_EQ(h.GetBoard(), 0u);  // reading board 7's message selects nothing
  h.SetBoard(201);
  EXPECT_EQ(h.GetBoard(), 0u);
  // Despite the method's name the entries are the number of each board's last message: board 5
  // holds two messages but gets 4, and board 7 gets 5.
  std::array<uint16_t, kHudsonBoards> counts{};
  h.CountMsgsPerBoard(counts);
  EXPECT_EQ(counts[4], 4u);
  EXPECT_EQ(counts[6], 5u);
  Bytes info = ReadAll(File("msginfo.bbs"));
  EXPECT_EQ(U16(info, 4), 4u);          // TotalMsgs
  EXPECT_EQ(U16(info, 6 + 2 * 4), 2u);  // board 5
  EXPECT_EQ(U16(info, 6 + 2 * 6), 2u);  // board 7
  Bytes to = ReadAll(File("msgtoidx.bbs"));
  // Record 3 starts at 2 * 36 = 72. A deletion overwrites the recipient in place, so the files
  // stay in step by position.
  EXPECT_EQ(Pascal(to, 2 * 36), "* Deleted *");
}

// No SetBoard call comes before the store. A message without a board is refused and adds no index
// record.
TEST_F(HudsonTest, NoBoardNoStore) {
  HudsonBase h;
  Make(h);
  MEMMSG msg(256);
  msg.SetText("x\r");
  EXPECT_EQ(h.StoreMsg(&msg), MsgStatus::kWriteError);
  EXPECT_EQ(fs::file_size(File("msgidx.bbs")), 0u);
}

TEST_F(HudsonTest, LastReadRecords) {
  HudsonBase h;
  Make(h);
  h.SetBoard(7);
  h.SetLastRead(3, 120);
  Bytes l = ReadAll(File("lastread.bbs"));
  // A record is 400 bytes a user, so writing user 3 makes the file hold users 0 to 3. The word for
  // board 7 is at 3 * 400 + 12 = 1212.
  ASSERT_EQ(l.size(), 1600u);
  EXPECT_EQ(U16(l, 3 * 400 + 6 * 2), 120u);
  EXPECT_EQ(std::count(l.begin(), l.end(), 0), 1599);
  EXPECT_EQ(h.GetLastRead(3), 120u);
  h.SetBoard(8);
  EXPECT_EQ(h.GetLastRead(3), 0u);
  EXPECT_EQ(h.GetLastRead(50), 0u);
  h.SetBoard(0);
  h.SetLastRead(3, 5);  // no board, no entry
  EXPECT_EQ(ReadAll(File("lastread.bbs")), l);
}

// The inner scope ends the first base before its index is removed. Four files are still there, so
// the factory must report the set as incomplete instead of creating empty files over them.
TEST_F(HudsonTest, AMissingFileNeverWipesTheBoards) {
  {
    HudsonBase h;
    Make(h);
    Store(h, 3, "precious\r");
  }
  fs::remove(File("msgidx.bbs"));
  Bytes hdr = ReadAll(File("msghdr.bbs"));
  lines_.clear();
  MsgBaseMade made = MakeOpenOrCreateMsgBase('H', dir_, 3);
  EXPECT_EQ(made.base, nullptr);
  EXPECT_EQ(made.status, MsgFactoryStatus::kIncomplete);
  EXPECT_FALSE(fs::exists(File("msgidx.bbs")));
  EXPECT_EQ(ReadAll(File("msghdr.bbs")), hdr);
  // Nor does a direct Create over what is there.
  HudsonBase h;
  h.SetPath(dir_);
  EXPECT_EQ(h.Create(0, 0), MsgStatus::kCreateFailed);
  EXPECT_EQ(ReadAll(File("msghdr.bbs")), hdr);
  EXPECT_EQ(h.Open(), MsgStatus::kOpenFailed);
}

// The factory must find the files whatever the case of their names, and accept the type letter in
// either case: h is passed here, H in the test above.
TEST_F(HudsonTest, FactoryOpensAnUpperCaseBaseOnItsBoard) {
  {
    HudsonBase h;
    Make(h);
    Store(h, 12, "hello\r");
  }
  for (const char* n : {"msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs", "msgtxt.bbs"}) {
    std::string up(n);
    std::transform(up.begin(), up.end(), up.begin(), ::toupper);
    fs::rename(File(n), File(up.c_str()));
  }
  std::unique_ptr<MsgBase> base = OpenOrCreateMsgBase('h', dir_, 12);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->GetBoard(), 12u);
  EXPECT_EQ(base->SeekLast(), 1u);
  MEMMSG msg;
  ASSERT_EQ(base->ReadMsg(&msg), 0);
  EXPECT_EQ(msg.text(), "hello\r");
}

// Killed after the text, header and recipient records but before the
// index record: the stray records go.
TEST_F(HudsonTest, OpenTrimsRecordsAKillLeftUnindexed) {
  {
    HudsonBase h;
    Make(h);
    Store(h, 1, "kept\r");
    Store(h, 1, std::string(300, 'z') + "\r");
  }
  Bytes idx = ReadAll(File("msgidx.bbs"));
  // Three bytes are one index record: message 1 stays indexed, message 2 does not.
  idx.resize(3);
  WriteAll(File("msgidx.bbs"), idx);
  Bytes info = ReadAll(File("msginfo.bbs"));
  info[2] = 1;  // HighMsg back to 1
  info[4] = 1;  // TotalMsgs
  info[6] = 1;  // board 1
  WriteAll(File("msginfo.bbs"), info);
  Bytes txt = ReadAll(File("msgtxt.bbs"));
  txt.push_back(9);  // and a partial block
  WriteAll(File("msgtxt.bbs"), txt);
  HudsonBase h;
  h.SetPath(dir_);
  ASSERT_EQ(h.Open(), 0);
  EXPECT_EQ(fs::file_size(File("msghdr.bbs")), 187u);
  EXPECT_EQ(fs::file_size(File("msgtoidx.bbs")), 36u);
  EXPECT_EQ(fs::file_size(File("msgtxt.bbs")) % 256, 0u);
  ASSERT_FALSE(lines_.empty());
  EXPECT_NE(lines_.back().find("trimmed"), std::string::npos);
  // The trimmed message never reached the index, so its number 2 is given out again, and its old
  // text must not show up in the new message.
  Store(h, 1, "next\r");
  EXPECT_EQ(h.GetCurrentMsgNum(), 2u);
  h.SetBoard(1);
  EXPECT_EQ(Walk(h), (std::vector<uint32_t>{1, 2}));
  MEMMSG msg;
  h.SeekMsg(2);
  ASSERT_EQ(h.ReadMsg(&msg), 0);
  EXPECT_EQ(msg.text(), "next\r");
}

// Killed after every record but before the counters: the message is whole,
// so it is kept and counted, and no number is handed out twice.
TEST_F(HudsonTest, OpenCountsAWholeMessageAKillLeftUncounted) {
  Bytes old_info;
  {
    HudsonBase h;
    Make(h);
    Store(h, 4, "one\r");
    // Taken between the two stores, this copy says one message while the other files will hold
    // two. Putting it back stands for the kill.
    old_info = ReadAll(File("msginfo.bbs"));
    Store(h, 4, "two\r");
  }
  WriteAll(File("msginfo.bbs"), old_info);
  HudsonBase h;
  h.SetPath(dir_);
  ASSERT_EQ(h.Open(), 0);
  // Open raises the highest number from 1 to 2, which is what makes the next store take 3.
  EXPECT_EQ(h.GetHighMsgNum(), 2u);
  h.SetBoard(4);
  EXPECT_EQ(h.GetMsgCount(), 2u);
  Store(h, 4, "three\r");
  EXPECT_EQ(Walk(h), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(HudsonTest, FailedWriteStoresNothingAndLosesNothing) {
  HudsonBase h;
  Make(h);
  Store(h, 2, "safe\r");
  // Each pass lets a different write of the store fail, the first to the fourth, so the failure
  // strikes after a different part of the message is already out.
  for (int nth = 1; nth <= 4; ++nth) {
    zelmor::platform::FaultPlan plan;
    plan.fail_write_at = nth;
    MEMMSG msg(256);
    msg.SetText("doomed\r");
    {
      zelmor::platform::ScopedFaultPlan armed(plan);
      EXPECT_EQ(h.StoreMsg(&msg), MsgStatus::kWriteError) << nth;
    }
    EXPECT_EQ(h.GetMsgCount(), 1u) << nth;
    EXPECT_EQ(h.GetHighMsgNum(), 1u) << nth;
  }
  // The failed attempts used up no number, so this message is 2.
  Store(h, 2, "next\r");
  EXPECT_EQ(Walk(h), (std::vector<uint32_t>{1, 2}));
}

TEST_F(HudsonTest, LockHeldByAnotherProgram) {
  HudsonBase h;
  Make(h);
  h.SetBoard(1);
  zelmor::platform::FaultPlan plan;
  plan.lock_held = true;
  MEMMSG msg(256);
  msg.SetText("x\r");
  zelmor::platform::ScopedFaultPlan armed(plan);
  EXPECT_EQ(h.StoreMsg(&msg), MsgStatus::kMissingOrLocked);
  EXPECT_EQ(fs::file_size(File("msgidx.bbs")), 0u);
}

TEST_F(HudsonTest, DamagedRecordsGiveStatusesNeverAReadPastABuffer) {
  {
    HudsonBase h;
    Make(h);
    Store(h, 1, "first\r");
    Store(h, 1, "second\r");
  }
  Bytes hd = ReadAll(File("msghdr.bbs"));
  // 0xFFF0 is block 65520, at byte 16773120 of a file that has 512 bytes.
  hd[8] = 0xF0;          // StartBlock of message 1 far past the file
  hd[9] = 0xFF;
  hd[42] = 200;          // WhoTo length beyond its room
  hd[33] = 8;            // PostDate that is no date
  std::fill(hd.begin() + 34, hd.begin() + 42, 'q');
  WriteAll(File("msghdr.bbs"), hd);
  Bytes tx = ReadAll(File("msgtxt.bbs"));
  // Offset 256 is the block of message 2. With length 255 its seven characters are followed by the
  // zero padding.
  tx[256] = 255;  // block of message 2 claims more than it holds: room only
  WriteAll(File("msgtxt.bbs"), tx);
  HudsonBase h;
  h.SetPath(dir_);
  ASSERT_EQ(h.Open(), 0);
  h.SeekMsg(1);
  MEMMSG msg;
  // The read succeeds although the text is out of reach; the failure shows in last_io_result only,
  // and the header fields are still filled in.
  ASSERT_EQ(h.ReadMsg(&msg), 0);
  EXPECT_EQ(msg.text(), "");
  EXPECT_EQ(h.last_io_result(), HudsonBase::kIoShortRead);
  EXPECT_EQ(msg.header().ToName.size(), 35u);
  EXPECT_EQ(msg.header().DateWritten, DateTimeRec{});
  h.SeekMsg(2);
  ASSERT_EQ(h.ReadMsg(&msg), 0);
  EXPECT_EQ(msg.text().size(), 255u);
  EXPECT_TRUE(msg.text().starts_with("second\r"));
  // A short msginfo.bbs is no base.
  Bytes info = ReadAll(File("msginfo.bbs"));
  info.resize(100);
  WriteAll(File("msginfo.bbs"), info);
  HudsonBase cut;
  cut.SetPath(dir_);
  EXPECT_EQ(cut.Open(), MsgStatus::kOpenFailed);
  EXPECT_EQ(cut.GetMsgCount(), 0u);
}

TEST(HudsonCodec, GoldenRecords) {
  HudsonInfo i;
  i.HighMsg = 0x1234;
  // Board 200 is the last word, at 6 + 2 * 199 = 404. Its two bytes differ, so a swapped order
  // would show.
  i.ActiveMsgs[199] = 0xBEEF;
  auto ri = EncodeHudsonInfo(i);
  EXPECT_EQ(ri[0], std::byte{1});
  EXPECT_EQ(ri[2], std::byte{0x34});
  EXPECT_EQ(ri[3], std::byte{0x12});
  EXPECT_EQ(ri[404], std::byte{0xEF});
  EXPECT_EQ(ri[405], std::byte{0xBE});
  HudsonInfo back;
  ASSERT_TRUE(DecodeHudsonInfo(ri, &back));
  EXPECT_EQ(back, i);
  // 405 bytes cut the last word in half, and the decoder must refuse the whole record.
  EXPECT_FALSE(DecodeHudsonInfo(std::span(ri).first(405), &back));
  auto block = EncodeHudsonBlock(std::string(300, 'a'));
  EXPECT_EQ(block[0], std::byte{255});
  std::string text;
  ASSERT_TRUE(DecodeHudsonBlock(block, &text));
  EXPECT_EQ(text, std::string(255, 'a'));
  HudsonHdr h;
  h.WhoTo = std::string(50, 't');
  auto rh = EncodeHudsonHdr(h);
  EXPECT_EQ(rh[42], std::byte{35});
  // The cuts fall at nothing at all, before Board, before the strings, inside WhoFrom and one byte
  // short of the end.
  for (size_t cut : {0u, 26u, 27u, 100u, 186u}) {
    HudsonHdr d;
    EXPECT_FALSE(DecodeHudsonHdr(std::span(rh).first(cut), &d)) << cut;
  }
}

}  // namespace
