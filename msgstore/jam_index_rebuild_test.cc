/*
 * Checks that a lost or damaged JAM index is rebuilt correctly from the header file, and that a
 * failed rebuild leaves the old index alone. Some tests store messages through JamBase and compare
 * the index byte for byte; others lay out a header file by hand, with gaps, repeats or damage, run
 * the rebuild and decode the resulting records. Hand-made bases are named "b" inside a temporary
 * directory of their own. The log hook and the file tools delay outlive a single test, so whoever
 * changes them has to put them back.
 */
#include "msgstore/jam_index_rebuild.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "msgstore/file_tools.h"
#include "msgstore/jam_base.h"
#include "msgstore/mem_msg.h"
#include "platform/fault_plan.h"
#include "platform/test_temp_dir.h"

namespace plat = zelmor::platform;

namespace {

// Null while no LogCapture is alive; CaptureLog then drops its lines.
std::vector<std::string>* g_log = nullptr;
// A line is kept as "level|text", so that one search string can check both: an error of level -1
// is found as "-1|Share Problem: ...".
void CaptureLog(int16_t level, std::string_view text, uint16_t) {
  if (g_log) g_log->push_back(std::to_string(level) + "|" + std::string(text));
}

// Collects log lines for as long as it lives. The target is set before the hook goes in, and the
// hook comes out before the target is cleared, so a line never meets a dangling pointer. Use one
// at a time: the destructor sets g_log to null, so an outer capture would gather nothing after an
// inner one ended.
class LogCapture {
 public:
  LogCapture() : old_(LogHook) {
    g_log = &lines;
    LogHook = &CaptureLog;
  }
  ~LogCapture() {
    LogHook = old_;
    g_log = nullptr;
  }
  // Matches any part of a line, so a test can leave off a tail that varies, such as an error
  // number.
  bool Has(std::string_view text) const {
    for (const auto& l : lines) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> lines;

 private:
  LogHookProc old_;
};

std::string Bytes(const std::vector<std::byte>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.size());
}

// A hand-made header of the given number; subfields as (id, data).
struct Hdr {
  uint32_t number;
  uint32_t attribute = JamAttr::kTypeEcho;
  std::vector<std::pair<uint16_t, std::string>> subs;
  // Position of the message text in ".jdt"; a value beyond the end of that file makes the header
  // unusable.
  uint32_t offset = 0;
};

// Builds .jhr from the base header and headers, placing `garbage` between
// the headers named in garbage_after (index into hdrs); returns each
// header's position.
std::vector<uint32_t> WriteJhr(const plat::TestTempDir& dir, const JamBaseHeader& base,
                               const std::vector<Hdr>& hdrs, const std::string& garbage = "",
                               int garbage_after = -1) {
  // The base header comes first, so the first message header starts right behind it and the size
  // of out is at each point the file position of what is appended next.
  auto raw = EncodeJamBaseHeader(base);
  std::vector<std::byte> out(raw.begin(), raw.end());
  std::vector<uint32_t> at;
  for (size_t i = 0; i < hdrs.size(); ++i) {
    JamMsgHeader h;
    h.MessageNumber = hdrs[i].number;
    h.Attribute = hdrs[i].attribute;
    h.Offset = hdrs[i].offset;
    // Subfields are encoded first, into a buffer of their own, because the header in front of them
    // has to state their total length.
    std::vector<std::byte> subs;
    for (const auto& [id, data] : hdrs[i].subs) EncodeJamSubfield({id, 0, data}, &subs);
    h.SubfieldLen = static_cast<uint32_t>(subs.size());
    at.push_back(static_cast<uint32_t>(out.size()));
    EncodeJamMsgHeader(h, &out);
    out.insert(out.end(), subs.begin(), subs.end());
    // The default of -1 equals no index, so no garbage is placed.
    if (static_cast<int>(i) == garbage_after) {
      for (char c : garbage) out.push_back(static_cast<std::byte>(c));
    }
  }
  dir.Write("b.jhr", Bytes(out));
  return at;
}

// The division drops an incomplete record at the end, so a test that cares about the exact file
// size has to compare the bytes themselves.
std::vector<JamIndexRecord> ReadJdx(const plat::TestTempDir& dir) {
  std::string s = dir.Read("b.jdx");
  std::vector<JamIndexRecord> out(s.size() / kJamIndexSize);
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_TRUE(DecodeJamIndex(std::span(reinterpret_cast<const std::byte*>(s.data()) + i * 8, 8),
                               &out[i]));
  }
  return out;
}

JamBaseHeader ReadBaseHeader(const plat::TestTempDir& dir) {
  std::string s = dir.Read("b.jhr");
  JamBaseHeader h;
  EXPECT_TRUE(DecodeJamBaseHeader(
      std::span(reinterpret_cast<const std::byte*>(s.data()), kJamBaseHeaderSize), &h));
  return h;
}

// Runs the calls in the order the set demands: open, lock, rebuild. The counts are copied even
// after a failure. The set closes and unlocks when it leaves scope, so callers can read the files
// straight afterwards.
bool Rebuild(const plat::TestTempDir& dir, JamRebuildCounts* counts = nullptr) {
  JamFileSet set;
  set.SetPath(dir / "b");
  bool ok = set.Open() && set.Lock(true) && set.RebuildIndex();
  if (counts) *counts = set.counts();
  return ok;
}

// --- Round trip through JamBase ---

struct StoredMsg {
  MsgHeader header;
  std::string text;
};

// Reads through JamBase, the ordinary way into a base, so a rebuilt index is also proved usable.
// The text is copied because msg is filled anew by the next read.
std::vector<StoredMsg> ReadAll(const std::string& path) {
  JamBase base;
  base.SetPath(path);
  EXPECT_EQ(base.Open(), 0);
  std::vector<StoredMsg> out;
  MEMMSG msg;
  for (base.SeekMsg(1); base.MsgFound(); base.NextMsg()) {
    EXPECT_EQ(base.ReadMsg(&msg), 0);
    out.push_back({msg.header(), std::string(msg.text())});
  }
  return out;
}

// Recipients alternate between "Joe SYSOP" and "All", the first in mixed case so that the CRC
// depends on lower-casing. Text lengths grow with i (7 to 84 letters for 12 messages), so a wrong
// header position shows up as a wrong text. An ASSERT here leaves only this function, not the
// calling test.
void StoreSample(const std::string& path, int count) {
  JamBase base;
  base.SetPath(path);
  ASSERT_EQ(base.Create(0, 0), 0);
  MEMMSG msg;
  for (int i = 1; i <= count; ++i) {
    msg.Clear(kKindEchomail);
    MsgHeader& h = msg.header();
    h.OrigAddr = {2, 240, static_cast<uint16_t>(i), 0};
    h.FromName = "Sender " + std::to_string(i);
    h.ToName = i % 2 ? "Joe SYSOP" : "All";
    h.Subject = "Subject " + std::to_string(i);
    h.DateWritten = {2024, 3, 5, 13, 7, 9};
    msg.SetText("\x01MSGID: 2:240/" + std::to_string(i) + " 0000abcd\rLine " +
                std::string(static_cast<size_t>(i) * 7, 'x') + "\r");
    ASSERT_EQ(base.WriteMsg(&msg), 0);
  }
  ASSERT_EQ(base.Close(), 0);
}

// Each kind of damage starts from a fresh base. For "half", 12 records of 8 bytes make 96 bytes,
// of which 51 stay: six whole records and three bytes of the seventh.
TEST(JamIndexRebuild, LostOrDamagedIndexComesBackByteForByte) {
  for (const char* damage : {"erase", "empty", "garbage", "half"}) {
    SCOPED_TRACE(damage);
    plat::TestTempDir dir;
    const std::string path = dir / "b";
    StoreSample(path, 12);
    const std::string jdx = dir.Read("b.jdx");
    const std::string jhr = dir.Read("b.jhr");
    const auto before = ReadAll(path);
    ASSERT_EQ(before.size(), 12u);
    std::string d = damage;
    if (d == "erase") std::filesystem::remove(dir / "b.jdx");
    if (d == "empty") dir.Write("b.jdx", "");
    if (d == "garbage") dir.Write("b.jdx", std::string(jdx.size(), '\x5a'));
    if (d == "half") dir.Write("b.jdx", jdx.substr(0, jdx.size() / 2 + 3));
    LogCapture log;
    ASSERT_TRUE(ReindexJamBase(path));
    EXPECT_EQ(dir.Read("b.jdx"), jdx);
    // ActiveMsgs agreed already, so the header file is left alone.
    EXPECT_EQ(dir.Read("b.jhr"), jhr);
    EXPECT_FALSE(std::filesystem::exists(dir / "b.jdx.tmp"));
    const auto after = ReadAll(path);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].text, before[i].text);
      EXPECT_EQ(after[i].header.ToName, before[i].header.ToName);
      EXPECT_EQ(after[i].header.Subject, before[i].header.Subject);
    }
    ASSERT_FALSE(log.lines.empty());
    // The path is padded to 55 characters: one of 20 gets 35 blanks. Taking the minimum first
    // keeps the unsigned subtraction from wrapping for a longer path, which gets none.
    EXPECT_EQ(log.lines[0],
              "0|index " + path + std::string(55 - std::min<size_t>(55, path.size()), ' '));
    // Success adds no further line to the log.
    EXPECT_EQ(log.lines.size(), 1u);
  }
}

// Numbers 1, 4, 5 and 6 need six records, since a record's place is its number less the base
// number. Places 1 and 2 belong to the absent numbers 2 and 3 and stay all 0xFF.
TEST(JamIndexRebuild, GapsDeletedAndRecipients) {
  plat::TestTempDir dir;
  JamBaseHeader base;
  base.ActiveMsgs = 9;  // wrong on purpose
  dir.Write("b.jdt", std::string(100, 't'));
  std::vector<Hdr> hdrs = {
      {1, JamAttr::kTypeEcho, {{JamSub::kSenderName, "Al"}, {JamSub::kReceiverName, "Joe SysOp"}}},
      {4, JamAttr::kTypeEcho, {{JamSub::kSubject, "no recipient"}}},
      {5, JamAttr::kTypeEcho | JamAttr::kDeleted, {{JamSub::kReceiverName, "Bob"}}},
      {6, JamAttr::kTypeEcho, {}},
  };
  auto at = WriteJhr(dir, base, hdrs);
  JamRebuildCounts c;
  ASSERT_TRUE(Rebuild(dir, &c));
  auto idx = ReadJdx(dir);
  ASSERT_EQ(idx.size(), 6u);
  EXPECT_EQ(idx[0], (JamIndexRecord{JamLowerCrc("joe sysop"), at[0]}));
  EXPECT_EQ(idx[1], (JamIndexRecord{}));  // all 0xFF
  EXPECT_EQ(idx[2], (JamIndexRecord{}));
  // A header without a recipient still gets its position; only the CRC is replaced by kJamNoCrc.
  // The deleted header below loses its CRC too, although it names Bob.
  EXPECT_EQ(idx[3], (JamIndexRecord{kJamNoCrc, at[1]}));
  EXPECT_EQ(idx[4], (JamIndexRecord{kJamNoCrc, at[2]}));  // deleted keeps its offset
  EXPECT_EQ(idx[5], (JamIndexRecord{kJamNoCrc, at[3]}));
  // Four headers less the deleted one. The base header claimed 9, so it is rewritten, which raises
  // ModCounter by one.
  EXPECT_EQ(c.active, 3u);
  JamBaseHeader h = ReadBaseHeader(dir);
  EXPECT_EQ(h.ActiveMsgs, 3u);
  EXPECT_EQ(h.ModCounter, base.ModCounter + 1);
}

// Every case must still index the good headers that follow the damage. The garbage holds two near
// misses of the header signature: "JA" broken off by another byte, and "JAMM" directly before a
// real header, where the scan must not run past the true start.
TEST(JamIndexRebuild, DamageIsSkippedNotTheRest) {
  struct Case {
    const char* name;
    std::vector<Hdr> hdrs;
    std::string garbage;
    int garbage_after;
    std::vector<uint32_t> indexed;  // numbers expected with a record
    uint32_t damaged;
  };
  const std::vector<std::pair<uint16_t, std::string>> to = {{JamSub::kReceiverName, "X"}};
  std::vector<Case> cases = {
      {"garbage between headers",
       {{1, JamAttr::kTypeEcho, to}, {2, JamAttr::kTypeEcho, to}},
       "JA\x01garbage JAMM",
       0,
       {1, 2},
       0},
      {"text beyond the text file",
       {{1, JamAttr::kTypeEcho, to},
        {2, JamAttr::kTypeEcho, to, 5000},
        {3, JamAttr::kTypeEcho, to}},
       "",
       -1,
       {1, 3},
       1},
      {"number far beyond the base",
       {{1, JamAttr::kTypeEcho, to},
        {0x7FFFFFF0, JamAttr::kTypeEcho, to},
        {2, JamAttr::kTypeEcho, to}},
       "",
       -1,
       {1, 2},
       1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    plat::TestTempDir dir;
    // With 100 bytes of text, the offset 5000 of the second case lies beyond the end. The number
    // 0x7FFFFFF0 of the third case is far above the limit of 1 << 22, or 4194304, records.
    dir.Write("b.jdt", std::string(100, 't'));
    auto at = WriteJhr(dir, JamBaseHeader{}, k.hdrs, k.garbage, k.garbage_after);
    JamRebuildCounts c;
    ASSERT_TRUE(Rebuild(dir, &c));
    EXPECT_EQ(c.damaged, k.damaged);
    // Only checked where garbage was placed; a case with a damaged header makes no statement about
    // skipped bytes.
    if (!k.garbage.empty()) {
      EXPECT_EQ(c.skipped_bytes, k.garbage.size());
    }
    auto idx = ReadJdx(dir);
    // The expected numbers are ascending and the base number is 1, so the last one is also the
    // record count: {1, 3} needs three records, with a gap at 2.
    ASSERT_EQ(idx.size(), k.indexed.back());
    for (uint32_t n : k.indexed) {
      // Looks the header up by number, because number and list position can differ: number 2 is
      // the third header in the last case. Each number in indexed has to occur in hdrs, or the
      // search would not end.
      size_t h = 0;
      while (k.hdrs[h].number != n) ++h;
      EXPECT_EQ(idx[n - 1], (JamIndexRecord{JamLowerCrc("x"), at[h]})) << n;
    }
  }
}

// With a base number of 10, header 9 has no place in the index, 10 takes the first record and 11
// is damaged, which leaves an index of one record.
TEST(JamIndexRebuild, CutLastHeaderAndBelowBase) {
  plat::TestTempDir dir;
  dir.Write("b.jdt", "");
  JamBaseHeader base;
  base.BaseMsgNum = 10;
  auto at = WriteJhr(dir, base,
                     {{9, JamAttr::kTypeEcho, {}},
                      {10, JamAttr::kTypeEcho, {}},
                      {11, JamAttr::kTypeEcho, {{JamSub::kReceiverName, "Cut off"}}}});
  // The last header loses the end of its subfields, as a killed writer leaves it.
  std::string jhr = dir.Read("b.jhr");
  // Three bytes of "Cut off" go, so the subfield length in the header reaches past the end of the
  // file.
  dir.Write("b.jhr", jhr.substr(0, jhr.size() - 3));
  JamRebuildCounts c;
  ASSERT_TRUE(Rebuild(dir, &c));
  EXPECT_EQ(c.below_base, 1u);
  EXPECT_EQ(c.damaged, 1u);
  auto idx = ReadJdx(dir);
  ASSERT_EQ(idx.size(), 1u);
  EXPECT_EQ(idx[0].HdrOffset, at[1]);
}

TEST(JamIndexRebuild, RepeatedNumbers) {
  // A JAM header that grew is appended anew and the old one deleted: the
  // later one wins. A deleted header never hides a live one.
  plat::TestTempDir dir;
  dir.Write("b.jdt", "");
  const std::vector<std::pair<uint16_t, std::string>> to = {{JamSub::kReceiverName, "X"}};
  auto at = WriteJhr(dir, JamBaseHeader{},
                     {{1, JamAttr::kTypeEcho | JamAttr::kDeleted, to},
                      {2, JamAttr::kTypeEcho, to},
                      {1, JamAttr::kTypeEcho, to},
                      {2, JamAttr::kTypeEcho | JamAttr::kDeleted, to}});
  JamRebuildCounts c;
  ASSERT_TRUE(Rebuild(dir, &c));
  // Both repeats count, including the deleted one that did not replace the live record.
  EXPECT_EQ(c.duplicates, 2u);
  auto idx = ReadJdx(dir);
  ASSERT_EQ(idx.size(), 2u);
  EXPECT_EQ(idx[0].HdrOffset, at[2]);
  EXPECT_EQ(idx[1].HdrOffset, at[1]);
  EXPECT_EQ(ReadBaseHeader(dir).ActiveMsgs, 2u);
}

// ActiveMsgs is wrong as well, so the base header has to be written; the file then shows that the
// base number 0 was taken as 1 and stored that way.
TEST(JamIndexRebuild, BaseMsgNumZeroIsOne) {
  plat::TestTempDir dir;
  dir.Write("b.jdt", "");
  JamBaseHeader base;
  base.BaseMsgNum = 0;
  base.ActiveMsgs = 5;
  WriteJhr(dir, base, {{1, JamAttr::kTypeEcho, {}}, {2, JamAttr::kTypeEcho, {}}});
  ASSERT_TRUE(Rebuild(dir));
  EXPECT_EQ(ReadJdx(dir).size(), 2u);
  JamBaseHeader h = ReadBaseHeader(dir);
  EXPECT_EQ(h.BaseMsgNum, 1u);
  EXPECT_EQ(h.ActiveMsgs, 2u);
}

// Walks one set through its states. Being open is tested before being locked, so the same call
// first gives kNotOpen and, after Open, kNeedsLock.
TEST(JamIndexRebuild, SetStatuses) {
  plat::TestTempDir dir;
  StoreSample(dir / "b", 2);
  JamFileSet set;
  set.SetPath(dir / "b");
  EXPECT_FALSE(set.RebuildIndex());
  EXPECT_EQ(set.status(), JamSetStatus::kNotOpen);
  ASSERT_TRUE(set.Open());
  EXPECT_TRUE(set.Open());
  EXPECT_EQ(set.status(), JamSetStatus::kAlreadyOpen);
  EXPECT_FALSE(set.RebuildIndex());
  EXPECT_EQ(set.status(), JamSetStatus::kNeedsLock);
  EXPECT_FALSE(set.TransferHeader(true));
  EXPECT_EQ(set.status(), JamSetStatus::kNeedsLock);
  ASSERT_TRUE(set.Lock(true));
  // While the set holds the lock, a JAM writer cannot take it.
  SetFileToolsDelay([](int) {});
  JamBase other;
  other.SetPath(dir / "b");
  ASSERT_EQ(other.Open(), 0);
  EXPECT_FALSE(other.LockAndReadBaseHeader());
  SetFileToolsDelay(nullptr);
  EXPECT_TRUE(set.Close());
  EXPECT_TRUE(set.Close());
  EXPECT_EQ(set.status(), JamSetStatus::kNotOpen);
  // Closing the set released the lock, so the writer that was refused above now gets it.
  EXPECT_TRUE(other.LockAndReadBaseHeader());
}

// The first two failures happen on a good base, once at the lock and once while the new index is
// written. The old index is compared only after both, so neither may have changed it.
TEST(JamIndexRebuild, FailuresAreLoggedAndKeepTheOldIndex) {
  plat::TestTempDir dir;
  const std::string path = dir / "b";
  StoreSample(path, 3);
  const std::string jdx = dir.Read("b.jdx");
  SetFileToolsDelay([](int) {});
  {
    LogCapture log;
    plat::FaultPlan plan;
    plan.lock_held = true;
    plat::ScopedFaultPlan fault(plan);
    EXPECT_FALSE(ReindexJamBase(path));
    EXPECT_TRUE(log.Has("-1|Share Problem: " + path));
  }
  {
    LogCapture log;
    plat::FaultPlan plan;
    // Limits the fault to the temporary index, so that opening, locking and reading the headers
    // still succeed and the very first write fails.
    plan.path_contains = ".jdx.tmp";
    plan.fail_write_at = 1;
    plat::ScopedFaultPlan fault(plan);
    EXPECT_FALSE(ReindexJamBase(path));
    // Status 10 is kWriteFailed. The search text stops there because an error number may follow.
    EXPECT_TRUE(log.Has("-1|Index-Error: " + path + " (Status 10"));
  }
  SetFileToolsDelay(nullptr);
  EXPECT_EQ(dir.Read("b.jdx"), jdx);
  EXPECT_FALSE(std::filesystem::exists(dir / "b.jdx.tmp"));
  {
    LogCapture log;
    EXPECT_FALSE(ReindexJamBase(dir / "missing"));
    EXPECT_TRUE(log.Has("-1|File Open-Error: " + dir / "missing"));
  }
  {
    // Not a JAM header file: never written to.
    dir.Write("n.jhr", std::string(2048, 'Q'));
    // The text file exists, so the refusal can only come from the contents of the header file.
    dir.Write("n.jdt", "");
    LogCapture log;
    EXPECT_FALSE(ReindexJamBase(dir / "n"));
    EXPECT_TRUE(log.Has("File Open-Error: "));
    EXPECT_FALSE(std::filesystem::exists(dir / "n.jdx"));
  }
}

// '@', '[', '`' and '{' are the direct neighbours of the two letter ranges and catch a bound that
// is off by one. The bytes 0x8E and 0x99 are capital umlauts in code page 437 and must stay.
TEST(JamIndexRebuild, LowerCaseBufferTouchesOnlyAsciiLetters) {
  std::string s = "AZaz@[`{\x8e\x99 Joe";
  LowerCaseBuffer(s);
  EXPECT_EQ(s, "azaz@[`{\x8e\x99 joe");
}

}  // namespace
