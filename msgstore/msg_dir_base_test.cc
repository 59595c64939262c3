/*
 * Runs MsgDirBase on real folders under /tmp and compares the files with bytes laid out by hand.
 * GoldenMsg places fields by offset without the module's own codec, so an error shared by its
 * encoder and decoder would still show. Each test makes its own TempDir, fills it, then calls
 * SetPath and Open before it seeks, reads or writes. Files added after Open play the part of other
 * programs working in the same folder.
 */
#include "msgstore/msg_dir_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "msgstore/mem_msg.h"
#include "platform/fault_plan.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char tmpl[] = "/tmp/zlmsg.XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A missing file gives an empty vector, so a comparison with expected bytes fails instead of
// throwing.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// With an empty vector this leaves a file of length 0, which the tests use for a message still
// being created.
void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// A stored message built from the layout: names, date, nets and nodes,
// attribute, text.
Bytes GoldenMsg(uint16_t attr, const std::string& text, bool nul = true) {
  // The header starts as 190 zero bytes, so unused fields are 0 and shorter names are padded with
  // zeros. With nul false the file ends right after the text.
  Bytes b(190, 0);
  auto put = [&](size_t at, const std::string& s) { std::copy(s.begin(), s.end(), b.begin() + static_cast<long>(at)); };
  put(0, "Joe Sysop");
  put(36, "Bob");
  put(72, "Subject");
  // The 19 characters fill offsets 144 to 162 and the zero at 163 ends them. There are two spaces
  // between date and time.
  put(144, "05 Mar 99  07:08:09");
  // Words are stored low byte first: 0x0203 becomes 03 02.
  auto w = [&](size_t at, uint16_t v) { b[at] = static_cast<uint8_t>(v); b[at + 1] = static_cast<uint8_t>(v >> 8); };
  w(166, 1);    // destNode
  w(168, 5);    // origNode
  w(172, 240);  // origNet
  w(174, 241);  // destNet
  w(186, attr);
  b.insert(b.end(), text.begin(), text.end());
  if (nul) b.push_back(0);
  return b;
}

TEST(MsgDirBase, ReadsAStoredMessageByTheLayout) {
  TempDir dir;
  // The upper-case name checks that the scan ignores case. The literal is split because F would
  // otherwise be taken into the hex escape.
  WriteFile(dir.File("1.MSG"), GoldenMsg(0x0202 | 0x0001, "\x01" "FMPT 7\rHello\r"));
  MsgDirBase base;
  base.SetPath(dir.path());
  base.SetDefaultZone(2);
  ASSERT_EQ(base.Open(), 0);
  base.SeekMsg(1);
  ASSERT_TRUE(base.MsgFound());
  MEMMSG msg;
  ASSERT_EQ(base.ReadMsg(&msg), 0);
  const MsgHeader& h = msg.header();
  EXPECT_EQ(h.FromName, "Joe Sysop");
  EXPECT_EQ(h.ToName, "Bob");
  EXPECT_EQ(h.Subject, "Subject");
  EXPECT_EQ(h.DateWritten, (DateTimeRec{1999, 3, 5, 7, 8, 9}));
  // The file has no zone, so 2 comes from the default zone, and point 7 comes from the FMPT line.
  EXPECT_EQ(h.OrigAddr, (FtnAddress{2, 240, 5, 7}));
  EXPECT_EQ(h.DestAddr, (FtnAddress{2, 241, 1, 0}));
  // 0x0203 is hold, crash and private; the first two are read as Direct, without Hold or Crash
  // beside it.
  EXPECT_EQ(h.Attributes, MsgFlags::Direct | MsgFlags::Private);
  EXPECT_EQ(msg.text(), "\x01" "FMPT 7\rHello\r");
}

TEST(MsgDirBase, StoresAfterTheHighestNumberWithTheLayout) {
  TempDir dir;
  WriteFile(dir.File("1.msg"), GoldenMsg(0, "a"));
  // The gap at 2 must not be filled: the new message goes after the highest number and becomes 4.
  WriteFile(dir.File("3.MSG"), GoldenMsg(0, "b"));
  MsgDirBase base;
  base.SetPath(dir.path());
  ASSERT_EQ(base.Open(), 0);
  EXPECT_EQ(base.GetMsgCount(), 2u);
  MEMMSG msg;
  MsgHeader& h = msg.header();
  h.FromName = "Joe Sysop";
  h.ToName = "Bob";
  h.Subject = "Subject";
  h.DateWritten = {1999, 3, 5, 7, 8, 9};
  h.OrigAddr = {2, 240, 5, 7};
  h.DestAddr = {2, 241, 1, 0};
  // The kind matters, since WriteMsg adds the FMPT line for netmail only.
  h.Kind = kKindNetmail;
  h.Attributes = MsgFlags::Direct | MsgFlags::Private;
  msg.SetText("Hello\r");
  ASSERT_EQ(base.WriteMsg(&msg), 0);
  EXPECT_EQ(base.GetCurrentMsgNum(), 4u);
  Bytes got = ReadFile(dir.File("4.msg"));
  // Direct is written as 0x0202 and Private as 0x0001, which makes 0x0203. The point appears in
  // the text and not in the header.
  Bytes want = GoldenMsg(0x0203, "\x01" "FMPT 7\rHello\r");
  EXPECT_EQ(got, want);
  EXPECT_EQ(U16(got, 178), 0);  // origZone
  EXPECT_EQ(U16(got, 182), 0);  // origPoint
}

TEST(MsgDirBase, TextWithoutNulKeepsAllItsBytes) {
  TempDir dir;
  // The file is 195 bytes long and has no NUL to find, so the length read must serve as the text
  // length.
  WriteFile(dir.File("2.msg"), GoldenMsg(0, "Hello", false));
  MsgDirBase base;
  base.SetPath(dir.path());
  ASSERT_EQ(base.Open(), 0);
  base.SeekMsg(1);
  EXPECT_EQ(base.GetCurrentMsgNum(), 2u);
  MEMMSG msg;
  ASSERT_EQ(base.ReadMsg(&msg), 0);
  EXPECT_EQ(msg.text(), "Hello");
}

// An empty message file may be one another program has just created: it
// is skipped on reading, and removed only once it is an hour old.
TEST(MsgDirBase, EmptyFileIsKeptWhileNewAndEmptyDirectoryHasNoMessages) {
  TempDir dir;
  MsgDirBase base;
  base.SetPath(dir.path());
  ASSERT_EQ(base.Open(), 0);
  EXPECT_EQ(base.GetHighMsgNum(), 0u);
  // With no message the low number is the largest int32_t, so it lies above the high number of 0.
  EXPECT_EQ(base.GetLowMsgNum(), 2147483647u);
  EXPECT_EQ(base.SeekLast(), 0u);
  WriteFile(dir.File("5.msg"), {});
  // The file was written after the first scan, so a second Open is needed to see it.
  ASSERT_EQ(base.Open(), 0);
  base.SeekMsg(1);
  MEMMSG msg;
  base.ReadMsg(&msg);
  // The status is checked instead of the return value: an empty file is a read error both while it
  // is new and when it is removed.
  EXPECT_EQ(base.status(), MsgStatus::kReadError);
  EXPECT_TRUE(fs::exists(dir.File("5.msg")));
  // Two hours are well past the limit of 3600 seconds, so the next read removes the file.
  fs::last_write_time(dir.File("5.msg"), fs::file_time_type::clock::now() - std::chrono::hours(2));
  base.SeekMsg(1);
  base.ReadMsg(&msg);
  EXPECT_EQ(base.status(), MsgStatus::kReadError);
  EXPECT_FALSE(fs::exists(dir.File("5.msg")));
  MsgDirBase missing;
  missing.SetPath(dir.File("nope"));
  EXPECT_EQ(missing.Open(), MsgStatus::kNoDirectory);
}

TEST(MsgDirBase, NumbersAboveTheBitmapComeFromTheSortedScan) {
  TempDir dir;
  // 10000 is the first number beyond the bitmap and 70000 does not fit in 16 bits. They are
  // created out of order, so the walk below shows that the list is sorted.
  for (int n : {3, 12345, 70000, 10000}) WriteFile(dir.File(std::to_string(n) + ".msg"), GoldenMsg(0, "x"));
  MsgDirBase base;
  base.SetPath(dir.path());
  ASSERT_EQ(base.Open(), 0);
  EXPECT_EQ(base.GetHighMsgNum(), 70000u);
  EXPECT_EQ(base.GetMsgCount(), 4u);
  // 70000 cut to 16 bits would be 4464, and that number must not appear.
  EXPECT_FALSE(base.MsgExists(4464));
  std::vector<uint32_t> seen;
  for (base.SeekMsg(1); base.MsgFound(); base.NextMsg()) seen.push_back(base.GetCurrentMsgNum());
  EXPECT_EQ(seen, (std::vector<uint32_t>{3, 10000, 12345, 70000}));
  // Steps back within the high numbers, from 70000 to 12345.
  base.SeekMsg(70000);
  base.PrevMsg();
  EXPECT_EQ(base.GetCurrentMsgNum(), 12345u);
  MEMMSG msg;
  msg.SetText("new\r");
  ASSERT_EQ(base.WriteMsg(&msg), 0);
  EXPECT_TRUE(fs::exists(dir.File("70001.msg")));
  EXPECT_TRUE(base.DeleteMsg(3));
  EXPECT_FALSE(base.MsgExists(3));
  // Four files, one stored and one deleted, leave four, without another Open in between.
  EXPECT_EQ(base.GetMsgCount(), 4u);
}

TEST(MsgDirBase, LastReadWords) {
  TempDir dir;
  MsgDirBase base;
  base.SetPath(dir.path());
  ASSERT_EQ(base.Open(), 0);
  base.SetLastRead(3, 120);
  // Key 3 is at offset 6, so six zero bytes for keys 0 to 2 precede the word 120.
  EXPECT_EQ(ReadFile(dir.File("lastread")), (Bytes{0, 0, 0, 0, 0, 0, 120, 0}));
  EXPECT_EQ(base.GetLastRead(3), 120u);
  // Key 9 would be at offset 18, beyond the 8 bytes of the file.
  EXPECT_EQ(base.GetLastRead(9), 0u);
  // 65535 % 65535 is 0, so this number reads back as nothing read.
  base.SetLastRead(1, 65535);
  EXPECT_EQ(base.GetLastRead(1), 0u);
}

}  // namespace

namespace {

// Both points are 0, so WriteMsg adds no control lines and the stored text is the one given here.
void FillNetmail(MEMMSG& msg, const std::string& text) {
  MsgHeader& h = msg.header();
  h.FromName = "Joe Sysop";
  h.ToName = "Bob";
  h.Subject = "Subject";
  h.DateWritten = {1999, 3, 5, 7, 8, 9};
  h.OrigAddr = {2, 240, 5, 0};
  h.DestAddr = {2, 241, 1, 0};
  h.Kind = kKindNetmail;
  msg.SetText(text);
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // directory_iterator promises no order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// A write that fails at any point (the file cannot be made, the disk is
// full, the text does not fit) leaves no "<n>.msg" and no temporary file.
TEST(MsgDirBase, FailedWriteLeavesNoMessageFile) {
  // Each plan makes one step of the store fail; the lambdas are called at once, just to set a
  // single field of a plan.
  struct Case {
    const char* name;
    zelmor::platform::FaultPlan plan;
  } cases[] = {
      {"disk full", [] { zelmor::platform::FaultPlan p; p.disk_full = true; return p; }()},
      {"first write", [] { zelmor::platform::FaultPlan p; p.fail_write_at = 1; return p; }()},
      {"open", [] { zelmor::platform::FaultPlan p; p.open_fail_count = 1; return p; }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.File("1.msg"), GoldenMsg(0, "a"));
    MsgDirBase base;
    base.SetPath(dir.path());
    ASSERT_EQ(base.Open(), 0);
    MEMMSG msg;
    FillNetmail(msg, std::string(3000, 'x'));
    {
      // The plan is armed only inside this block, so the directory listing and the second write
      // run without faults.
      zelmor::platform::ScopedFaultPlan armed(c.plan);
      EXPECT_EQ(base.WriteMsg(&msg), MsgStatus::kWriteError);
    }
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"1.msg"});
    // The same object and message must work after the failure, and the number 2 was not used up by
    // it.
    ASSERT_EQ(base.WriteMsg(&msg), 0);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"1.msg", "2.msg"}));
    // Header, text and NUL add up to 190 + 3000 + 1 = 3191 bytes.
    EXPECT_EQ(fs::file_size(dir.File("2.msg")), 190u + msg.text().size() + 1);
  }
}

// Numbers other programs took after the scan, in either spelling, are
// never overwritten: the message goes to the next free number.
TEST(MsgDirBase, NumbersTakenMeanwhileAreNotOverwritten) {
  TempDir dir;
  WriteFile(dir.File("1.msg"), GoldenMsg(0, "a"));
  MsgDirBase base;
  base.SetPath(dir.path());
  ASSERT_EQ(base.Open(), 0);
  // Open saw only 1, so the store tries 2 first, finds it taken and scans again. That scan reports
  // 3 as the highest, which makes the new message 4.
  WriteFile(dir.File("2.msg"), {});  // being written by a mailer
  WriteFile(dir.File("3.MSG"), GoldenMsg(0, "c"));
  MEMMSG msg;
  FillNetmail(msg, "Hello\r");
  ASSERT_EQ(base.WriteMsg(&msg), 0);
  EXPECT_EQ(base.GetCurrentMsgNum(), 4u);
  EXPECT_EQ(fs::file_size(dir.File("2.msg")), 0u);
  EXPECT_EQ(ReadFile(dir.File("3.MSG")), GoldenMsg(0, "c"));
  // The second store starts from the number noted by the first and takes 5.
  ASSERT_EQ(base.WriteMsg(&msg), 0);
  EXPECT_EQ(base.GetCurrentMsgNum(), 5u);
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{"1.msg", "2.msg", "3.MSG", "4.msg", "5.msg"}));
}
