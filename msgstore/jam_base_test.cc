/*
 * Exercises JamBase on bases in temporary directories, checking results through its own methods
 * and by decoding the raw bytes of the files. FillEcho supplies one fixed echomail message, so
 * sizes, offsets and checksums can be predicted. Damage comes from edited files, from a fault plan
 * that fails a chosen write, or from killing a forked writer; the next Open must then repair the
 * base, which ExpectConsistent verifies by walking the index and headers in step. The batch tests
 * change process-wide settings, so BatchedAppends has to outlive the JamBase objects that rely on
 * them.
 */
#include "msgstore/jam_base.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "msgstore/mem_msg.h"
#include "platform/fault_plan.h"
#include "platform/file.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Owns one directory and deletes it with its contents. The tests declare it first, so that bases
// declared after it are destroyed before their files disappear.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the generated name over the X characters, hence a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zljam.XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A missing or unreadable file gives an empty vector. U32 and U16 do no bounds check, so a size
// check belongs before decoding a file that may be short.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
// Reads four bytes, lowest first: 00 04 00 00 gives 1024. The top byte is widened to unsigned
// before the shift, because a value of 0x80 or more moved up by 24 bits does not fit a signed int.
uint32_t U32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Builds one subfield: a two-byte id, two zero bytes, a four-byte length, then the data without a
// terminator. The overhead is 8 bytes, so "All" takes 11.
void PutSub(Bytes& b, uint16_t id, const std::string& data) {
  Put16(b, id);
  Put16(b, 0);
  Put32(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
}
// Works on its own copy of the string, folded to lower case, because the base computes its
// checksums without regard to case. The length is narrowed to 16 bits, which limits it to strings
// below 65536 bytes.
uint32_t LowerCrc(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return JCRC32(s.data(), static_cast<uint16_t>(s.size()), 0xFFFFFFFF);
}

// Lines end in a bare carriage return and control lines start with byte 1. A hex escape swallows
// following hex digits, so a control name beginning with A to F would need the literal split after
// the escape. The repeated X-ONE line shows whether duplicates and their order survive.
const char kEchoText[] =
    "AREA:TEST.ECHO\r\x01MSGID: 2:240/2 12345678\r\x01PID: ZLM 2.50\r"
    "\x01X-ONE: a\r\x01X-ONE: b\rHello there\r---\r * Origin: Test (2:240/2)\r"
    "SEEN-BY: 240/1 2\r\x01PATH: 240/2\r";

// Overwrites the listed fields but does not call Clear, and it sets no reply numbers. Attributes
// are assigned, not merged, so flags a caller added earlier are dropped when the message is filled
// again.
void FillEcho(MEMMSG& msg) {
  MsgHeader& h = msg.header();
  h.OrigAddr = {2, 240, 2, 0};
  h.FromName = "Joe Sysop";
  h.ToName = "All";
  h.Subject = "Greetings";
  h.DateWritten = {2024, 3, 5, 13, 7, 9};
  h.DateProcessed = {2024, 3, 6, 1, 2, 3};
  h.Kind = kKindEchomail;
  h.Attributes = MsgFlags::Local | MsgFlags::Scanned;
  msg.SetText(kEchoText);
}

TEST(JamBase, CreateWritesTheBaseHeaderAndLowerCaseFiles) {
  TempDir dir;
  JamBase jam;
  jam.SetPath(dir.File("Area1"));
  ASSERT_EQ(jam.Create(0, 0), 0);
  for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) {
    EXPECT_TRUE(fs::exists(dir.File(std::string("Area1") + ext))) << ext;
  }
  Bytes h = ReadFile(dir.File("Area1.jhr"));
  ASSERT_EQ(h.size(), 1024u);
  // The length is given explicitly, since a plain literal would end at the zero byte and compare
  // only three characters.
  EXPECT_EQ(std::string(h.begin(), h.begin() + 4), std::string("JAM\0", 4));
  EXPECT_GT(U32(h, 4), 1600000000u);  // DateCreated: now
  EXPECT_EQ(U32(h, 8), 0u);           // ModCounter
  EXPECT_EQ(U32(h, 12), 0u);          // ActiveMsgs
  EXPECT_EQ(U32(h, 16), 0xFFFFFFFFu); // PasswordCRC
  EXPECT_EQ(U32(h, 20), 1u);          // BaseMsgNum
  // The remaining 1000 bytes, 24 to 1023, must be zero.
  EXPECT_TRUE(std::all_of(h.begin() + 24, h.end(), [](uint8_t c) { return c == 0; }));
  // Numbering starts at 1, so an empty base has the high number 1 + 0 - 1 = 0.
  EXPECT_EQ(jam.GetHighMsgNum(), 0u);
  EXPECT_EQ(jam.SeekLast(), 0u);
}

// Create makes new files only: a base another process made meanwhile is not
// truncated, and a create that fails leaves none of its own files behind.
TEST(JamBase, CreateNeverTruncatesAndLeavesNoBaseInPart) {
  TempDir dir;
  {
    JamBase first;
    first.SetPath(dir.File("taken"));
    ASSERT_EQ(first.Create(0, 0), 0);
    MEMMSG msg;
    FillEcho(msg);
    ASSERT_EQ(first.WriteMsg(&msg), 0);
    ASSERT_EQ(first.Close(), 0);
  }
  const Bytes jhr = ReadFile(dir.File("taken.jhr"));
  const Bytes jdt = ReadFile(dir.File("taken.jdt"));
  JamBase second;
  second.SetPath(dir.File("taken"));
  EXPECT_NE(second.Create(0, 0), 0);
  EXPECT_EQ(ReadFile(dir.File("taken.jhr")), jhr);
  EXPECT_EQ(ReadFile(dir.File("taken.jdt")), jdt);
  // Eight bytes are one index record: the first object's message is still the only one.
  EXPECT_EQ(fs::file_size(dir.File("taken.jdx")), 8u);

  // A stray file of another program: the create fails and takes back what
  // it made itself.
  std::ofstream(dir.File("stray.jlr")) << "x";
  JamBase third;
  third.SetPath(dir.File("stray"));
  EXPECT_NE(third.Create(0, 0), 0);
  // The foreign file must survive the failed create, while the other three must be absent
  // afterwards, whether they were never made or were made and removed again.
  EXPECT_TRUE(fs::exists(dir.File("stray.jlr")));
  for (const char* ext : {".jhr", ".jdt", ".jdx"}) {
    EXPECT_FALSE(fs::exists(dir.File(std::string("stray") + ext))) << ext;
  }
}

// Compares each file of a one-message base byte for byte or field by field with values worked out
// here, so a change in field order, offsets or subfield order shows up even if reading and writing
// still agree with each other.
TEST(JamBase, StoredMessageLaysOutAsTheFormatSays) {
  TempDir dir;
  JamBase jam;
  jam.SetPath(dir.File("echo"));
  ASSERT_EQ(jam.Create(0, 0), 0);
  MEMMSG msg;
  FillEcho(msg);
  ASSERT_EQ(jam.WriteMsg(&msg), 0);
  EXPECT_EQ(jam.GetHighMsgNum(), 1u);
  ASSERT_EQ(jam.Close(), 0);

  // Only the body up to the origin line goes to the text file. The AREA line is dropped, and the
  // control, SEEN-BY and PATH lines move to subfields of the header.
  Bytes jdt = ReadFile(dir.File("echo.jdt"));
  EXPECT_EQ(std::string(jdt.begin(), jdt.end()),
            "Hello there\r---\r * Origin: Test (2:240/2)\r");
  Bytes jdx = ReadFile(dir.File("echo.jdx"));
  ASSERT_EQ(jdx.size(), 8u);
  // An index record holds the checksum of the recipient's name and the offset of the header. The
  // first header directly follows the 1024-byte base header.
  EXPECT_EQ(U32(jdx, 0), LowerCrc("All"));
  EXPECT_EQ(U32(jdx, 4), 1024u);

  Bytes jhr = ReadFile(dir.File("echo.jhr"));
  EXPECT_EQ(U32(jhr, 8), 1u);   // ModCounter
  EXPECT_EQ(U32(jhr, 12), 1u);  // ActiveMsgs
  const size_t m = 1024;
  EXPECT_EQ(std::string(jhr.begin() + m, jhr.begin() + m + 4), std::string("JAM\0", 4));
  EXPECT_EQ(U16(jhr, m + 4), 1);  // Revision
  EXPECT_EQ(U32(jhr, m + 12), 0u);  // TimesRead
  // The checksum covers the value after "MSGID: ", not the whole line. The message has no REPLY
  // line, so the next field stays at all ones.
  EXPECT_EQ(U32(jhr, m + 16), LowerCrc("2:240/2 12345678"));  // MSGIDcrc
  EXPECT_EQ(U32(jhr, m + 20), 0xFFFFFFFFu);  // REPLYcrc
  // The written time is counted as it stands, without a zone shift: midnight of that day is
  // 1709596800, and 13:07:09 adds 47229 seconds.
  EXPECT_EQ(U32(jhr, m + 36), 1709644029u);  // 2024-03-05 13:07:09
  EXPECT_EQ(U32(jhr, m + 44), 1709686923u);  // 2024-03-06 01:02:03
  EXPECT_EQ(U32(jhr, m + 48), 1u);           // MessageNumber
  EXPECT_EQ(U32(jhr, m + 52), 0x1u | 0x10u | 0x01000000u);  // Local, sent, echo
  EXPECT_EQ(U32(jhr, m + 60), 0u);   // Offset
  EXPECT_EQ(U32(jhr, m + 64), jdt.size());  // TxtLen
  EXPECT_EQ(U32(jhr, m + 68), 0xFFFFFFFFu);
  // Order matters: address, names and subject come first, then the control lines in text order,
  // then the trailer. Ids 4, 7, 2001 and 2002 store the value without the line's name, while id
  // 2000 keeps the whole line, so its name can be restored. The unset destination address gets no
  // subfield.
  Bytes want;
  PutSub(want, 0, "2:240/2");
  PutSub(want, 2, "Joe Sysop");
  PutSub(want, 3, "All");
  PutSub(want, 6, "Greetings");
  PutSub(want, 4, "2:240/2 12345678");
  PutSub(want, 7, "ZLM 2.50");
  PutSub(want, 2000, "X-ONE: a");
  PutSub(want, 2000, "X-ONE: b");
  PutSub(want, 2001, "240/1 2");
  PutSub(want, 2002, "240/2");
  EXPECT_EQ(U32(jhr, m + 8), want.size());  // SubfieldLen
  // The fixed part of a header is 76 bytes and these subfields add up to 160, so the file is 1024
  // + 76 + 160 = 1260 bytes long.
  ASSERT_EQ(jhr.size(), m + 76 + want.size());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), jhr.begin() + m + 76));
}

TEST(JamBase, RoundTripKeepsHeaderKludgesAndTrailer) {
  TempDir dir;
  JamBase jam;
  jam.SetPath(dir.File("echo"));
  ASSERT_EQ(jam.Create(0, 0), 0);
  MEMMSG msg;
  FillEcho(msg);
  // No messages 7 and 9 exist; the reply numbers are stored as given, without a check against the
  // base.
  msg.header().ReplyTo = 7;
  msg.header().FirstReply = 9;
  msg.header().Attributes |= MsgFlags::Private | MsgFlags::Crash | MsgFlags::Direct |
                             MsgFlags::ReturnReceiptRequest;
  ASSERT_EQ(jam.WriteMsg(&msg), 0);
  MEMMSG back;
  jam.SeekMsg(1);
  ASSERT_TRUE(jam.MsgFound());
  ASSERT_EQ(jam.ReadMsg(&back), 0);
  const MsgHeader& h = back.header();
  EXPECT_EQ(h.FromName, "Joe Sysop");
  EXPECT_EQ(h.ToName, "All");
  EXPECT_EQ(h.Subject, "Greetings");
  EXPECT_EQ(h.OrigAddr, (FtnAddress{2, 240, 2, 0}));
  EXPECT_EQ(h.DateWritten, (DateTimeRec{2024, 3, 5, 13, 7, 9}));
  EXPECT_EQ(h.DateProcessed, (DateTimeRec{2024, 3, 6, 1, 2, 3}));
  EXPECT_EQ(h.Kind, kKindEchomail);
  EXPECT_EQ(h.ReplyTo, 7u);
  EXPECT_EQ(h.FirstReply, 9u);
  // Scanned is stored as sent and reads back as both.
  EXPECT_EQ(h.Attributes, msg.header().Attributes | MsgFlags::Sent);
  // The text is put together again from the subfields and the text file: control lines before the
  // body, SEEN-BY and PATH behind it. The AREA line does not come back, as the kind of the message
  // is kept in the header.
  EXPECT_EQ(back.text(),
            "\x01MSGID: 2:240/2 12345678\r\x01PID: ZLM 2.50\r\x01X-ONE: a\r\x01X-ONE: b\r"
            "Hello there\r---\r * Origin: Test (2:240/2)\r"
            "SEEN-BY: 240/1 2\r\x01PATH: 240/2\r");
  // Writing the same header back must not make the first reply a sibling.
  ASSERT_TRUE(jam.UpdateHeader(1, h));
  jam.SeekMsg(1);
  // Loads the header of the message just sought, so the two checks below see what UpdateHeader
  // stored.
  jam.LoadCurrentHeader();
  EXPECT_EQ(jam.msg_header().Reply1st, 9u);
  EXPECT_EQ(jam.msg_header().ReplyNext, 0u);
}

// Builds the files by hand, because storing caps the subfields at kMaxSubfieldBytes and could not
// produce such a header. Reading has to follow the length in the header instead of that cap.
TEST(JamBase, ReadsAForeignHeaderWithLargeSubfieldArea) {
  TempDir dir;
  {
    JamBase jam;
    jam.SetPath(dir.File("big"));
    ASSERT_EQ(jam.Create(0, 0), 0);
  }
  Bytes subs;
  PutSub(subs, 2, "Sender");
  PutSub(subs, 3, "Receiver");
  PutSub(subs, 6, "Subject");
  // One line is 28 characters plus 8 bytes of subfield head, so 300 of them take 10800 bytes. The
  // fill letter cycles from a to z.
  for (int i = 0; i < 300; ++i) PutSub(subs, 2000, "X-LONG: " + std::string(20, 'a' + i % 26));
  ASSERT_GT(subs.size(), 4000u);
  std::string text = "Body\r";
  Bytes hdr = {'J', 'A', 'M', 0};
  // The fields follow in file order with no padding; the size check after them catches a forgotten
  // or doubled one. The subfield length sits at offset 8, the message number at 48, the attributes
  // at 52, and the text offset and length at 60 and 64.
  Put16(hdr, 1); Put16(hdr, 0);
  Put32(hdr, static_cast<uint32_t>(subs.size()));
  Put32(hdr, 0); Put32(hdr, 0xFFFFFFFF); Put32(hdr, 0xFFFFFFFF);
  Put32(hdr, 0); Put32(hdr, 0); Put32(hdr, 0);
  Put32(hdr, 0); Put32(hdr, 0); Put32(hdr, 0);
  Put32(hdr, 1); Put32(hdr, 0x02000000); Put32(hdr, 0);
  Put32(hdr, 0); Put32(hdr, static_cast<uint32_t>(text.size()));
  Put32(hdr, 0xFFFFFFFF); Put32(hdr, 0);
  ASSERT_EQ(hdr.size(), 76u);
  Bytes jhr = ReadFile(dir.File("big.jhr"));
  // The new base has a count of zero, so setting the lowest of the four bytes is enough to make it
  // 1, matching the single index record added below.
  jhr[12] = 1;  // ActiveMsgs
  jhr.insert(jhr.end(), hdr.begin(), hdr.end());
  jhr.insert(jhr.end(), subs.begin(), subs.end());
  WriteFile(dir.File("big.jhr"), jhr);
  WriteFile(dir.File("big.jdt"), Bytes(text.begin(), text.end()));
  Bytes jdx;
  Put32(jdx, LowerCrc("Receiver"));
  Put32(jdx, 1024);
  WriteFile(dir.File("big.jdx"), jdx);

  JamBase jam;
  jam.SetPath(dir.File("big"));
  ASSERT_EQ(jam.Open(), 0);
  jam.SeekMsg(1);
  MEMMSG msg;
  ASSERT_EQ(jam.ReadMsg(&msg), 0);
  EXPECT_EQ(msg.header().ToName, "Receiver");
  EXPECT_EQ(msg.header().Kind, kKindNetmail);
  size_t count = 0;
  // The control byte is part of the search, so only whole control lines count, and each search
  // resumes one character behind the last hit.
  for (size_t at = msg.text().find("\x01X-LONG: "); at != std::string_view::npos;
       at = msg.text().find("\x01X-LONG: ", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 300u);
  EXPECT_NE(msg.text().find("\x01X-LONG: " + std::string(20, 'z') + "\r"), std::string_view::npos);
}

// Deleting hides a message but keeps its index record, so the later messages keep their numbers.
TEST(JamBase, DeleteSkipsTheMessageAndLowersTheCount) {
  TempDir dir;
  JamBase jam;
  jam.SetPath(dir.File("del"));
  ASSERT_EQ(jam.Create(0, 0), 0);
  MEMMSG msg;
  for (int i = 0; i < 3; ++i) {
    FillEcho(msg);
    ASSERT_EQ(jam.WriteMsg(&msg), 0);
  }
  EXPECT_EQ(jam.GetMsgCount(), 3u);
  EXPECT_TRUE(jam.DeleteMsg(2));
  // A second delete of the same message and one beyond the end both fail, and neither may lower
  // the count, which stays at 2.
  EXPECT_FALSE(jam.DeleteMsg(2));
  EXPECT_FALSE(jam.DeleteMsg(9));
  EXPECT_EQ(jam.GetMsgCount(), 2u);
  // The high number still counts the deleted message's slot.
  EXPECT_EQ(jam.GetHighMsgNum(), 3u);
  jam.SeekMsg(1);
  jam.NextMsg();
  EXPECT_EQ(jam.GetCurrentMsgNum(), 3u);
  jam.PrevMsg();
  EXPECT_EQ(jam.GetCurrentMsgNum(), 1u);
  // Seeking a deleted number lands on the next live message, here 3, instead of failing.
  jam.SeekMsg(2);
  EXPECT_EQ(jam.GetCurrentMsgNum(), 3u);
}

// A message to an empty name has the same index CRC as a deleted one; it
// must stay visible, while a message deleted in its header stays hidden.
TEST(JamBase, MessageToAnEmptyNameIsNotTakenForDeleted) {
  TempDir dir;
  JamBase jam;
  jam.SetPath(dir.File("noname"));
  ASSERT_EQ(jam.Create(0, 0), 0);
  MEMMSG msg;
  for (const char* to : {"", "All", ""}) {
    FillEcho(msg);
    msg.header().ToName = to;
    ASSERT_EQ(jam.WriteMsg(&msg), 0);
  }
  // The object is still open, but without batching a stored message has reached the files by the
  // time WriteMsg returns.
  Bytes jdx = ReadFile(dir.File("noname.jdx"));
  ASSERT_EQ(jdx.size(), 24u);
  // A checksum over no bytes leaves the all-ones starting value, which is also what marks a
  // deleted record in the index. The header's deleted bit has to decide between the two.
  EXPECT_EQ(U32(jdx, 0), 0xFFFFFFFFu);
  jam.SeekMsg(1);
  ASSERT_TRUE(jam.MsgFound());
  EXPECT_EQ(jam.GetCurrentMsgNum(), 1u);
  // Messages 1 and 3 now share the same checksum in the index; only the header of 3 carries the
  // deleted bit, so moving on from 2 finds nothing.
  EXPECT_TRUE(jam.DeleteMsg(3));
  jam.SeekMsg(2);
  jam.NextMsg();
  EXPECT_FALSE(jam.MsgFound());
  EXPECT_EQ(jam.GetMsgCount(), 2u);
}

TEST(JamBase, LastReadRecords) {
  TempDir dir;
  JamBase jam;
  jam.SetPath(dir.File("lr"));
  ASSERT_EQ(jam.Create(0, 0), 0);
  // A user without a record reads as 0.
  EXPECT_EQ(jam.GetLastRead(77), 0u);
  jam.SetLastRead(77, 5);
  // One record takes 16 bytes. Setting the same key again rewrites it in place, and a new key
  // appends, which gives 32 bytes for two users after three calls.
  EXPECT_EQ(fs::file_size(dir.File("lr.jlr")), 16u);
  jam.SetLastRead(77, 6);
  jam.SetLastRead(78, 1);
  EXPECT_EQ(fs::file_size(dir.File("lr.jlr")), 32u);
  EXPECT_EQ(jam.GetLastRead(77), 6u);
  Bytes jlr = ReadFile(dir.File("lr.jlr"));
  // The key fills the first two fields and the message number the last two, so an update has to
  // change both number fields; here both end at 6.
  EXPECT_EQ(U32(jlr, 0), 77u);
  EXPECT_EQ(U32(jlr, 4), 77u);
  EXPECT_EQ(U32(jlr, 8), 6u);
  EXPECT_EQ(U32(jlr, 12), 6u);
}

TEST(JamBase, DamagedBases) {
  TempDir dir;
  // The JamBase object ends with the lambda, so the test edits the files only after their writer
  // is gone.
  auto make = [&](const std::string& name, int msgs) {
    JamBase jam;
    jam.SetPath(dir.File(name));
    EXPECT_EQ(jam.Create(0, 0), 0);
    MEMMSG msg;
    for (int i = 0; i < msgs; ++i) {
      FillEcho(msg);
      EXPECT_EQ(jam.WriteMsg(&msg), 0);
    }
  };
  // Bad base signature: never opened for writing.
  make("sig", 1);
  Bytes jhr = ReadFile(dir.File("sig.jhr"));
  jhr[0] = 'X';
  WriteFile(dir.File("sig.jhr"), jhr);
  JamBase sig;
  sig.SetPath(dir.File("sig"));
  EXPECT_EQ(sig.Open(), MsgStatus::kOpenFailed);

  // Short base header.
  make("short", 0);
  // A base header takes 1024 bytes; with 100 the base counts as absent for Exists and cannot be
  // opened.
  WriteFile(dir.File("short.jhr"), Bytes(100, 0));
  JamBase shortb;
  shortb.SetPath(dir.File("short"));
  EXPECT_FALSE(shortb.Exists());
  EXPECT_EQ(shortb.Open(), MsgStatus::kOpenFailed);

  // Bad message header signature.
  make("msig", 1);
  jhr = ReadFile(dir.File("msig.jhr"));
  // Offset 1024 is the first byte of message 1's header. Open does not reject the base for it; the
  // error appears in the status once that message is read.
  jhr[1024] = 'X';
  WriteFile(dir.File("msig.jhr"), jhr);
  JamBase msig;
  msig.SetPath(dir.File("msig"));
  ASSERT_EQ(msig.Open(), 0);
  msig.SeekMsg(1);
  MEMMSG msg;
  msig.ReadMsg(&msg);
  EXPECT_EQ(msig.status(), MsgStatus::kNotType2);

  // A kill left a partial index record and a partial header: trimmed.
  make("kill", 2);
  const auto jhr_size = fs::file_size(dir.File("kill.jhr"));
  // The temporary streams close at the end of their statements, so the bytes are in the files
  // before Open looks. The index grows from 16 to 19 bytes and must be cut back to two whole
  // records.
  std::ofstream(dir.File("kill.jdx"), std::ios::binary | std::ios::app).write("\x01\x02\x03", 3);
  std::ofstream(dir.File("kill.jhr"), std::ios::binary | std::ios::app).write("JAM\0\x01", 5);
  JamBase kill;
  kill.SetPath(dir.File("kill"));
  ASSERT_EQ(kill.Open(), 0);
  EXPECT_EQ(fs::file_size(dir.File("kill.jdx")), 16u);
  EXPECT_EQ(fs::file_size(dir.File("kill.jhr")), jhr_size);
  EXPECT_EQ(kill.GetHighMsgNum(), 2u);
  FillEcho(msg);
  // The next message must take number 3, directly behind the trimmed end, and must be readable
  // there.
  EXPECT_EQ(kill.WriteMsg(&msg), 0);
  kill.SeekMsg(3);
  EXPECT_EQ(kill.ReadMsg(&msg), 0);
  EXPECT_EQ(msg.header().ToName, "All");

  // An index record past the end of the header file is dropped.
  make("past", 2);
  Bytes jdx = ReadFile(dir.File("past.jdx"));
  Put32(jdx, 1);
  // This offset lies far beyond the end of the small header file, so the third record names no
  // header and the high number must stay 2.
  Put32(jdx, 999999);
  WriteFile(dir.File("past.jdx"), jdx);
  JamBase past;
  past.SetPath(dir.File("past"));
  ASSERT_EQ(past.Open(), 0);
  EXPECT_EQ(past.GetHighMsgNum(), 2u);

  // Missing index file.
  make("miss", 1);
  fs::remove(dir.File("miss.jdx"));
  JamBase miss;
  miss.SetPath(dir.File("miss"));
  // The missing index is reported by the integrity check and makes Open fail; the base is not
  // given an empty index, which would hide message 1.
  EXPECT_EQ(miss.CheckIntegrity(), 2);
  EXPECT_EQ(miss.Open(), MsgStatus::kOpenFailed);
}

// Opening looks only at the end of a base; the damage a kill leaves there
// is found also behind more index records than one block read holds and
// behind deleted messages.
TEST(JamBase, KillDamageAtTheEndOfALargeBase) {
  TempDir dir;
  auto make = [&](const std::string& name, int msgs, int deleted_at_end) {
    JamBase jam;
    jam.SetPath(dir.File(name));
    EXPECT_EQ(jam.Create(0, 0), 0);
    MEMMSG msg;
    for (int i = 0; i < msgs; ++i) {
      FillEcho(msg);
      EXPECT_EQ(jam.WriteMsg(&msg), 0);
    }
    // Deletes from the top down: for 620 messages and four deletions these are 620, 619, 618 and
    // 617.
    for (int i = 0; i < deleted_at_end; ++i) {
      EXPECT_TRUE(jam.DeleteMsg(static_cast<uint32_t>(msgs - i)));
    }
  };
  auto append = [&](const std::string& file, const Bytes& b) {
    std::ofstream(dir.File(file), std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  };
  const Bytes partial_header = {'J', 'A', 'M', 0, 1, 0, 0, 0, 0x40};
  // Each case combines deleted messages at the end, stray index records and a partial header,
  // since the repair searches backwards and has to tell records that are deleted from records that
  // are invalid.
  struct Case {
    const char* name;
    int deleted_at_end;
    int past_records;  // index records pointing past the end of .jhr
    bool partial_header;
  } cases[] = {
      {"past", 0, 3, true},
      {"hdr", 0, 0, true},
      {"deleted", 4, 0, true},
      {"deletedpast", 4, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.name, 620, c.deleted_at_end);
    // Both sizes are taken after the deletions and before the damage, so they are the exact sizes
    // the repair must restore. Records of deleted messages belong to them and must not be trimmed.
    const auto jhr_size = fs::file_size(dir.File(std::string(c.name) + ".jhr"));
    const auto jdx_size = fs::file_size(dir.File(std::string(c.name) + ".jdx"));
    Bytes idx;
    for (int i = 0; i < c.past_records; ++i) {
      Put32(idx, 1);
      // The first offset is exactly the old end of the header file, the others lie 100 and 200
      // bytes further. Where a partial header is appended as well, the first record points at
      // those nine bytes and must still be dropped.
      Put32(idx, static_cast<uint32_t>(jhr_size + 100 * i));
    }
    append(std::string(c.name) + ".jdx", idx);
    if (c.partial_header) append(std::string(c.name) + ".jhr", partial_header);
    JamBase jam;
    jam.SetPath(dir.File(c.name));
    ASSERT_EQ(jam.Open(), 0);
    EXPECT_EQ(fs::file_size(dir.File(std::string(c.name) + ".jdx")), jdx_size);
    EXPECT_EQ(fs::file_size(dir.File(std::string(c.name) + ".jhr")), jhr_size);
    EXPECT_EQ(jam.GetHighMsgNum(), 620u);
    MEMMSG msg;
    FillEcho(msg);
    ASSERT_EQ(jam.WriteMsg(&msg), 0);
    // Deleted or not, the 620 old records keep their numbers, so the new message is 621.
    jam.SeekMsg(621);
    ASSERT_EQ(jam.ReadMsg(&msg), 0);
    EXPECT_EQ(msg.header().Subject, "Greetings");
  }
  // A sound base is left exactly as it is.
  make("sound", 620, 0);
  const Bytes jhr = ReadFile(dir.File("sound.jhr"));
  const Bytes jdx = ReadFile(dir.File("sound.jdx"));
  JamBase sound;
  sound.SetPath(dir.File("sound"));
  // The files are compared byte for byte, so Open may not even raise the modification counter when
  // there is nothing to repair.
  ASSERT_EQ(sound.Open(), 0);
  EXPECT_EQ(ReadFile(dir.File("sound.jhr")), jhr);
  EXPECT_EQ(ReadFile(dir.File("sound.jdx")), jdx);
}

TEST(JamBase, OpensFilesOfAnyCase) {
  TempDir dir;
  {
    JamBase jam;
    jam.SetPath(dir.File("mixed"));
    ASSERT_EQ(jam.Create(0, 0), 0);
  }
  // Both the base name and the extension change to upper case, while the path given to the object
  // stays lower case.
  for (const char* ext : {"jhr", "jdt", "jdx", "jlr"}) {
    std::string up = ext;
    for (char& c : up) c = static_cast<char>(std::toupper(c));
    fs::rename(dir.File(std::string("mixed.") + ext), dir.File("MIXED." + up));
  }
  JamBase jam;
  jam.SetPath(dir.File("mixed"));
  EXPECT_TRUE(jam.Exists());
  EXPECT_EQ(jam.Open(), 0);
}

TEST(JamBase, StoreWaitsOutNoForeignLockForever) {
  TempDir dir;
  JamBase jam;
  jam.SetPath(dir.File("lock"));
  ASSERT_EQ(jam.Create(0, 0), 0);
  zelmor::platform::File other;
  // Holds the same first byte of the header file that JamBase locks for a change, which makes the
  // store below run into a foreign lock.
  ASSERT_EQ(other.Open(dir.File("lock.jhr"), zelmor::platform::OpenMode::kReadWrite), 0);
  ASSERT_EQ(other.Lock(0, 1), 0);
  MEMMSG msg;
  FillEcho(msg);
  // The store gives up with a status instead of blocking, and leaves no index record. The same
  // message object can be stored once the lock is released, and the count of 1 shows that the
  // failed attempt was not counted.
  EXPECT_EQ(jam.WriteMsg(&msg), MsgStatus::kMissingOrLocked);
  EXPECT_EQ(fs::file_size(dir.File("lock.jdx")), 0u);
  ASSERT_EQ(other.Unlock(0, 1), 0);
  EXPECT_EQ(jam.WriteMsg(&msg), 0);
  EXPECT_EQ(jam.GetMsgCount(), 1u);
}

}  // namespace

namespace {

// A base written only by appends is consistent when every index record
// names the header at its position, .jhr ends at the last header, .jdt at
// the last text, and ActiveMsgs counts the index. Returns the message count.
int64_t ExpectConsistent(const std::string& base) {
  const Bytes jhr = ReadFile(base + ".jhr");
  const Bytes jdx = ReadFile(base + ".jdx");
  const auto jdt_size = static_cast<int64_t>(fs::file_size(base + ".jdt"));
  EXPECT_GE(jhr.size(), 1024u);
  // ASSERT macros cannot be used in a function that returns a value, so a file too short to decode
  // is reported and then left with -1.
  if (jhr.size() < 1024) return -1;
  EXPECT_EQ(jdx.size() % 8, 0u);
  const uint32_t base_num = U32(jhr, 20);
  const int64_t n = static_cast<int64_t>(jdx.size() / 8);
  size_t at = 1024;
  int64_t text_end = 0;
  for (int64_t r = 0; r < n; ++r) {
    SCOPED_TRACE("record " + std::to_string(r));
    EXPECT_EQ(U32(jdx, static_cast<size_t>(r) * 8 + 4), at);
    if (at + 76 > jhr.size()) {
      ADD_FAILURE() << "header past the end";
      return -1;
    }
    EXPECT_EQ(std::memcmp(&jhr[at], "JAM", 4), 0);
    EXPECT_EQ(U32(jhr, at + 48), base_num + static_cast<uint32_t>(r));  // MessageNumber
    // Added in 64 bits, so a large offset plus length does not wrap. Only the last message's value
    // survives the loop, since appended texts follow one another.
    text_end = int64_t{U32(jhr, at + 60)} + U32(jhr, at + 64);
    at += 76 + U32(jhr, at + 8);
  }
  EXPECT_EQ(at, jhr.size()) << "bytes behind the last indexed header";
  EXPECT_EQ(jdt_size, text_end) << "text behind the last indexed message";
  EXPECT_EQ(U32(jhr, 12), static_cast<uint32_t>(n)) << "ActiveMsgs";
  return n;
}

}  // namespace

// A write cut short at each step of an append (text, header, index record,
// base header) is repaired on the next open: the message is either wholly
// there or wholly gone, and the next one lands at its right number.
TEST(JamBase, RepairAfterAnAppendStoppedAtEachStep) {
  TempDir dir;
  struct Case {
    int failing_write;  // of the append: 1 text, 2 header, 3 index, 4 base header
    // The index record decides: after a failure at steps 1 to 3 the message is removed, while at
    // step 4 its record is already written, so it stays and only the count is raised.
    int64_t kept;       // messages after the repair (2 were stored before)
  } cases[] = {{1, 2}, {2, 2}, {3, 2}, {4, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing_write);
    const std::string base = dir.File("step" + std::to_string(c.failing_write));
    MEMMSG msg;
    {
      JamBase jam;
      jam.SetPath(base);
      ASSERT_EQ(jam.Create(0, 0), 0);
      for (int i = 0; i < 2; ++i) {
        FillEcho(msg);
        ASSERT_EQ(jam.WriteMsg(&msg), 0);
      }
      // The plan is armed after two good stores, so its count starts with the third append. It is
      // declared after jam and therefore ends first; the destructor of jam runs without injected
      // failures.
      zelmor::platform::FaultPlan plan;
      plan.path_contains = base;
      plan.fail_write_at = c.failing_write;
      zelmor::platform::ScopedFaultPlan armed(plan);
      FillEcho(msg);
      EXPECT_NE(jam.WriteMsg(&msg), 0);
    }
    JamBase jam;
    jam.SetPath(base);
    ASSERT_EQ(jam.Open(), 0);
    EXPECT_EQ(ExpectConsistent(base), c.kept);
    EXPECT_EQ(jam.GetMsgCount(), static_cast<uint32_t>(c.kept));
    FillEcho(msg);
    ASSERT_EQ(jam.WriteMsg(&msg), 0);
    EXPECT_EQ(ExpectConsistent(base), c.kept + 1);
    jam.SeekMsg(static_cast<uint32_t>(c.kept + 1));
    ASSERT_EQ(jam.ReadMsg(&msg), 0);
    EXPECT_EQ(msg.header().Subject, "Greetings");
  }
}

// An editor that gave an earlier message a new text at the end of .jdt:
// that text is referenced and stays.
TEST(JamBase, RepairKeepsATextAnEditorMovedToTheEnd) {
  TempDir dir;
  const std::string base = dir.File("moved");
  {
    JamBase jam;
    jam.SetPath(base);
    ASSERT_EQ(jam.Create(0, 0), 0);
    MEMMSG msg;
    for (int i = 0; i < 2; ++i) {
      FillEcho(msg);
      ASSERT_EQ(jam.WriteMsg(&msg), 0);
    }
  }
  const std::string text = "A longer text the editor wrote\r";
  // The old size of the text file is where the new text will begin, so it must be taken before the
  // append.
  const auto jdt_at = static_cast<uint32_t>(fs::file_size(base + ".jdt"));
  std::ofstream(base + ".jdt", std::ios::binary | std::ios::app) << text;
  Bytes jhr = ReadFile(base + ".jhr");
  auto put_at = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) jhr[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // Message 1 now points behind the text of message 2. A repair that took the end of the last
  // message's text as the end of all texts would cut off these 31 bytes.
  put_at(1024 + 60, jdt_at);
  put_at(1024 + 64, static_cast<uint32_t>(text.size()));
  WriteFile(base + ".jhr", jhr);
  JamBase jam;
  jam.SetPath(base);
  ASSERT_EQ(jam.Open(), 0);
  EXPECT_EQ(fs::file_size(base + ".jdt"), jdt_at + text.size());
  EXPECT_EQ(ReadFile(base + ".jhr"), jhr);
  jam.SeekMsg(1);
  MEMMSG msg;
  ASSERT_EQ(jam.ReadMsg(&msg), 0);
  EXPECT_NE(msg.text().find("A longer text"), std::string::npos);
}

// A writer killed at random moments, many times over one base: after each
// kill the next open leaves a consistent base, and no message whose index
// record was written is lost.
TEST(JamBase, RepairAfterKillsAtRandomMoments) {
  TempDir dir;
  const std::string base = dir.File("kills");
  {
    JamBase jam;
    jam.SetPath(base);
    ASSERT_EQ(jam.Create(0, 0), 0);
  }
  // The fixed seed repeats the sequence of pauses, though where each kill lands still depends on
  // the scheduler.
  unsigned seed = 12345;
  int64_t stored = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child stores messages without end and leaves only through the kill or _exit, which skips
    // destructors and the test framework's own shutdown.
    if (child == 0) {
      JamBase jam;
      jam.SetPath(base);
      if (jam.Open() != 0) _exit(1);
      MEMMSG msg;
      for (;;) {
        FillEcho(msg);
        if (jam.WriteMsg(&msg) != 0) _exit(2);
      }
    }
    // Pauses between 1000 and 4999 microseconds, so a kill can come during the child's Open and
    // repair as well as during an append.
    usleep(1000 + rand_r(&seed) % 4000);
    kill(child, SIGKILL);
    int wstatus = 0;
    ASSERT_EQ(waitpid(child, &wstatus, 0), child);
    ASSERT_TRUE(WIFSIGNALED(wstatus)) << "the writer stopped on its own";
    JamBase jam;
    jam.SetPath(base);
    ASSERT_EQ(jam.Open(), 0);
    const int64_t now = ExpectConsistent(base);
    // The count may stay equal when a kill came before a full append, but it must not fall below
    // that of the round before.
    EXPECT_GE(now, stored);
    EXPECT_EQ(jam.GetMsgCount(), static_cast<uint32_t>(now));
    // Later rounds build on the same base, so one broken round would make the ones after it fail
    // too.
    if (::testing::Test::HasFailure()) return;
    stored = now;
  }
  // Guards against a run in which no child ever got a message written, where the other checks
  // would prove nothing.
  EXPECT_GT(stored, 0);
}

namespace {

// Batched appends and kept descriptors are process-wide settings of the
// tosser; each test sets them for its own scope.
class BatchedAppends {
 public:
  // Taking the failure flag here clears one left by an earlier test, so a later call reports only
  // this scope's writes.
  explicit BatchedAppends(size_t cached_bases) {
    JamBase::SetBatchAppends(true);
    JamBase::SetHandleCacheLimit(cached_bases);
    (void)JamBase::TakeWriteFailure();
  }
  // A JamBase declared after this object is destroyed before it, hence while batching is still
  // switched on.
  ~BatchedAppends() {
    JamBase::SetBatchAppends(false);
    JamBase::SetHandleCacheLimit(0);
  }
};

// Makes one full session: create or open, store, close. A failed assertion leaves only this
// helper, not the calling test.
void StoreEchos(const std::string& base, int count, const std::string& subject = "Greetings") {
  std::unique_ptr<JamBase> jam = std::make_unique<JamBase>();
  jam->SetPath(base);
  if (!jam->Exists()) {
    ASSERT_EQ(jam->Create(0, 0), 0);
  } else {
    ASSERT_EQ(jam->Open(), 0);
  }
  MEMMSG msg;
  for (int i = 0; i < count; ++i) {
    FillEcho(msg);
    msg.header().Subject = subject;
    ASSERT_EQ(jam->WriteMsg(&msg), 0);
  }
  // With batching on, the stores only went to memory; the result of Close is what tells whether
  // they reached the files.
  EXPECT_EQ(jam->Close(), 0);
}

// A base that cannot be opened gives an empty list, which then differs from the expected subjects.
// Messages that fail to read are left out.
std::vector<std::string> Subjects(const std::string& base) {
  std::vector<std::string> out;
  JamBase jam;
  jam.SetPath(base);
  if (jam.Open() != 0) return out;
  MEMMSG msg;
  for (jam.SeekMsg(1); jam.MsgFound(); jam.NextMsg()) {
    if (jam.ReadMsg(&msg) == 0) out.push_back(msg.header().Subject);
  }
  return out;
}

}  // namespace

// A batch that stops at any write of its end (texts, headers, index
// records, base header) leaves, after the repair of the next open, a
// consistent base holding either every message of the batch or none.
TEST(JamBase, BatchStoppedAtEachWriteOfItsEnd) {
  TempDir dir;
  for (int failing = 1; failing <= 4; ++failing) {
    SCOPED_TRACE(failing);
    const std::string base = dir.File("batch" + std::to_string(failing));
    // These two messages are written before batching is switched on and must survive whatever
    // happens to the batch.
    StoreEchos(base, 2);
    {
      BatchedAppends batch(0);
      JamBase jam;
      jam.SetPath(base);
      ASSERT_EQ(jam.Open(), 0);
      MEMMSG msg;
      for (int i = 0; i < 5; ++i) {
        FillEcho(msg);
        ASSERT_EQ(jam.WriteMsg(&msg), 0);
      }
      // The high number already includes pending messages: 2 on disk plus 5 in memory.
      EXPECT_EQ(jam.GetHighMsgNum(), 7u);
      zelmor::platform::FaultPlan plan;
      plan.path_contains = base;
      plan.fail_write_at = failing;
      // Armed only now, since the stores above wrote nothing. Close writes the texts, headers,
      // index records and base header in one write each, so the failing number picks the stage.
      zelmor::platform::ScopedFaultPlan armed(plan);
      EXPECT_NE(jam.Close(), 0);
      EXPECT_TRUE(JamBase::TakeWriteFailure());
    }
    JamBase jam;
    jam.SetPath(base);
    ASSERT_EQ(jam.Open(), 0);
    const int64_t kept = ExpectConsistent(base);
    // At the fourth write the index records of the whole batch are on disk and all 7 messages
    // stay; an earlier stop leaves the 2 old ones.
    EXPECT_EQ(kept, failing == 4 ? 7 : 2);
    EXPECT_EQ(jam.GetMsgCount(), static_cast<uint32_t>(kept));
  }
}

// Between two batches with kept descriptors another program appends,
// replaces or removes the base: the second batch sees it.
TEST(JamBase, KeptDescriptorsNoticeChangesBetweenBatches) {
  TempDir dir;
  struct Case {
    const char* name;
    // The lambdas capture nothing, which is what lets them convert to a plain function pointer.
    void (*between)(const std::string& base);
    std::vector<std::string> subjects;  // after the second batch
  } cases[] = {
      {"editor appends", [](const std::string& base) {
         JamBase::SetBatchAppends(false);
         StoreEchos(base, 1, "editor");
         JamBase::SetBatchAppends(true);
       }, {"first", "first", "editor", "second"}},
      {"replaced", [](const std::string& base) {
         for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) fs::remove(base + ext);
         JamBase::SetBatchAppends(false);
         StoreEchos(base, 1, "new base");
         JamBase::SetBatchAppends(true);
       }, {"new base", "second"}},
      {"removed", [](const std::string& base) {
         for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) fs::remove(base + ext);
       }, {"second"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The position of the case in the array makes the name unique; this needs c to be a reference,
    // as a copy would have an unrelated address.
    const std::string base = dir.File(std::string("kept") + std::to_string(&c - cases));
    BatchedAppends batch(8);
    StoreEchos(base, 2, "first");
    // The other program: a process of its own, with none of our descriptors.
    pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
      // The fork copied the kept descriptors and settings, so the child drops them to act as a
      // separate program. Changes to static settings in the child do not reach the parent, whose
      // cache still holds the first batch's files.
      JamBase::DropHandleCache();
      JamBase::SetHandleCacheLimit(0);
      c.between(base);
      // Failures recorded in the child exist only in its memory, so the exit status has to carry
      // them to the parent.
      _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int wstatus = 0;
    ASSERT_EQ(waitpid(other, &wstatus, 0), other);
    ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
    // Runs with descriptors kept from the first batch. In the removed case Exists must look at the
    // directory rather than at those descriptors, so that a new base is created holding only this
    // message.
    StoreEchos(base, 1, "second");
    JamBase::SetHandleCacheLimit(0);
    EXPECT_EQ(Subjects(base), c.subjects);
    EXPECT_EQ(ExpectConsistent(base), static_cast<int64_t>(c.subjects.size()));
  }
}

// A read of a base with a batch pending sees the batch.
TEST(JamBase, ReadingDuringABatchSeesItsMessages) {
  TempDir dir;
  const std::string base = dir.File("readback");
  BatchedAppends batch(4);
  JamBase jam;
  jam.SetPath(base);
  ASSERT_EQ(jam.Create(0, 0), 0);
  MEMMSG msg;
  for (int i = 0; i < 3; ++i) {
    FillEcho(msg);
    ASSERT_EQ(jam.WriteMsg(&msg), 0);
  }
  // Seeking ends the batch: the three pending messages are written out before a position is looked
  // up.
  jam.SeekMsg(2);
  ASSERT_TRUE(jam.MsgFound());
  ASSERT_EQ(jam.ReadMsg(&msg), 0);
  EXPECT_EQ(msg.header().Subject, "Greetings");
  // The base is still open here, so finding all three messages in the files proves that reading
  // wrote them, not Close.
  EXPECT_EQ(ExpectConsistent(base), 3);
}
