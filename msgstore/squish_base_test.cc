/*
 * Exercises the Squish message base from both sides: messages go in and come out through
 * SquishBase, while raw bytes of the .sqd, .sqi and .sql files are read or altered directly. The
 * byte helpers decode little-endian values without calling the codec, so a layout mistake there
 * cannot cancel itself out in a comparison. The fixture supplies a fresh directory, collects log
 * lines through a global hook and replaces the file tools' delay. Tests that damage a base follow
 * one order: store, release the files, edit the bytes, then open with a new object.
 */
#include "msgstore/squish_base.h"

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
#include "msgstore/squish_record_file.h"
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
// The bytes are little-endian. The top byte is widened to unsigned before its shift, because a
// uint8_t promotes to signed int and a value of 0x80 or more would land in the sign bit.
uint32_t U32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Takes exactly n bytes, NULs included, so comparisons can check a field's terminator as well as
// its text.
std::string Str(const Bytes& b, size_t at, size_t n) {
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                     b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// Points at the running fixture's lines_. It is a global because the log hook is a plain function
// with no context argument; while it is null, Capture drops the line.
std::vector<std::string>* g_lines = nullptr;
void Capture(int16_t level, std::string_view text, uint16_t) {
  if (g_lines) g_lines->push_back(std::to_string(level) + "|" + std::string(text));
}
void NoPause(int) {}

class SquishTest : public ::testing::Test {
 protected:
  // The hook and the delay are process-wide, so whatever is set here must be undone in TearDown,
  // or the next test would log into a destroyed vector.
  void SetUp() override {
    g_lines = &lines_;
    saved_ = LogHook;
    LogHook = Capture;
    SetFileToolsDelay(NoPause);
    path_ = dir_ / "echo";
  }
  void TearDown() override {
    LogHook = saved_;
    g_lines = nullptr;
    SetFileToolsDelay(nullptr);
  }
  std::string File(const char* ext) const { return path_ + "." + ext; }
  // The ASSERT returns from this helper only: after a failed store the calling test is marked as
  // failed but keeps running.
  void Store(SquishBase& sq, const std::string& text, const std::string& to = "All") {
    MEMMSG msg(4096);
    msg.Clear(kKindEchomail);
    msg.header().ToName = to;
    msg.header().FromName = "Joe";
    msg.SetText(text);
    ASSERT_EQ(sq.WriteMsg(&msg), 0);
  }
  // SeekMsg can land on a later message when the number is gone, so the number found is compared
  // with the one asked for. The two marker strings tell a missing message from one that cannot be
  // read.
  std::string ReadText(SquishBase& sq, uint32_t number) {
    sq.SeekMsg(number);
    if (!sq.MsgFound() || sq.GetCurrentMsgNum() != number) return "<none>";
    MEMMSG msg;
    if (sq.ReadMsg(&msg) != 0) return "<error>";
    return std::string(msg.text());
  }

  zelmor::platform::TestTempDir dir_;
  std::string path_;
  std::vector<std::string> lines_;
  LogHookProc saved_ = nullptr;
};

TEST_F(SquishTest, CreateWritesTheBaseHeaderByTheLayout) {
  SquishBase sq;
  sq.SetPath(path_);
  // The two arguments are the message limit and the days to keep; they come back below at offsets
  // 124 and 128.
  ASSERT_EQ(sq.Create(50, 14), 0);
  for (const char* ext : {"sqd", "sqi", "sql"}) EXPECT_TRUE(fs::exists(File(ext))) << ext;
  ASSERT_EQ(sq.Close(), 0);
  Bytes h = ReadAll(File("sqd"));
  ASSERT_EQ(h.size(), 256u);
  EXPECT_EQ(U16(h, 0), 256u);   // len
  EXPECT_EQ(U32(h, 4), 0u);     // num_msg
  EXPECT_EQ(U32(h, 8), 0u);     // high_msg
  EXPECT_EQ(U32(h, 20), 1u);    // uid
  // Reads the name as a C string, so it must end in a NUL inside its 80-byte field; a long path is
  // expected to be cut to 78 characters.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&h[24])), path_.substr(0, 78));
  EXPECT_EQ(U32(h, 104), 0u);   // begin_frame
  EXPECT_EQ(U32(h, 120), 256u); // end_frame
  EXPECT_EQ(U32(h, 124), 50u);  // max_msg
  EXPECT_EQ(U16(h, 128), 14u);  // keep_days
  EXPECT_EQ(U16(h, 130), 28u);  // sz_sqhdr
  EXPECT_TRUE(std::all_of(h.begin() + 132, h.end(), [](uint8_t c) { return c == 0; }));
  EXPECT_EQ(ReadAll(File("sqi")).size(), 0u);
}

TEST_F(SquishTest, StoredMessageLaysOutAsTheFormatSays) {
  SquishBase sq;
  sq.SetPath(path_);
  ASSERT_EQ(sq.Create(0, 0), 0);
  MEMMSG msg(4096);
  msg.Clear(kKindNetmail);
  MsgHeader& m = msg.header();
  m.OrigAddr = {2, 240, 5, 0};
  m.DestAddr = {1, 2, 3, 0};
  m.FromName = "Joe Sysop";
  m.ToName = "All";
  m.Subject = "Hi";
  m.DateWritten = {2024, 3, 5, 13, 7, 8};
  m.DateProcessed = {1999, 12, 31, 23, 59, 58};
  m.Attributes = MsgFlags::Private | MsgFlags::Local | MsgFlags::Scanned | MsgFlags::Direct;
  m.ReplyTo = 7;
  m.FirstReply = 9;
  const std::string text = "\x01MSGID: 2:240/5 1\rHello\r";
  msg.SetText(text);
  ASSERT_EQ(sq.StoreMsg(&msg), 0);
  EXPECT_EQ(sq.GetHighMsgNum(), 1u);
  ASSERT_EQ(sq.Close(), 0);

  Bytes d = ReadAll(File("sqd"));
  // The stored length is the 238-byte XMSG, the text and one closing NUL. Here the text has 24
  // bytes, giving 263, and the file ends at 256 + 28 + 263 = 547.
  const uint32_t needed = static_cast<uint32_t>(text.size() + 238 + 1);
  ASSERT_EQ(d.size(), 256 + 28 + needed);
  EXPECT_EQ(U32(d, 4), 1u);                  // num_msg
  EXPECT_EQ(U32(d, 8), 1u);                  // high_msg
  EXPECT_EQ(U32(d, 20), 2u);                 // uid
  EXPECT_EQ(U32(d, 104), 256u);              // begin_frame
  EXPECT_EQ(U32(d, 108), 256u);              // last_frame
  EXPECT_EQ(U32(d, 120), 256 + 28 + needed); // end_frame
  const size_t f = 256;
  EXPECT_EQ(U32(d, f), 0xAFAE4453u);
  EXPECT_EQ(U32(d, f + 4), 0u);       // next
  EXPECT_EQ(U32(d, f + 8), 0u);       // prev
  EXPECT_EQ(U32(d, f + 12), needed);  // frame_length
  EXPECT_EQ(U32(d, f + 16), needed);  // msg_length
  // The MSGID line is written as part of the text, not as separate control information, so clen
  // stays 0.
  EXPECT_EQ(U32(d, f + 20), 0u);      // clen
  EXPECT_EQ(U16(d, f + 24), 0u);      // frame_type
  const size_t x = f + 28;
  EXPECT_EQ(U32(d, x), 0x1u | 0x100u | 0x10000u);  // Direct is not stored
  EXPECT_EQ(Str(d, x + 4, 10), std::string("Joe Sysop\0", 10));
  EXPECT_EQ(Str(d, x + 40, 4), std::string("All\0", 4));
  EXPECT_EQ(Str(d, x + 76, 3), std::string("Hi\0", 3));
  EXPECT_EQ(U16(d, x + 148), 2u);
  EXPECT_EQ(U16(d, x + 150), 240u);
  EXPECT_EQ(U16(d, x + 152), 5u);
  EXPECT_EQ(U16(d, x + 156), 1u);
  EXPECT_EQ(U16(d, x + 160), 3u);
  // SCOMBO: DOS date word, then time word (2 s steps).
  EXPECT_EQ(U16(d, x + 164), ((2024 - 1980) << 9) | (3 << 5) | 5);
  // Seconds are halved: the 8 set above is stored as 4, and in the arrival time 58 becomes 29.
  EXPECT_EQ(U16(d, x + 166), (13 << 11) | (7 << 5) | 4);
  EXPECT_EQ(U16(d, x + 168), ((1999 - 1980) << 9) | (12 << 5) | 31);
  EXPECT_EQ(U16(d, x + 170), (23 << 11) | (59 << 5) | 29);
  EXPECT_EQ(U32(d, x + 174), 7u);  // replyto
  EXPECT_EQ(U32(d, x + 178), 9u);  // replies[0]
  EXPECT_EQ(U32(d, x + 182), 0u);
  // The date text is 19 characters plus a NUL. Its seconds read 00 although 8 was set, so the
  // exact time has to come from the packed date.
  EXPECT_EQ(Str(d, x + 218, 20), std::string("05 Mar 24  13:07:00\0", 20));
  EXPECT_EQ(Str(d, x + 238, text.size() + 1), text + std::string(1, '\0'));

  Bytes i = ReadAll(File("sqi"));
  ASSERT_EQ(i.size(), 12u);
  EXPECT_EQ(U32(i, 0), 256u);
  EXPECT_EQ(U32(i, 4), 1u);
  // Worked through: 'a' is 97, then 97 * 16 + 108 = 1660, then 1660 * 16 + 108 = 26668.
  EXPECT_EQ(U32(i, 8), 26668u);  // hash of "all"
}

TEST_F(SquishTest, RoundTripOfEveryHeaderFieldAndTheText) {
  const uint32_t kept = MsgFlags::Private | MsgFlags::Crash | MsgFlags::Received |
                        MsgFlags::Sent | MsgFlags::FileAttach | MsgFlags::InTransit |
                        MsgFlags::Orphan | MsgFlags::KillSent | MsgFlags::Local |
                        MsgFlags::Hold | MsgFlags::FileRequest |
                        MsgFlags::ReturnReceiptRequest | MsgFlags::IsReturnReceipt |
                        MsgFlags::Scanned;
  SquishBase sq;
  sq.SetPath(path_);
  ASSERT_EQ(sq.Create(0, 0), 0);
  // The three rounds cover the attributes that survive, two that are dropped on storing (so 0
  // comes back), and none at all.
  for (uint32_t attrs : {kept, MsgFlags::Direct | MsgFlags::Deleted, 0u}) {
    MEMMSG msg;
    msg.Clear(kKindNetmail);
    MsgHeader& m = msg.header();
    m.OrigAddr = {2, 240, 5, 1};
    m.DestAddr = {3, 4, 5, 6};
    m.FromName = std::string(40, 'F');
    m.ToName = std::string(40, 'T');
    m.Subject = std::string(80, 'S');
    // Both dates use even seconds, since the two-second steps of the packed form would change an
    // odd value and break the comparison.
    m.DateWritten = {2031, 1, 2, 3, 4, 6};
    m.DateProcessed = {1985, 6, 7, 8, 9, 10};
    m.Attributes = attrs;
    m.ReplyTo = 11;
    m.FirstReply = 12;
    msg.SetText("Line one\rLine two\r");
    ASSERT_EQ(sq.StoreMsg(&msg), 0);
    MEMMSG back;
    sq.SeekMsg(sq.GetHighMsgNum());
    ASSERT_EQ(sq.ReadMsg(&back), 0);
    const MsgHeader& b = back.header();
    EXPECT_EQ(b.OrigAddr, m.OrigAddr);
    EXPECT_EQ(b.DestAddr, m.DestAddr);
    // A 36-byte name field keeps room for its NUL, so 35 of the 40 characters survive. The 72-byte
    // subject may fill its field completely and has no terminator then.
    EXPECT_EQ(b.FromName, std::string(35, 'F'));
    EXPECT_EQ(b.ToName, std::string(35, 'T'));
    EXPECT_EQ(b.Subject, std::string(72, 'S'));
    EXPECT_EQ(b.DateWritten, m.DateWritten);
    EXPECT_EQ(b.DateProcessed, m.DateProcessed);
    EXPECT_EQ(b.Attributes, attrs & kept) << attrs;
    EXPECT_EQ(b.ReplyTo, 11u);
    EXPECT_EQ(b.FirstReply, 12u);
    EXPECT_EQ(back.text(), "Line one\rLine two\r");
    EXPECT_EQ(sq.GetReplyTo(), 11u);
    EXPECT_EQ(sq.GetFirstReply(), 12u);
  }
  EXPECT_EQ(sq.GetMsgCount(), 3u);
  // A message read before does not lend its replies to the next one.
  MEMMSG plain(256);
  plain.SetText("x\r");
  ASSERT_EQ(sq.StoreMsg(&plain), 0);
  // The messages before had a FirstReply of 12; the new record must start from empty reply links
  // rather than keep those of the last one read.
  EXPECT_EQ(sq.xmsg().replies[0], 0u);
}

TEST_F(SquishTest, ControlInformationOfAForeignWriterBecomesLines) {
  SquishBase sq;
  sq.SetPath(path_);
  ASSERT_EQ(sq.Create(0, 0), 0);
  Store(sq, "placeholder text of a good length\r");
  ASSERT_EQ(sq.Close(), 0);
  // Rewrite the frame as another program writes it: control information
  // with clen, kludges glued together, NUL-ended; no CR between them.
  Bytes d = ReadAll(File("sqd"));
  const std::string ctrl = std::string("\x01MSGID: 1:2/3 abc\x01PID: X", 24) + '\0';
  const std::string body = "Hello\r";
  // Cuts the file right after the XMSG of the only frame. The frame still starts at 256, so the
  // index record remains valid while everything behind the XMSG is replaced.
  d.resize(256 + 28 + 238);
  d.insert(d.end(), ctrl.begin(), ctrl.end());
  d.insert(d.end(), body.begin(), body.end());
  d.push_back(0);
  // Both lengths count the XMSG, the control block with its NUL, the body and the final NUL: 238 +
  // 25 + 6 + 1 = 270. clen covers the 25 control bytes alone.
  uint32_t len = static_cast<uint32_t>(238 + ctrl.size() + body.size() + 1);
  Set32(d, 256 + 12, len);
  Set32(d, 256 + 16, len);
  Set32(d, 256 + 20, static_cast<uint32_t>(ctrl.size()));
  Set32(d, 120, static_cast<uint32_t>(d.size()));
  WriteAll(File("sqd"), d);
  SquishBase again;
  again.SetPath(path_);
  ASSERT_EQ(again.Open(), 0);
  // On reading, each control line gets the CR it lacked and the NUL of the control block
  // disappears, so the result looks like text stored by this library.
  EXPECT_EQ(ReadText(again, 1), "\x01MSGID: 1:2/3 abc\r\x01PID: X\rHello\r");
}

TEST_F(SquishTest, DeletedFrameIsReusedByAShorterMessage) {
  SquishBase sq;
  sq.SetPath(path_);
  ASSERT_EQ(sq.Create(0, 0), 0);
  Store(sq, "first\r");
  Store(sq, std::string(300, 'b') + "\r");
  Store(sq, "third\r");
  uint32_t end = sq.base_header().end_frame;
  sq.SeekMsg(2);
  // The offset must be taken while message 2 is still current; it identifies the frame in the free
  // list and again after its reuse.
  uint32_t freed = sq.CurrentIndexOffset();
  ASSERT_TRUE(sq.DeleteMsg(2));
  EXPECT_EQ(sq.GetMsgCount(), 2u);
  EXPECT_EQ(sq.base_header().free_frame, freed);
  sq.SeekMsg(2);
  EXPECT_EQ(sq.GetCurrentMsgNum(), 3u);  // 2 is skipped
  EXPECT_EQ(ReadText(sq, 1), "first\r");
  EXPECT_FALSE(sq.DeleteMsg(2));  // gone already
  Store(sq, "short\r");
  EXPECT_EQ(sq.CurrentIndexOffset(), freed);
  // The frame keeps its full size of 540 bytes although the new message needs only 6 + 238 + 1 =
  // 245. The spare room stays inside the frame, and the file does not grow.
  EXPECT_EQ(sq.frame_header().frame_length, 300u + 1 + 238 + 1);
  EXPECT_EQ(sq.base_header().end_frame, end);
  EXPECT_EQ(sq.base_header().free_frame, 0u);
  // Reusing a frame does not reuse its number: the new message is 4, and 2 stays gone.
  EXPECT_EQ(ReadText(sq, 4), "short\r");
  ASSERT_EQ(sq.Close(), 0);
  // The message chain runs 1, 3, 4 both ways.
  SquishBase again;
  again.SetPath(path_);
  ASSERT_EQ(again.Open(), 0);
  std::vector<uint32_t> chain;
  for (uint32_t at = again.base_header().begin_frame; at != 0;) {
    SquishFrameHeader f;
    ASSERT_TRUE(again.ReadFrameHeader(at, &f));
    chain.push_back(at);
    at = f.next_frame;
    // Stops the walk if damaged links form a loop, which would otherwise never end.
    ASSERT_LT(chain.size(), 10u);
  }
  EXPECT_EQ(chain.size(), 3u);
  // The reused frame lies between 1 and 3 in the file but comes last in the chain: order follows
  // the links, not the offsets.
  EXPECT_EQ(chain.back(), freed);
  EXPECT_EQ(again.base_header().last_frame, freed);
  EXPECT_EQ(ReadText(again, 3), "third\r");
}

TEST_F(SquishTest, CloseDeletesTheOldestAfterTheSkippedOnes) {
  {
    SquishBase sq;
    sq.SetPath(path_);
    ASSERT_EQ(sq.Create(0, 0), 0);
    // A limit of 0 means no limit here, so all 15 messages survive this first Close.
    for (int i = 1; i <= 15; ++i) Store(sq, "msg " + std::to_string(i) + "\r");
    ASSERT_EQ(sq.Close(), 0);
  }
  Bytes d = ReadAll(File("sqd"));
  Set32(d, 12, 2);    // skip_msg
  Set32(d, 124, 10);  // max_msg
  WriteAll(File("sqd"), d);
  SquishBase sq;
  sq.SetPath(path_);
  ASSERT_EQ(sq.Open(), 0);
  ASSERT_EQ(sq.Close(), 0);
  EXPECT_EQ(ReadAll(File("sqi")).size(), 10u * 12);
  ASSERT_EQ(sq.Open(), 0);
  std::vector<uint32_t> left;
  for (sq.SeekMsg(1); sq.MsgFound(); sq.NextMsg()) left.push_back(sq.GetCurrentMsgNum());
  // 15 messages against a limit of 10 means five must go. The first two are protected by skip_msg,
  // so 3 to 7 are deleted.
  EXPECT_EQ(left, (std::vector<uint32_t>{1, 2, 8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(ReadText(sq, 8), "msg 8\r");
  EXPECT_EQ(sq.SeekLast(), 15u);
}

TEST_F(SquishTest, LastReadRecords) {
  SquishBase sq;
  sq.SetPath(path_);
  ASSERT_EQ(sq.Create(0, 0), 0);
  sq.SetLastRead(5, 100);
  Bytes l = ReadAll(File("sql"));
  // Each record is 4 bytes at key * 4. Key 5 therefore writes bytes 20 to 23, and the records
  // before it are filled with zeros.
  ASSERT_EQ(l.size(), 24u);
  EXPECT_EQ(U32(l, 20), 100u);
  EXPECT_TRUE(std::all_of(l.begin(), l.begin() + 20, [](uint8_t c) { return c == 0; }));
  EXPECT_EQ(sq.GetLastRead(5), 100u);
  // Key 9 would start at byte 36, past the end of the file; it reads as 0 and is not an error.
  EXPECT_EQ(sq.GetLastRead(9), 0u);
  sq.SetLastRead(1, 7);
  EXPECT_EQ(ReadAll(File("sql")).size(), 24u);
  EXPECT_EQ(sq.GetLastRead(1), 7u);
  sq.SetLastRead(0xFFFFFFF0u, 1);  // no 16 GB file for a stray key
  EXPECT_EQ(ReadAll(File("sql")).size(), 24u);
}

TEST(SquishHash, IsTheSquishHashOfTheLowerCaseName) {
  EXPECT_EQ(SquishHashName(""), 0u);
  EXPECT_EQ(SquishHashName("All"), 26668u);
  EXPECT_EQ(SquishHashName("ALL"), SquishHashName("all"));
  // Long names fold the high nibble back in and stay below 2^31.
  uint32_t h = 0;
  // Repeats the hash on text already in lower case. The name has to be long: only from the seventh
  // letter on do bits reach the top nibble and trigger the folding.
  for (char c : std::string("joe sysop the second")) {
    h = (h << 4) + static_cast<uint8_t>(c);
    uint32_t g = h & 0xF0000000u;
    if (g) h |= (g >> 24) | g;
  }
  EXPECT_EQ(SquishHashName("Joe Sysop the Second"), h & 0x7FFFFFFFu);
}

TEST(CachedRecordFile, WindowAndBounds) {
  zelmor::platform::TestTempDir dir;
  CachedRecordFile f;
  ASSERT_EQ(f.Init(dir / "x.sqi", 12), 0);
  std::array<std::byte, 12> rec{};
  // Records are numbered from 1, so 0 is refused whatever the file holds.
  EXPECT_EQ(f.ReadRecord(0, rec), -1);
  EXPECT_EQ(f.ReadRecord(1, rec), -1);  // empty file
  rec[0] = std::byte{0x5A};
  ASSERT_EQ(f.WriteRecord(6000, rec), 0);
  // The window does not begin at the record asked for: 6000 - 5467 leaves 533 earlier records
  // inside it, and with 5333 places it reaches up to 10799.
  EXPECT_EQ(f.window_first(), 5467u);
  EXPECT_EQ(f.capacity(), 5333u);
  ASSERT_EQ(f.Flush(), 0);
  // Writing record 6000 into an empty file also creates the 5999 places before it, so the size is
  // 72000 bytes.
  EXPECT_EQ(fs::file_size(dir / "x.sqi"), 6000u * 12);
  ASSERT_EQ(f.ReadRecord(6000, rec), 0);
  EXPECT_EQ(rec[0], std::byte{0x5A});
  // A cut is not undone by the window's next flush.
  ASSERT_EQ(f.WriteRecord(5999, rec), 0);
  ASSERT_EQ(f.Truncate(5990), 0);
  ASSERT_EQ(f.Flush(), 0);
  EXPECT_EQ(fs::file_size(dir / "x.sqi"), 5990u * 12);
  // The file already ends at record 5990, and a cut that removes nothing is reported as -1.
  EXPECT_EQ(f.Truncate(5990), -1);
}

TEST_F(SquishTest, SecondOpenOfALockedBaseFails) {
  SquishBase a;
  a.SetPath(path_);
  ASSERT_EQ(a.Create(0, 0), 0);
  SquishBase b;
  b.SetPath(path_);
  EXPECT_EQ(b.Open(), MsgStatus::kMissingOrLocked);
  ASSERT_EQ(a.Close(), 0);
  // The object whose open failed can be used again once the lock is gone.
  EXPECT_EQ(b.Open(), 0);
}

// A run killed after the frame, its link and its index record were written
// but before the base header: the next open drops the uncommitted parts,
// and the next message is stored and read as if nothing happened.
TEST_F(SquishTest, OpenTrimsWhatAKilledWriterLeft) {
  SquishBase sq;
  sq.SetPath(path_);
  ASSERT_EQ(sq.Create(0, 0), 0);
  Store(sq, "kept one\r");
  ASSERT_EQ(sq.Close(), 0);
  // Keeps the header as committed with one message: its count is 1 and its next number is 2.
  Bytes header = ReadAll(File("sqd"));
  header.resize(256);
  ASSERT_EQ(sq.Open(), 0);
  Store(sq, "lost in the kill\r");
  // Releases the base so the files can be read and rewritten while this object still exists; the
  // old header is then laid over the new data.
  ASSERT_EQ(sq.Unlock(), true);
  Bytes d = ReadAll(File("sqd"));
  std::copy(header.begin(), header.end(), d.begin());  // the old base header
  WriteAll(File("sqd"), d);
  Bytes i = ReadAll(File("sqi"));
  i.push_back(0x77);  // and a partial record
  WriteAll(File("sqi"), i);
  SquishBase after;
  after.SetPath(path_);
  ASSERT_EQ(after.Open(), 0);
  EXPECT_EQ(after.GetMsgCount(), 1u);
  SquishFrameHeader first;
  ASSERT_TRUE(after.ReadFrameHeader(256, &first));
  // The first frame already pointed to the lost one. Had the link stayed, a walk along the chain
  // would run into data the header does not count.
  EXPECT_EQ(first.next_frame, 0u);
  // The index held two records and one stray byte, 25 bytes in all; only the committed record's 12
  // remain.
  EXPECT_EQ(ReadAll(File("sqi")).size(), 12u);
  ASSERT_FALSE(lines_.empty());
  EXPECT_NE(lines_.back().find("trimmed"), std::string::npos) << lines_.back();
  Store(after, "after the kill\r");
  EXPECT_EQ(ReadText(after, 1), "kept one\r");
  EXPECT_EQ(ReadText(after, 2), "after the kill\r");
  EXPECT_EQ(after.GetMsgCount(), 2u);
  (void)sq.Close();
}

TEST_F(SquishTest, FailedWriteStoresNothingAndLosesNothing) {
  SquishBase sq;
  sq.SetPath(path_);
  ASSERT_EQ(sq.Create(0, 0), 0);
  Store(sq, "safe\r");
  // Each round fails a different write of a single store, so the message is abandoned at three
  // different stages on the same open base.
  for (int nth = 1; nth <= 3; ++nth) {
    zelmor::platform::FaultPlan plan;
    plan.fail_write_at = nth;
    MEMMSG msg(256);
    msg.SetText("doomed\r");
    {
      // The plan is armed for this one call only. Left active, it could also fail the writes of
      // Close or of the next store.
      zelmor::platform::ScopedFaultPlan armed(plan);
      EXPECT_EQ(sq.StoreMsg(&msg), MsgStatus::kWriteError) << nth;
    }
    EXPECT_EQ(sq.GetMsgCount(), 1u) << nth;
  }
  ASSERT_EQ(sq.Close(), 0);
  SquishBase again;
  again.SetPath(path_);
  ASSERT_EQ(again.Open(), 0);
  EXPECT_EQ(again.GetMsgCount(), 1u);
  EXPECT_EQ(ReadText(again, 1), "safe\r");
  Store(again, "next\r");
  // The failed attempts used up no numbers: the next message is 2.
  EXPECT_EQ(ReadText(again, 2), "next\r");
}

// One way to damage a base, with the statuses expected afterwards. A read_status of 0 means that
// the result of reading message 1 is not checked, not that it must succeed.
struct Damage {
  const char* what;
  size_t at;          // offset in .sqd (or .sqi when index)
  uint32_t value;
  int width;          // 2 or 4; 0: cut the file to `at`
  bool index;
  int16_t open_status;
  int16_t read_status;  // of ReadMsg of message 1, when open succeeded
};

TEST_F(SquishTest, DamagedBasesGiveStatusesNeverAReadPastABuffer) {
  // Message 1 has its frame at 256, so 256 + 16 is its msg_length and 256 + 20 its clen. Offsets
  // below 256 hit the base header, which decides whether the base opens at all.
  const Damage cases[] = {
      {"header length too long", 0, 400, 2, false, SquishStatus::kBadHeaderSize, 0},
      {"header length too short", 0, 100, 2, false, SquishStatus::kBadHeaderSize, 0},
      {"data file shorter than its header", 100, 0, 0, false, MsgStatus::kOpenFailed, 0},
      {"frame header size below 28", 130, 10, 2, false, SquishStatus::kBadHeaderSize, 0},
      {"bad frame id", 256, 0x12345678, 4, false, 0, MsgStatus::kReadError},
      {"msg_length below an XMSG", 256 + 16, 10, 4, false, 0, MsgStatus::kReadError},
      {"clen beyond msg_length", 256 + 20, 0x7FFFFFFF, 4, false, 0, MsgStatus::kReadError},
      {"free frame in the index", 256 + 24, 1, 2, false, 0, MsgStatus::kReadError},
      {"huge msg_length", 256 + 16, 0xFFFFFFF0, 4, false, 0, 0},
      {"index offset into the header", 0, 20, 4, true, 0, MsgStatus::kReadError},
  };
  for (const Damage& c : cases) {
    fs::remove(File("sqd"));
    fs::remove(File("sqi"));
    fs::remove(File("sql"));
    {
      SquishBase sq;
      sq.SetPath(path_);
      ASSERT_EQ(sq.Create(0, 0), 0);
      Store(sq, "first message\r");
      Store(sq, "second message\r");
    }
    std::string name = c.index ? File("sqi") : File("sqd");
    Bytes b = ReadAll(name);
    if (c.width == 0) {
      b.resize(c.at);
    } else {
      for (int k = 0; k < c.width; ++k) b[c.at + k] = static_cast<uint8_t>(c.value >> (8 * k));
    }
    WriteAll(name, b);
    SquishBase sq;
    sq.SetPath(path_);
    EXPECT_EQ(sq.Open(), c.open_status) << c.what;
    if (c.open_status != 0) continue;
    sq.SeekMsg(1);
    MEMMSG msg;
    // A damaged record may keep the seek from reaching message 1, and then there is nothing to
    // read.
    if (sq.MsgFound() && sq.GetCurrentMsgNum() == 1) {
      int16_t st = sq.ReadMsg(&msg);
      if (c.read_status != 0) {
        EXPECT_EQ(st, c.read_status) << c.what;
      }
    }
    // The other message stays readable.
    EXPECT_EQ(ReadText(sq, 2), "second message\r") << c.what;
  }
}

TEST_F(SquishTest, LostIndexIsNotReplacedByAnEmptyOne) {
  {
    SquishBase sq;
    sq.SetPath(path_);
    ASSERT_EQ(sq.Create(0, 0), 0);
    Store(sq, "one\r");
  }
  fs::remove(File("sqi"));
  SquishBase sq;
  sq.SetPath(path_);
  EXPECT_EQ(sq.Open(), MsgStatus::kOpenFailed);
  // A fresh empty index would make the stored message unreachable while the header still counts
  // it, so the failed open must leave no such file behind.
  EXPECT_FALSE(fs::exists(File("sqi")));
  EXPECT_EQ(sq.GetMsgCount(), 1u);  // read from the closed data file
}

TEST_F(SquishTest, OpensFilesOfAnyCase) {
  {
    SquishBase sq;
    sq.SetPath(path_);
    ASSERT_EQ(sq.Create(0, 0), 0);
    Store(sq, "upper\r");
  }
  // Only two of the three files are renamed, so the base is left with mixed case and each
  // extension has to be matched on its own.
  fs::rename(File("sqd"), path_ + ".SQD");
  fs::rename(File("sqi"), path_ + ".SQI");
  SquishBase sq;
  sq.SetPath(path_);
  EXPECT_TRUE(sq.Exists());
  ASSERT_EQ(sq.Open(), 0);
  EXPECT_EQ(ReadText(sq, 1), "upper\r");
}

}  // namespace
