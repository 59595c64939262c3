/*
 * Exercises the 325-byte header codec and the HdrDatBase message store by comparing bytes with
 * records laid out by hand. Small helpers read and write little-endian numbers and length-prefixed
 * strings in a byte vector, and GoldenRecord uses them to build an expected record without calling
 * the encoder. The fixture gives a test its own temporary directory and routes log lines into a
 * vector while the test runs. Its tests either store messages through the base and inspect the raw
 * .hdr and .dat files, or write such files first and then open them.
 */
#include "msgstore/hdr_dat_base.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "baselib/log_hook.h"
#include "msgstore/mem_msg.h"
#include "platform/fault_plan.h"
#include "platform/test_temp_dir.h"

namespace fs = std::filesystem;
namespace plat = zelmor::platform;

namespace {

// Offsets below are written as plain numbers, such as 650 for the start of the third record, so a
// change of the record size has to stop the build here.
static_assert(kHdrDatRecordSize == 325);

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Low byte first: the bytes 0x09 0x01 give 0x0109. The caller must keep at + 1 inside the vector,
// since operator[] does not check.
uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t U32(const Bytes& b, size_t at) {
  return U16(b, at) | (static_cast<uint32_t>(U16(b, at + 2)) << 16);
}
void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Leaves the rest of the field as it was. "Bob" at 162 puts 3 there and the letters at 163 to 165.
// The vector must already be long enough, because nothing is inserted.
void PutStr(Bytes& b, size_t at, const std::string& s) {
  b[at] = static_cast<uint8_t>(s.size());
  std::copy(s.begin(), s.end(), b.begin() + static_cast<long>(at + 1));
}
void PutAddr(Bytes& b, size_t at, FtnAddress a) {
  Put16(b, at, a.zone);
  Put16(b, at + 2, a.net);
  Put16(b, at + 4, a.node);
  Put16(b, at + 6, a.point);
}
// The span refers to the vector's own storage, so it must not be used after the vector is resized
// or destroyed.
std::span<const std::byte> Span(const Bytes& b) {
  return std::as_bytes(std::span<const uint8_t>(b.data(), b.size()));
}

// A record built by hand from the layout; the unused regions hold 0xAA so
// that a rewrite shows whether they were kept.
Bytes GoldenRecord(uint32_t text_offset, uint16_t text_length) {
  Bytes b(325, 0);
  // The six unused regions, 109 bytes together. The netmail test repeats this list to zero them,
  // so the two must change together.
  for (auto [at, n] : {std::pair{0, 40}, {122, 40}, {252, 5}, {258, 2}, {301, 21}, {324, 1}}) {
    std::fill(b.begin() + at, b.begin() + at + n, 0xAA);
  }
  PutStr(b, 40, "Joe Sysop");
  PutStr(b, 77, "Joe Sysop");
  PutAddr(b, 114, {8, 240, 5, 7});
  PutStr(b, 162, "Bob");
  PutStr(b, 199, "Bob");
  PutAddr(b, 236, {8, 240, 1, 0});
  // Two 16-bit halves, low half first, give the same four bytes as one little-endian 32-bit
  // number.
  Put16(b, 244, static_cast<uint16_t>(text_offset));
  Put16(b, 246, static_cast<uint16_t>(text_offset >> 16));
  Put16(b, 248, text_length);
  Put16(b, 250, 12);  // reply to
  b[257] = 0x22;      // sent, netmail
  PutStr(b, 260, "Subject");
  Put16(b, 322, 0x0109);  // private, sent, local
  return b;
}

TEST(HdrDatCodec, GoldenRecordBothWays) {
  Bytes golden = GoldenRecord(6, 4);
  HdrDatRecord r;
  ASSERT_TRUE(DecodeHdrDatRecord(Span(golden), &r));
  EXPECT_EQ(PascalText(r.From), "Joe Sysop");
  EXPECT_EQ(PascalText(r.To2), "Bob");
  EXPECT_EQ(r.Orig, (FtnAddress{8, 240, 5, 7}));
  EXPECT_EQ(r.Dest, (FtnAddress{8, 240, 1, 0}));
  EXPECT_EQ(r.TextOffset, 6u);
  EXPECT_EQ(r.TextLength, 4u);
  EXPECT_EQ(r.ReplyTo, 12u);
  EXPECT_EQ(r.Status, 0x22);
  EXPECT_EQ(PascalText(r.Subject), "Subject");
  EXPECT_EQ(r.Attribute, 0x0109);
  // Encoding must give back the same 325 bytes, which also covers the 0xAA regions that no field
  // check above looks at.
  auto raw = EncodeHdrDatRecord(r);
  EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t*>(raw.data()),
                  reinterpret_cast<const uint8_t*>(raw.data()) + raw.size()),
            golden);
}

TEST(HdrDatCodec, DamagedRecords) {
  Bytes golden = GoldenRecord(0, 1);
  HdrDatRecord r;
  // The cuts fall on field borders; the last one, 324, is a single byte short of a record.
  for (size_t cut : {0u, 40u, 114u, 244u, 257u, 260u, 322u, 324u}) {
    EXPECT_FALSE(DecodeHdrDatRecord(Span(golden).first(cut), &r)) << cut;
  }
  // Both length bytes exceed their fields, 255 against 36 and 41 against 40. Decoding still
  // succeeds because it copies the raw bytes; PascalText does the clamping.
  golden[40] = 255;
  golden[260] = 41;
  ASSERT_TRUE(DecodeHdrDatRecord(Span(golden), &r));
  EXPECT_EQ(PascalText(r.From).size(), 36u);
  EXPECT_EQ(PascalText(r.Subject).size(), 40u);
}

class HdrDatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = temp_.path() + "/sub/area";
    lines_ptr_ = &lines_;
    saved_ = LogHook;
    // The lambda captures nothing, so it reaches this test's lines through the static lines_ptr_,
    // which must be set before the hook goes in.
    LogHook = [](int16_t level, std::string_view text, uint16_t) {
      lines_ptr_->push_back(std::to_string(level) + "|" + std::string(text));
    };
  }
  // The hook has to be put back before lines_ is destroyed, or a later log call would write
  // through a dangling pointer.
  void TearDown() override { LogHook = saved_; }

  std::unique_ptr<HdrDatBase> Created() {
    auto base = std::make_unique<HdrDatBase>();
    base->SetPath(path_);
    // EXPECT, because a failing ASSERT returns without a value and so does not compile in a
    // function that returns a pointer.
    EXPECT_EQ(base->Create(0, 0), 0);
    return base;
  }
  Bytes Hdr() const { return ToBytes(temp_.Read("sub/area.hdr")); }
  Bytes Dat() const { return ToBytes(temp_.Read("sub/area.dat")); }

  static MEMMSG* Msg(MEMMSG& m, uint8_t kind, uint32_t flags, const std::string& text) {
    // Clearing first lets a test reuse one MEMMSG. The pointer returned is the argument itself, so
    // the call can be nested in WriteMsg while the caller keeps ownership.
    m.Clear(kind);
    m.header().FromName = "Joe Sysop";
    m.header().ToName = "Bob";
    m.header().Subject = "Subject";
    m.header().OrigAddr = {8, 240, 5, 7};
    m.header().DestAddr = {8, 240, 1, 0};
    m.header().Attributes = flags;
    m.SetText(text);
    return &m;
  }

  plat::TestTempDir temp_;
  std::string path_;
  std::vector<std::string> lines_;
  static inline std::vector<std::string>* lines_ptr_ = nullptr;
  LogHookProc saved_ = nullptr;
};

TEST_F(HdrDatTest, CreateGivesTwoEmptyFilesAndAnOpenBase) {
  auto base = Created();
  EXPECT_TRUE(base->Exists());
  EXPECT_EQ(fs::file_size(path_ + ".hdr"), 0u);
  EXPECT_EQ(fs::file_size(path_ + ".dat"), 0u);
  EXPECT_EQ(base->GetHighMsgNum(), 0u);
  EXPECT_EQ(base->SeekLast(), 0u);
  EXPECT_EQ(base->GetBaseType(), 'R');
  EXPECT_EQ(base->path(), path_);
}

struct TextCase {
  std::string text;
  std::string stored;
};

TEST_F(HdrDatTest, StoredTextsAndOffsets) {
  // Each text gains one closing byte: a CR after "Hello", a NUL after the others. The stored
  // lengths 6, 4, 2 and 1 put the texts at offsets 0, 6, 10 and 12. The explicit lengths keep the
  // NUL, which a plain C string would lose.
  const TextCase cases[] = {
      {"Hello", std::string("Hello\r")},
      {"Hi\r", std::string("Hi\r\0", 4)},
      {"X", std::string("X\0", 2)},
      {"", std::string("\0", 1)},
  };
  auto base = Created();
  std::string all;
  for (const TextCase& c : cases) {
    MEMMSG m;
    ASSERT_EQ(base->WriteMsg(Msg(m, kKindEchomail, 0, c.text)), 0) << c.text;
    Bytes hdr = Hdr();
    ASSERT_EQ(hdr.size() % 325, 0u);
    size_t rec = hdr.size() - 325;
    // Up to here "all" holds just the earlier texts, so its size is where the new one must begin.
    EXPECT_EQ(U32(hdr, rec + 244), all.size()) << c.text;
    EXPECT_EQ(U16(hdr, rec + 248), c.stored.size()) << c.text;
    all += c.stored;
    EXPECT_EQ(Dat(), ToBytes(all)) << c.text;
  }
  EXPECT_EQ(base->GetMsgCount(), 4u);
  EXPECT_EQ(base->GetCurrentMsgNum(), 4u);
}

TEST_F(HdrDatTest, NetmailRecordByteForByteAndBack) {
  auto base = Created();
  MEMMSG m;
  Msg(m, kKindNetmail, MsgFlags::Private | MsgFlags::Local | MsgFlags::Sent, "Hi\r");
  m.header().FromName = std::string(40, 'F');
  ASSERT_EQ(base->StoreMsg(&m), 0);
  Bytes hdr = Hdr();
  ASSERT_EQ(hdr.size(), 325u);
  // Length 4 is "Hi\r" and its closing NUL. A newly stored record has zeros in the unused regions,
  // hence the fill below.
  Bytes golden = GoldenRecord(0, 4);
  for (auto [at, n] : {std::pair{0, 40}, {122, 40}, {252, 5}, {258, 2}, {301, 21}, {324, 1}}) {
    std::fill(golden.begin() + at, golden.begin() + at + n, 0);
  }
  PutStr(golden, 40, std::string(36, 'F'));
  PutStr(golden, 77, std::string(36, 'F'));
  Put16(golden, 250, 0);  // the reply number is only read
  EXPECT_EQ(hdr, golden);
  base->SeekMsg(1);
  MEMMSG back;
  ASSERT_EQ(base->ReadMsg(&back), 0);
  const MsgHeader& h = back.header();
  EXPECT_EQ(h.Attributes,
            MsgFlags::Private | MsgFlags::Local | MsgFlags::Sent | MsgFlags::Scanned);
  EXPECT_EQ(h.OrigAddr, (FtnAddress{8, 240, 5, 7}));
  EXPECT_EQ(h.DestAddr, (FtnAddress{8, 240, 1, 0}));
  EXPECT_EQ(h.FromName, std::string(36, 'F'));
  EXPECT_EQ(h.ToName, "Bob");
  EXPECT_EQ(h.Subject, "Subject");
  EXPECT_EQ(back.text(), "Hi\r");
}

TEST_F(HdrDatTest, FlagTableRoundTrip) {
  const uint32_t flags[] = {
      MsgFlags::Crash | MsgFlags::Received, MsgFlags::FileAttach | MsgFlags::InTransit,
      MsgFlags::Orphan | MsgFlags::KillSent, MsgFlags::Hold | MsgFlags::FileRequest,
      MsgFlags::ReturnReceiptRequest | MsgFlags::IsReturnReceipt};
  auto base = Created();
  for (uint32_t f : flags) {
    MEMMSG m;
    ASSERT_EQ(base->WriteMsg(Msg(m, kKindEchomail, f | MsgFlags::Direct, "x\r")), 0);
    MEMMSG back;
    // No seek comes first: WriteMsg leaves the new message current.
    ASSERT_EQ(base->ReadMsg(&back), 0);
    EXPECT_EQ(back.header().Attributes, f) << std::hex << f;  // Direct is not stored
    EXPECT_EQ(Hdr()[Hdr().size() - 325 + 257], 0);
  }
}

TEST_F(HdrDatTest, DeleteMarksKeepsForeignBytesAndStillVisits) {
  Bytes hdr;
  std::string dat = "one\rtwo\rthree\r";
  for (int i = 0; i < 3; ++i) {
    // Offsets 0, 4 and 8 with lengths 4, 4 and 6 match the three texts in dat.
    Bytes r = GoldenRecord(i == 0 ? 0 : i == 1 ? 4 : 8, i == 2 ? 6 : 4);
    r[257] = 0;
    hdr.insert(hdr.end(), r.begin(), r.end());
  }
  temp_.Write("sub/area.hdr", std::string(hdr.begin(), hdr.end()));
  temp_.Write("sub/area.dat", dat);
  HdrDatBase base;
  base.SetPath(path_);
  ASSERT_EQ(base.Open(), 0);
  EXPECT_TRUE(base.DeleteMsg(3));
  EXPECT_FALSE(base.DeleteMsg(4));
  Bytes now = Hdr();
  ASSERT_EQ(now.size(), 975u);
  EXPECT_EQ(now[650 + 257] & 0x01, 0x01);
  // Everything this system does not use is as it was.
  for (auto [at, n] : {std::pair{0, 40}, {122, 40}, {250, 7}, {258, 2}, {301, 21}, {324, 1}}) {
    for (int i = 0; i < n; ++i) EXPECT_EQ(now[650 + at + i], hdr[650 + at + i]) << at + i;
  }
  EXPECT_EQ(U32(now, 650 + 244), 8u);
  base.SeekMsg(2);
  base.NextMsg();
  ASSERT_TRUE(base.MsgFound());
  EXPECT_EQ(base.GetCurrentMsgNum(), 3u);
  MEMMSG back;
  ASSERT_EQ(base.ReadMsg(&back), 0);
  EXPECT_TRUE(back.header().Attributes & MsgFlags::Deleted);
  EXPECT_TRUE(back.header().Attributes & MsgFlags::Scanned);
  EXPECT_TRUE(base.StatusBitsSet());
  EXPECT_EQ(base.GetReplyTo(), 12u);
  EXPECT_EQ(back.text(), "three\r");
}

TEST_F(HdrDatTest, DamagedFiles) {
  {
    // The inner block destroys this base before its files are rewritten below.
    auto base = Created();
    MEMMSG m;
    ASSERT_EQ(base->WriteMsg(Msg(m, kKindEchomail, 0, "one\r")), 0);
    ASSERT_EQ(base->WriteMsg(Msg(m, kKindEchomail, 0, "two\r")), 0);
  }
  Bytes hdr = Hdr();
  // 500 fits the low half of the offset, and the high half is already 0.
  Put16(hdr, 325 + 244, 500);  // text beyond the end of .dat
  hdr.resize(650 + 20);        // a partial record left by a kill
  temp_.Write("sub/area.hdr", std::string(hdr.begin(), hdr.end()));
  lines_.clear();
  HdrDatBase base;
  base.SetPath(path_);
  ASSERT_EQ(base.Open(), 0);
  EXPECT_EQ(fs::file_size(path_ + ".hdr"), 650u);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find("trimmed"), std::string::npos);
  base.SeekMsg(2);
  MEMMSG back;
  EXPECT_EQ(base.ReadMsg(&back), MsgStatus::kReadError);
  EXPECT_EQ(base.last_io_result(), 400);
  base.SeekMsg(1);
  EXPECT_EQ(base.ReadMsg(&back), 0);
  base.Close();
  fs::remove(path_ + ".dat");
  EXPECT_EQ(base.Open(), MsgStatus::kOpenFailed);
  MEMMSG m;
  EXPECT_EQ(base.StoreMsg(Msg(m, kKindEchomail, 0, "x")), 9);
}

TEST_F(HdrDatTest, FailedWritesStoreNothing) {
  auto base = Created();
  MEMMSG m;
  ASSERT_EQ(base->WriteMsg(Msg(m, kKindEchomail, 0, "kept\r")), 0);
  for (const char* file : {".hdr", ".dat"}) {
    plat::FaultPlan plan;
    plan.path_contains = std::string("area") + file;
    // The plan is scoped to one pass of the loop, so the header file and the text file fail in
    // turn.
    plan.disk_full = true;
    plat::ScopedFaultPlan scoped(plan);
    EXPECT_EQ(base->WriteMsg(Msg(m, kKindEchomail, 0, "lost\r")), MsgStatus::kWriteError) << file;
    EXPECT_EQ(base->last_io_result(), 39) << file;
  }
  EXPECT_EQ(base->GetMsgCount(), 1u);
  ASSERT_EQ(base->WriteMsg(Msg(m, kKindEchomail, 0, "next\r")), 0);
  // The next message must become number 2 and read back its own text, so neither failed write may
  // leave a record or shift an offset.
  base->SeekMsg(2);
  MEMMSG back;
  ASSERT_EQ(base->ReadMsg(&back), 0);
  EXPECT_EQ(back.text(), "next\r");
}

}  // namespace
