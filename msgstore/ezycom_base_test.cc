/*
 * Checks the Ezycom header codec and message base by comparing their output with bytes laid out by
 * hand. The codec tests work on in-memory buffers. The fixture's tests mostly drive EzycomBase
 * through its public calls in a temporary directory, then read the board and bookkeeping files raw
 * and test fixed offsets, so an error made alike by writer and reader still shows. Log lines and
 * the last-read source are process-wide state, which the fixture sets before a test and, for the
 * log hook, restores afterwards.
 */
#include "msgstore/ezycom_base.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "baselib/log_hook.h"
#include "msgstore/mem_msg.h"
#include "msgstore/msg_factory.h"
#include "platform/fault_plan.h"
#include "platform/test_temp_dir.h"

namespace fs = std::filesystem;
namespace plat = zelmor::platform;

namespace {

// The tests below use 186 as a literal stride: field f of message n lies at 186 * (n - 1) + f in
// the header file.
static_assert(kEzycomHeaderSize == 186);
static_assert(kEzycomFastSize == 8);
// Each group of 16 boards is preceded by one extra word, so board b has word b + (b - 1) / 16: 16
// gives 16 + 0, 17 gives 17 + 1 = 18.
static_assert(EzycomLastReadWordIndex(1) == 1);
static_assert(EzycomLastReadWordIndex(16) == 16);
static_assert(EzycomLastReadWordIndex(17) == 18);  // past the second group's word

using Bytes = std::vector<uint8_t>;

// Unsigned elements keep bytes from 0x80 up positive, so they compare equal to plain integer
// constants.
Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Little-endian, with no range check: at + 1 must lie inside the buffer, so tests assert a file's
// size first where it could be short.
uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t U32(const Bytes& b, size_t at) {
  return U16(b, at) | (static_cast<uint32_t>(U16(b, at + 2)) << 16);
}
void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, static_cast<uint16_t>(v));
  Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
// Writes a length byte and then the characters, leaving the rest of the field as it was. The
// caller must keep the string within the field, as nothing here stops it running into the next
// one.
void PutStr(Bytes& b, size_t at, const std::string& s) {
  b[at] = static_cast<uint8_t>(s.size());
  std::copy(s.begin(), s.end(), b.begin() + static_cast<long>(at + 1));
}
// The result only views the vector's storage, so the vector must outlive it and must not be
// resized meanwhile.
std::span<const std::byte> Span(const Bytes& b) {
  return std::as_bytes(std::span<const uint8_t>(b.data(), b.size()));
}

// 5 March 1999 07:08:10 packed as a DOS date-time.
constexpr uint32_t kPacked = (19u << 25) | (3u << 21) | (5u << 16) | (7u << 11) | (8u << 5) | 5u;

// A header built by hand from the layout.
Bytes GoldenHeader() {
  // Starting from zeros fixes the unused tail of every string field, which the encoder must
  // reproduce for the whole-record comparison to hold.
  Bytes b(186, 0);
  Put16(b, 0, 3);      // reply-to
  Put16(b, 2, 9);      // see-also
  Put32(b, 4, 1000);   // text start
  Put32(b, 8, 42);     // text length
  Put16(b, 12, 2);     // dest zone
  Put16(b, 14, 240);   // dest net
  Put16(b, 16, 1);     // dest node
  Put16(b, 18, 0);     // dest point
  Put16(b, 20, 2);     // orig zone
  Put16(b, 22, 240);
  Put16(b, 24, 5);
  Put16(b, 26, 7);     // orig point
  Put16(b, 28, 17);    // cost
  b[30] = 0x08 | 0x40;  // private, local; no export bit: scanned
  b[31] = 0x02 | 0x08;  // sent, crash
  b[32] = 0x55;         // extended
  // The year is held as 1999 - 1980 = 19 and the seconds as 10 / 2 = 5. Odd seconds cannot be
  // represented, which is why the dates used in these tests have even ones.
  Put32(b, 33, kPacked);
  Put32(b, 37, kPacked);
  PutStr(b, 41, "Bob");
  PutStr(b, 77, "Joe Sysop");
  PutStr(b, 113, "Subject line");
  return b;
}

TEST(EzycomCodec, GoldenHeaderBothWays) {
  Bytes golden = GoldenHeader();
  EzycomHeader h;
  ASSERT_TRUE(DecodeEzycomHeader(Span(golden), &h));
  EXPECT_EQ(h.ReplyTo, 3);
  EXPECT_EQ(h.SeeAlso, 9);
  EXPECT_EQ(h.TextStart, 1000u);
  EXPECT_EQ(h.TextLength, 42u);
  EXPECT_EQ(h.Dest, (FtnAddress{2, 240, 1, 0}));
  EXPECT_EQ(h.Orig, (FtnAddress{2, 240, 5, 7}));
  EXPECT_EQ(h.Cost, 17);
  EXPECT_EQ(h.MsgAttr, 0x48);
  EXPECT_EQ(h.NetAttr, 0x0A);
  EXPECT_EQ(h.ExtAttr, 0x55);
  EXPECT_EQ(h.Posted, kPacked);
  EXPECT_EQ(h.ToName, "Bob");
  EXPECT_EQ(h.FromName, "Joe Sysop");
  EXPECT_EQ(h.Subject, "Subject line");
  // Comparing the whole record also covers what the field checks above leave out, such as the
  // second date at offset 37 and the zero tails of the strings.
  auto raw = EncodeEzycomHeader(h);
  EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t*>(raw.data()),
                  reinterpret_cast<const uint8_t*>(raw.data()) + raw.size()),
            golden);
}

// A record is decoded only when complete: even 185 of 186 bytes are refused. Bad length bytes
// inside a complete record are tolerated and limited instead.
TEST(EzycomCodec, DamagedHeaders) {
  Bytes golden = GoldenHeader();
  EzycomHeader h;
  // Cut at each field boundary: never decoded.
  for (size_t cut : {0u, 2u, 12u, 30u, 33u, 41u, 77u, 113u, 185u}) {
    EXPECT_FALSE(DecodeEzycomHeader(Span(golden).first(cut), &h)) << cut;
  }
  // Length bytes beyond their fields are capped, never read past them.
  Bytes bad = golden;
  bad[41] = 200;
  // The nearest miss: the field spans offsets 77 to 112, one length byte and 35 characters, so 36
  // would already take in the subject's length byte.
  bad[77] = 36;
  bad[113] = 255;
  ASSERT_TRUE(DecodeEzycomHeader(Span(bad), &h));
  EXPECT_EQ(h.ToName.size(), 35u);
  EXPECT_EQ(h.FromName.size(), 35u);
  EXPECT_EQ(h.Subject.size(), 72u);
}

TEST(EzycomCodec, RecipientKeyIsUpperCaseCrcWithoutInversion) {
  // The expected key is computed here step by step: start from all ones, feed the upper-cased
  // name, and leave out the final inversion that the usual CRC-32 applies.
  uint32_t crc = 0xFFFFFFFF;
  for (char c : std::string("JOE SYSOP")) crc = UPDCRC32(static_cast<uint8_t>(c), crc);
  EXPECT_EQ(EzycomRecipientKey("Joe Sysop"), crc);
  EXPECT_EQ(EzycomRecipientKey("joe sysop"), crc);
}

// Gives each test an unused base directory and a record of the log lines, and holds the helpers
// that create boards and fill messages.
class EzycomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_path_ = temp_.path() + "/msg";
    // The hook is a lambda without captures, so it can reach this fixture's vector only through a
    // static pointer. It must be set before the hook is installed.
    lines_ptr_ = &lines_;
    saved_ = LogHook;
    LogHook = [](int16_t level, std::string_view text, uint16_t) {
      lines_ptr_->push_back(std::to_string(level) + "|" + std::string(text));
    };
    // The setting is static in EzycomBase and would otherwise carry over from a test that stopped
    // at a failed assertion before its own reset.
    EzycomBase::SetLastReadSource("", 0);
  }
  // Without this the hook would go on writing through lines_ptr_ to a vector that is destroyed
  // with the fixture.
  void TearDown() override { LogHook = saved_; }

  // The returned base is ready for use without a call to Open. Boards created in one test share
  // base_path_, so their bookkeeping files are shared too and msgfast.bbs grows across them.
  std::unique_ptr<EzycomBase> Created(uint16_t board = 7) {
    auto base = std::make_unique<EzycomBase>();
    base->SetPath(base_path_);
    base->SetBoard(board);
    EXPECT_EQ(base->Create(0, 0), 0);
    return base;
  }
  Bytes Read(const std::string& rel) const { return ToBytes(temp_.Read("msg/" + rel)); }

  // Refills the caller's message and returns its address, so it can be used inside a WriteMsg
  // call. Clear comes first so that nothing remains from an earlier use. The two dates differ, so
  // swapping them on the way to disk or back would be noticed.
  static MEMMSG* Msg(MEMMSG& m, uint8_t kind, uint32_t flags, const std::string& text) {
    m.Clear(kind);
    m.header().FromName = "Joe Sysop";
    m.header().ToName = "Bob";
    m.header().Subject = "Hello";
    m.header().OrigAddr = {2, 240, 5, 7};
    m.header().DestAddr = {2, 240, 1, 0};
    m.header().DateWritten = {1999, 3, 5, 7, 8, 10};
    m.header().DateProcessed = {2001, 1, 2, 3, 4, 6};
    m.header().Attributes = flags;
    m.SetText(text);
    return &m;
  }

  plat::TestTempDir temp_;
  std::string base_path_;
  std::vector<std::string> lines_;
  static inline std::vector<std::string>* lines_ptr_ = nullptr;
  LogHookProc saved_ = nullptr;
};

TEST_F(EzycomTest, BoardFilesAndAreaDirectories) {
  EzycomBase base;
  base.SetPath("C:\\EZY\\MSG");
  base.SetBoard(7);
  EXPECT_EQ(base.HeaderFileName(), "C:\\EZY\\MSG\\area1\\mh00007.bbs");
  EXPECT_EQ(base.TextFileName(), "C:\\EZY\\MSG\\area1\\mt00007.bbs");
  // Board 100 is the last of the first directory, (100 - 1) / 100 + 1 = 1, and board 101 the first
  // of the next, 100 / 100 + 1 = 2. Only names are built here, so the directory need not exist.
  base.SetBoard(100);
  EXPECT_EQ(base.HeaderFileName(), "C:\\EZY\\MSG\\area1\\mh00100.bbs");
  base.SetBoard(101);
  EXPECT_EQ(base.HeaderFileName(), "C:\\EZY\\MSG\\area2\\mh00101.bbs");
  EXPECT_EQ(base.GetBoard(), 101);
  EXPECT_EQ(base.GetBaseType(), 'E');
}

TEST_F(EzycomTest, BoardZeroOpensNothingAndCreatesNothing) {
  EzycomBase base;
  base.SetPath(base_path_);
  EXPECT_EQ(base.Open(), MsgStatus::kOpenFailed);
  EXPECT_EQ(base.last_io_result(), 7);
  EXPECT_EQ(base.Create(0, 0), MsgStatus::kCreateFailed);
  // A refused Create must fail before it makes even the base directory.
  EXPECT_FALSE(fs::exists(base_path_));
  MEMMSG m;
  EXPECT_EQ(base.StoreMsg(Msg(m, kKindEchomail, 0, "x\r")), 10);
}

TEST_F(EzycomTest, CreateMakesBoardAndBookkeepingFiles) {
  auto base = Created();
  EXPECT_TRUE(base->Exists());
  EXPECT_EQ(fs::file_size(base_path_ + "/area1/mh00007.bbs"), 0u);
  EXPECT_EQ(fs::file_size(base_path_ + "/area1/mt00007.bbs"), 0u);
  EXPECT_EQ(fs::file_size(base_path_ + "/msgfast.bbs"), 0u);
  // The sizes follow from 1536 boards: one byte per board here and in msgreply.bbs, two bytes in
  // msgcount.bbs. msgfast.bbs starts empty because it gains an 8-byte record per message instead.
  EXPECT_EQ(fs::file_size(base_path_ + "/msgexprt.bbs"), 1536u);
  EXPECT_EQ(fs::file_size(base_path_ + "/msgcount.bbs"), 3072u);
  EXPECT_EQ(fs::file_size(base_path_ + "/msgreply.bbs"), 1536u);
  EXPECT_EQ(base->GetHighMsgNum(), 0u);
  EXPECT_EQ(base->SeekLast(), 0u);
}

TEST_F(EzycomTest, StoredEchomailByteForByte) {
  auto base = Created();
  MEMMSG m;
  // Sent and Crash on echomail are not stored.
  ASSERT_EQ(base->WriteMsg(Msg(m, kKindEchomail, MsgFlags::Sent | MsgFlags::Crash,
                               "AREA:TEST\r\x01MSGID: 2:240/5 1\rHello\r")),
            0);
  Bytes mh = Read("area1/mh00007.bbs");
  ASSERT_EQ(mh.size(), 186u);
  EXPECT_EQ(U32(mh, 4), 0u);
  std::string stored = "AREA:TEST\r\x01MSGID: 2:240/5 1\rHello\r";
  // Appended as a character, since a string literal would end at the zero and add nothing. The
  // terminator is part of the stored text and is counted in the header's text length.
  stored += '\0';
  EXPECT_EQ(U32(mh, 8), stored.size());
  EXPECT_EQ(Read("area1/mt00007.bbs"), ToBytes(stored));
  EXPECT_EQ(U16(mh, 20), 2);
  EXPECT_EQ(U16(mh, 26), 7);
  EXPECT_EQ(mh[30], 0x20);  // echomail still to export
  EXPECT_EQ(mh[31], 0x00);
  EXPECT_EQ(U32(mh, 33), kPacked);
  EXPECT_EQ(mh[41], 3);
  EXPECT_EQ(std::string(mh.begin() + 42, mh.begin() + 45), "Bob");
  EXPECT_EQ(mh[77], 9);
  EXPECT_EQ(mh[113], 5);
  Bytes fast = Read("msgfast.bbs");
  ASSERT_EQ(fast.size(), 8u);
  EXPECT_EQ(U32(fast, 0), EzycomRecipientKey("Bob"));
  EXPECT_EQ(U16(fast, 4), 7);
  EXPECT_EQ(U16(fast, 6), 1);
  // Bookkeeping entries are indexed from board - 1, so board 7 has byte 6 here and in
  // msgreply.bbs, and its 16-bit count lies at 6 * 2 = 12.
  EXPECT_EQ(Read("msgexprt.bbs")[6], 1);
  EXPECT_EQ(Read("msgreply.bbs")[6], 1);
  EXPECT_EQ(U16(Read("msgcount.bbs"), 12), 1);
  ASSERT_EQ(base->WriteMsg(Msg(m, kKindEchomail, 0, "again\r")), 0);
  EXPECT_EQ(U16(Read("msgcount.bbs"), 12), 2);
  // The second header begins at 186 and its text start at + 4. The value equals the first text's
  // length, terminator included, so texts follow each other without a gap.
  EXPECT_EQ(U32(Read("area1/mh00007.bbs"), 186 + 4), stored.size());
  EXPECT_EQ(base->GetCurrentMsgNum(), 2u);
}

// One stored message and the traces it must leave: both attribute bytes, whether msgfast.bbs gains
// a record, and the board's byte in msgexprt.bbs.
struct AttrCase {
  uint8_t kind;
  uint32_t flags;
  uint8_t msg_attr;
  uint8_t net_attr;
  bool fast_record;
  uint8_t export_byte;
};

// Unless the message is Scanned, netmail gets export bit 0x02, echomail 0x20 and a local message
// both. Echomail drops Sent and Crash, as the test above shows, while netmail keeps them in the
// second byte.
TEST_F(EzycomTest, AttributeTable) {
  const AttrCase cases[] = {
      {kKindNetmail, MsgFlags::Sent | MsgFlags::Crash, 0x02, 0x0A, true, 1},
      {kKindNetmail, MsgFlags::KillSent | MsgFlags::FileAttach | MsgFlags::FileRequest |
                         MsgFlags::ReturnReceiptRequest | MsgFlags::IsReturnReceipt |
                         MsgFlags::Hold | MsgFlags::Direct,
       0x02, 0x01 | 0x04 | 0x10 | 0x20 | 0x80, true, 1},
      {kKindEchomail, MsgFlags::Scanned, 0x00, 0x00, true, 0},
      {kKindLocal, MsgFlags::Private | MsgFlags::Local, 0x08 | 0x40 | 0x22, 0x00, true, 1},
      {kKindEchomail, MsgFlags::Received, 0x10 | 0x20, 0x00, false, 1},
  };
  uint16_t board = 1;
  // Counted over all cases, because the boards share one msgfast.bbs. The received message adds no
  // record, so five messages end with four records.
  size_t expected_fast = 0;
  for (const AttrCase& c : cases) {
    auto base = Created(board);
    MEMMSG m;
    ASSERT_EQ(base->WriteMsg(Msg(m, c.kind, c.flags, "x\r")), 0);
    // Four zeros and one digit make the five-digit name, which holds only while the table has at
    // most nine cases.
    Bytes mh = Read("area1/mh0000" + std::to_string(board) + ".bbs");
    EXPECT_EQ(mh[30], c.msg_attr) << board;
    EXPECT_EQ(mh[31], c.net_attr) << board;
    EXPECT_EQ(Read("msgexprt.bbs")[board - 1], c.export_byte) << board;
    // Tests the header of the message just written, which is still the current one. It is true
    // when no export is needed, the opposite of the byte in msgexprt.bbs.
    EXPECT_EQ(base->TestMsgAttrForExport(), c.export_byte == 0) << board;
    if (c.fast_record) ++expected_fast;
    EXPECT_EQ(Read("msgfast.bbs").size() / 8, expected_fast) << board;
    ++board;
  }
}

TEST_F(EzycomTest, LongLinesWrapWithSoftBreaksAndSeenByRoundTrip) {
  auto base = Created();
  std::string words;
  while (words.size() < 200) words += "wordy ";
  // 200 characters at no more than 79 a line need at least three lines. With the SEEN-BY line that
  // gives the minimum of four asserted below.
  words.resize(200);
  MEMMSG m;
  ASSERT_EQ(base->WriteMsg(Msg(m, kKindEchomail, 0, "AREA:T\r" + words + "\rSEEN-BY: 240/1\r")),
            0);
  // Built with an explicit size so that the terminating zero stays in the string for the check at
  // the end.
  std::string mt(reinterpret_cast<const char*>(Read("area1/mt00007.bbs").data()),
                 Read("area1/mt00007.bbs").size());
  ASSERT_TRUE(mt.starts_with("AREA:T\r"));
  std::string body = mt.substr(7);
  std::vector<std::string> lines;
  std::vector<char> ends;
  size_t from = 0;
  for (size_t i = 0; i < body.size(); ++i) {
    // 0x8D marks a break put in by wrapping and a plain carriage return a real line end. The cast
    // is needed where char is signed, since the byte would then be negative and never equal 0x8D
    // as an int.
    if (body[i] == '\r' || body[i] == static_cast<char>(0x8D)) {
      lines.push_back(body.substr(from, i - from));
      ends.push_back(body[i]);
      from = i + 1;
    }
  }
  ASSERT_GE(lines.size(), 4u);
  size_t seen = lines.size() - 1;
  for (size_t i = 0; i < seen; ++i) {
    EXPECT_LE(lines[i].size(), 79u) << i;
    // Only the last piece of the wrapped paragraph keeps the writer's carriage return. The pieces
    // before it end in soft breaks, so a reader can tell them from separate lines.
    EXPECT_EQ(ends[i], i + 1 < seen ? static_cast<char>(0x8D) : '\r') << i;
  }
  // On disk the line carries a leading 0x01 that the writer added. Reading takes it off again, as
  // checked below.
  EXPECT_EQ(lines[seen], "\x01SEEN-BY: 240/1");
  EXPECT_EQ(body.back(), '\0');
  // Read back: the SEEN-BY line is plain again.
  base->SeekMsg(1);
  MEMMSG back;
  ASSERT_EQ(base->ReadMsg(&back), 0);
  EXPECT_NE(back.text().find("\rSEEN-BY: 240/1\r"), std::string_view::npos);
  EXPECT_EQ(back.text().find('\x01'), std::string_view::npos);
}

TEST_F(EzycomTest, WriteReadRoundTrip) {
  auto base = Created();
  base->SetDefaultZone(3);
  MEMMSG m;
  Msg(m, kKindNetmail, MsgFlags::Private | MsgFlags::Local | MsgFlags::KillSent, "Hi there\r");
  // A zone of 0 is filled from the default zone and comes back as 3, while the destination's
  // explicit zone 2 is left alone.
  m.header().OrigAddr.zone = 0;
  m.header().ReplyTo = 4;
  m.header().FirstReply = 6;
  ASSERT_EQ(base->WriteMsg(&m), 0);
  // The writer is closed and a second object opens the board, so what is read comes from the files
  // and not from state left in memory.
  base->Close();
  EzycomBase again;
  again.SetPath(base_path_);
  again.SetBoard(7);
  again.SetDefaultZone(3);
  ASSERT_EQ(again.Open(), 0);
  again.SeekMsg(1);
  ASSERT_TRUE(again.MsgFound());
  MEMMSG back;
  ASSERT_EQ(again.ReadMsg(&back), 0);
  const MsgHeader& h = back.header();
  EXPECT_EQ(h.FromName, "Joe Sysop");
  EXPECT_EQ(h.ToName, "Bob");
  EXPECT_EQ(h.Subject, "Hello");
  EXPECT_EQ(h.OrigAddr, (FtnAddress{3, 240, 5, 7}));
  EXPECT_EQ(h.DestAddr, (FtnAddress{2, 240, 1, 0}));
  EXPECT_EQ(h.DateWritten, (DateTimeRec{1999, 3, 5, 7, 8, 10}));
  EXPECT_EQ(h.DateProcessed, (DateTimeRec{2001, 1, 2, 3, 4, 6}));
  // Compared as a whole, so the export bit set when the netmail was stored must not come back as
  // an additional flag.
  EXPECT_EQ(h.Attributes, MsgFlags::Private | MsgFlags::Local | MsgFlags::KillSent);
  EXPECT_EQ(h.ReplyTo, 4u);
  EXPECT_EQ(h.FirstReply, 6u);
  EXPECT_EQ(again.GetReplyTo(), 4u);
  // FMPT was added for the point; the text comes back whole.
  EXPECT_EQ(back.text(), "\x01" "FMPT 7\rHi there\r");
}

struct UpdateCase {
  uint8_t kind;
  uint32_t written;  // flags when stored
  uint32_t added;    // flags set on the read header before UpdateHeader
  uint8_t net_attr;  // the record's net attributes afterwards
};

// A message read back and updated keeps what its kind stores, above all
// the net attributes of a netmail (a netmail that lost Sent goes out again).
TEST_F(EzycomTest, UpdateHeaderOfAReadMessageKeepsItsKind) {
  // Received is added where stored net attributes must survive, and Sent where the kind decides: a
  // netmail takes it up, an echomail still stores 0x00.
  const UpdateCase cases[] = {
      {kKindNetmail, MsgFlags::Sent | MsgFlags::Crash | MsgFlags::KillSent | MsgFlags::FileAttach,
       MsgFlags::Received, 0x02 | 0x08 | 0x01 | 0x04},
      {kKindNetmail, MsgFlags::Scanned | MsgFlags::Sent, MsgFlags::Received, 0x02},
      {kKindNetmail, 0, MsgFlags::Sent | MsgFlags::Scanned, 0x02},
      {kKindEchomail, 0, MsgFlags::Sent, 0x00},
  };
  uint16_t board = 1;
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(board);
    {
      // The inner block destroys the creating object before another one opens the same board.
      auto base = Created(board);
      MEMMSG m;
      ASSERT_EQ(base->WriteMsg(Msg(m, c.kind, c.written, "x\r")), 0);
    }
    EzycomBase again;
    again.SetPath(base_path_);
    again.SetBoard(board);
    ASSERT_EQ(again.Open(), 0);
    again.SeekMsg(1);
    MEMMSG back;
    ASSERT_EQ(again.ReadMsg(&back), 0);
    // UpdateHeader is given this header, so its Kind must be right: the kind decides whether net
    // attributes are stored at all.
    EXPECT_EQ(back.header().Kind, c.kind);
    MsgHeader h = back.header();
    // The new flags are added to those read, so any flag lost in reading would be missing from the
    // rewritten record.
    h.Attributes |= c.added;
    EXPECT_TRUE(again.UpdateHeader(1, h));
    EXPECT_EQ(again.status(), 0);
    (void)again.Close();
    // Read only after Close, so the bytes are those the object left on disk.
    const Bytes mh = Read("area1/mh0000" + std::to_string(board) + ".bbs");
    EXPECT_EQ(mh[31], c.net_attr);
    ++board;
  }
}

// Deleting sets bit 0x01 in the record and removes nothing, so later messages keep their numbers
// and walking still stops at the deleted one. A number past the end is refused.
TEST_F(EzycomTest, DeleteMarksAndStillVisits) {
  auto base = Created();
  MEMMSG m;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(base->WriteMsg(Msg(m, kKindEchomail, 0, "x\r")), 0);
  EXPECT_TRUE(base->DeleteMsg(2));
  EXPECT_FALSE(base->DeleteMsg(4));
  Bytes mh = Read("area1/mh00007.bbs");
  EXPECT_EQ(mh[186 + 30] & 0x01, 0x01);
  // The neighbouring record must stay untouched, which shows that the write went to the right
  // offset.
  EXPECT_EQ(mh[30] & 0x01, 0x00);
  base->SeekMsg(1);
  base->NextMsg();
  ASSERT_TRUE(base->MsgFound());
  EXPECT_EQ(base->GetCurrentMsgNum(), 2u);
  MEMMSG back;
  ASSERT_EQ(base->ReadMsg(&back), 0);
  EXPECT_TRUE(back.header().Attributes & MsgFlags::Deleted);
  // Walking back from past the end finds the last message again.
  base->SeekMsg(3);
  base->NextMsg();
  EXPECT_FALSE(base->MsgFound());
  base->PrevMsg();
  EXPECT_TRUE(base->MsgFound());
}

TEST_F(EzycomTest, DamagedBoardFiles) {
  {
    auto base = Created();
    MEMMSG m;
    ASSERT_EQ(base->WriteMsg(Msg(m, kKindEchomail, 0, "one\r")), 0);
    ASSERT_EQ(base->WriteMsg(Msg(m, kKindEchomail, 0, "two\r")), 0);
  }
  // A text start past the end of the text file.
  std::string mh_path = base_path_ + "/area1/mh00007.bbs";
  Bytes mh = ToBytes(temp_.Read("msg/area1/mh00007.bbs"));
  // Only message 2 is given the bad text start, so message 1 can show that the damage stays
  // confined to one message.
  Put32(mh, 186 + 4, 5000);
  // The file becomes 372 + 100 = 472 bytes. Open must cut it back to 372, the two complete
  // records, and log that once.
  mh.resize(186 * 2 + 100);  // a killed writer's partial record
  temp_.Write("msg/area1/mh00007.bbs", std::string(mh.begin(), mh.end()));
  lines_.clear();
  EzycomBase base;
  base.SetPath(base_path_);
  base.SetBoard(7);
  ASSERT_EQ(base.Open(), 0);
  EXPECT_EQ(fs::file_size(mh_path), 372u);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find("trimmed"), std::string::npos);
  EXPECT_EQ(base.GetMsgCount(), 2u);
  base.SeekMsg(2);
  MEMMSG back;
  EXPECT_EQ(base.ReadMsg(&back), MsgStatus::kReadError);
  EXPECT_EQ(base.last_io_result(), 400);
  base.SeekMsg(1);
  // An earlier read error must not stick: a good message still reads after it.
  EXPECT_EQ(base.ReadMsg(&back), 0);
  EXPECT_EQ(back.text(), "one\r");
  // A header file that is missing: 103.
  base.Close();
  fs::remove(mh_path);
  EXPECT_EQ(base.Open(), MsgStatus::kOpenFailed);
  EXPECT_EQ(base.last_io_result(), 9);
}

TEST_F(EzycomTest, FailedHeaderWriteLeavesNoMessage) {
  auto base = Created();
  MEMMSG m;
  ASSERT_EQ(base->WriteMsg(Msg(m, kKindEchomail, 0, "kept\r")), 0);
  {
    plat::FaultPlan plan;
    // The fault hits only the header file. The text has already been appended by then and stays
    // behind unreferenced, while the bookkeeping, which comes after the header, must not have
    // counted the message.
    plan.path_contains = "mh00007";
    plan.fail_write_at = 1;
    plat::ScopedFaultPlan scoped(plan);
    EXPECT_NE(base->WriteMsg(Msg(m, kKindEchomail, 0, "lost\r")), 0);
    EXPECT_EQ(base->status(), MsgStatus::kWriteError);
  }
  EXPECT_EQ(base->GetMsgCount(), 1u);
  EXPECT_EQ(U16(Read("msgcount.bbs"), 12), 1);
  EXPECT_EQ(Read("msgfast.bbs").size(), 8u);
  // The text file failing: result and status say so, nothing counted.
  {
    plat::FaultPlan plan;
    // Here the first step already fails, so neither a header nor a bookkeeping record may follow.
    plan.path_contains = "mt00007";
    plan.disk_full = true;
    plat::ScopedFaultPlan scoped(plan);
    EXPECT_NE(base->WriteMsg(Msg(m, kKindEchomail, 0, "lost\r")), 0);
  }
  EXPECT_EQ(base->GetMsgCount(), 1u);
  // With the faults gone, the next message becomes number 2. Its text start must allow for any
  // bytes left by the failed attempts, which reading it back proves.
  ASSERT_EQ(base->WriteMsg(Msg(m, kKindEchomail, 0, "next\r")), 0);
  base->SeekMsg(2);
  MEMMSG back;
  ASSERT_EQ(base->ReadMsg(&back), 0);
  EXPECT_EQ(back.text(), "next\r");
}

TEST_F(EzycomTest, LastReadWordsInLastComb) {
  auto base = Created(17);
  // Four user records of 100 bytes, the record size set on the next line. Zero words mean that
  // nothing has been read.
  temp_.Write("sys/lastcomb.bbs", std::string(400, '\0'));
  EzycomBase::SetLastReadSource(temp_.path() + "/sys", 100);
  EXPECT_EQ(base->GetLastRead(2), 0u);  // never read
  base->SetLastRead(2, 41);
  Bytes lc = ToBytes(temp_.Read("sys/lastcomb.bbs"));
  ASSERT_EQ(lc.size(), 400u);
  // User 2's record starts at 2 * 100 = 200 and board 17 uses word 18, so the word is at 236. It
  // holds the message number plus one, 41 + 1 = 42, and reading takes the one off again.
  EXPECT_EQ(U16(lc, 200 + 2 * 18), 42);
  EXPECT_EQ(base->GetLastRead(2), 41u);
  // User 1's record, bytes 100 to 199, must not be affected by the write.
  EXPECT_EQ(base->GetLastRead(1), 0u);
  EzycomBase::SetLastReadSource("", 0);
}

TEST_F(EzycomTest, FactoryMakesBoardsAndRefusesPartialOnes) {
  MsgBaseMade made = MakeOpenOrCreateMsgBase('E', base_path_, 7);
  ASSERT_EQ(made.status, MsgFactoryStatus::kOk);
  EXPECT_TRUE(fs::exists(base_path_ + "/area1/mh00007.bbs"));
  EXPECT_EQ(made.base->GetBoard(), 7);
  // Board 0 is no board, so the factory hands back no object at all.
  EXPECT_EQ(MakeOpenOrCreateMsgBase('E', base_path_, 0).base, nullptr);
  // Texts without their headers are never created over.
  temp_.Write("msg/area1/mt00008.bbs", "texts");
  lines_.clear();
  MsgBaseMade partial = MakeOpenOrCreateMsgBase('E', base_path_, 8);
  EXPECT_EQ(partial.status, MsgFactoryStatus::kIncomplete);
  // The refusal must leave the orphaned text as it was and must not add an empty header file
  // beside it, which would make the board look complete but empty.
  EXPECT_EQ(temp_.Read("msg/area1/mt00008.bbs"), "texts");
  EXPECT_FALSE(fs::exists(base_path_ + "/area1/mh00008.bbs"));
}

}  // namespace
