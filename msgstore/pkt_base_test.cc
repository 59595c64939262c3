/*
 * Checks the packet codec and PktBase against packets assembled byte by byte in memory, so that
 * reading and writing are each measured against a layout built independently of the code under
 * test. The Put and Golden helpers build the bytes, WriteFile and ReadFile move them to and from a
 * temporary directory, and the tests open, read, append to or dispose of the result. Many cases
 * damage a good packet at a known offset and then check the status, the damaged flag and the bytes
 * left on disk. A packet has to be closed before its file is compared, because closing writes out
 * the end word.
 */
#include "msgstore/pkt_base.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "msgstore/mem_msg.h"
#include "msgstore/pkt_codec.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Declare it before the PktBase objects of a test: they are then destroyed first and close their
// files while the directory still exists. It also cleans up when an ASSERT leaves the test early.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/zlpkt.XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path_); }
  // Only builds the path; nothing is created.
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Low byte first, whatever the byte order of the host: 0x0100 becomes 00 01.
void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Adds the closing NUL, so an empty string still takes one byte.
void PutStr(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

// A type 2+ header from 2:240/2.7 to 2:240/1, password "SECRET", written
// field by field from the layout.
Bytes GoldenHeader() {
  // The fields add up to 58 bytes. Tests patch this buffer by offset (PktType at 18, OrigNet at
  // 20, AuxNet at 38), so the order and width of the lines below must not change.
  Bytes b;
  Put16(b, 2);     // OrigNode
  Put16(b, 1);     // DestNode
  Put16(b, 2024);  // Year
  // Months count from 0 in the packet header, while DateTimeRec counts from 1; the reading test
  // expects 3 for this value.
  Put16(b, 2);     // Month (March)
  Put16(b, 5);     // Day
  Put16(b, 13);    // Hour
  Put16(b, 7);     // Minute
  Put16(b, 9);     // Second
  Put16(b, 0);     // Baud
  Put16(b, 2);     // PktType
  Put16(b, 240);   // OrigNet
  Put16(b, 240);   // DestNet
  b.push_back(0);  // ProductCodeLo
  b.push_back(2);  // RevisionMajor
  // The explicit length keeps the padding NULs, which a plain literal would lose at the first one;
  // the field is always 8 bytes.
  for (char c : std::string("SECRET\0\0", 8)) b.push_back(static_cast<uint8_t>(c));
  Put16(b, 2);       // QOrigZone
  Put16(b, 2);       // QDestZone
  Put16(b, 0);       // AuxNet
  // The same capability bits as CapWord below with the two bytes swapped: 0x0001 against 0x0100.
  Put16(b, 0x0100);  // CapWordCopy
  b.push_back(0);    // ProductCodeHi
  b.push_back(2);    // RevisionMinor
  Put16(b, 1);       // CapWord
  Put16(b, 2);       // OrigZone
  Put16(b, 2);       // DestZone
  Put16(b, 7);       // OrigPoint
  Put16(b, 0);       // DestPoint
  for (char c : std::string("ZLM\0", 4)) b.push_back(static_cast<uint8_t>(c));
  return b;
}

// Writes 14 bytes of numbers, a 20-byte date and four NUL-terminated strings. No end word is
// added, so messages can be chained and the caller decides how the packet ends.
void AppendGoldenMsg(Bytes& b, const std::string& to, const std::string& from,
                     const std::string& subj, const std::string& text) {
  Put16(b, 2);       // MsgType
  Put16(b, 2);       // OrigNode
  Put16(b, 1);       // DestNode
  Put16(b, 240);     // OrigNet
  Put16(b, 240);     // DestNet
  Put16(b, 0x0101);  // Private + Local
  Put16(b, 0);       // Cost
  // 19 characters, with two spaces before the time; the NUL from PutStr makes 20.
  std::string date = "05 Mar 24  13:07:09";
  PutStr(b, date);
  PutStr(b, to);
  PutStr(b, from);
  PutStr(b, subj);
  PutStr(b, text);
}

Bytes GoldenPacket() {
  Bytes b = GoldenHeader();
  AppendGoldenMsg(b, "All", "Joe Sysop", "Hello",
                  "AREA:TEST.ECHO\r\x01MSGID: 2:240/2.7 12345678\rBody line\r");
  AppendGoldenMsg(b, "Bob", "Joe Sysop", "Second", "Second body\r");
  // A zero where the next message type would stand is the end word.
  Put16(b, 0);
  return b;
}

void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PktCodec, HeaderEncodesByteForByte) {
  // Baud, AuxNet, DestPoint and the product code bytes are not set here and must come out as the
  // zeros of the golden header.
  PktHeader h;
  h.OrigNode = 2; h.DestNode = 1; h.Year = 2024; h.Month = 2; h.Day = 5;
  h.Hour = 13; h.Minute = 7; h.Second = 9; h.PktType = 2; h.OrigNet = 240;
  h.DestNet = 240; h.RevisionMajor = 2; h.Password = {'S', 'E', 'C', 'R', 'E', 'T', 0, 0};
  h.QOrigZone = 2; h.QDestZone = 2; h.CapWordCopy = 0x0100; h.RevisionMinor = 2;
  h.CapWord = 1; h.OrigZone = 2; h.DestZone = 2; h.OrigPoint = 7;
  h.ProductData = {'Z', 'L', 'M', 0};
  auto raw = EncodePktHeader(h);
  Bytes golden = GoldenHeader();
  // An ASSERT, because memcmp below reads the full header size from both buffers.
  ASSERT_EQ(golden.size(), kPktHeaderSize);
  EXPECT_EQ(0, std::memcmp(raw.data(), golden.data(), kPktHeaderSize));
  PktHeader back;
  ASSERT_TRUE(DecodePktHeaderRecord(raw, &back));
  EXPECT_EQ(back, h);
  // One byte less than a header is refused.
  EXPECT_FALSE(DecodePktHeaderRecord(std::span(raw).first(57), &back));
}

TEST(PktCodec, DateTextFormatsAndParses) {
  auto t = FormatPktDate({1999, 3, 5, 13, 7, 9});
  EXPECT_EQ(std::string(t.data()), "05 Mar 99  13:07:09");
  PktDateParts d{};
  ParsePktDate(t, &d);
  EXPECT_EQ(d, (PktDateParts{1999, 3, 5, 13, 7, 9}));
  // The two-digit year is placed in a century: 99 gave 1999 above, 01 gives 2001.
  std::string y01 = "05 Mar 01  13:07:09";
  ParsePktDate(y01, &d);
  EXPECT_EQ(d.Year, 2001);
  // An unknown month name and a piece that is no number leave the parts.
  PktDateParts keep{2000, 7, 1, 2, 3, 4};
  // Each part is judged on its own: "xx" leaves day 1 and "Foo" leaves month 7, yet the year after
  // them is still taken, turning 2000 into 1999.
  std::string bad = "xx Foo 99  13:07:09";
  ParsePktDate(bad, &keep);
  EXPECT_EQ(keep.Month, 7);
  EXPECT_EQ(keep.Day, 1);
  EXPECT_EQ(keep.Year, 1999);
}

TEST(PktBase, ReadsGoldenPacket) {
  TempDir dir;
  std::string path = dir.File("0000abcd.pkt");
  WriteFile(path, GoldenPacket());
  PktBase pkt;
  pkt.SetPath(path);
  ASSERT_EQ(pkt.Open(), 0);
  EXPECT_EQ(pkt.GetPktKind(), kPktKindType2Plus);
  EXPECT_EQ(pkt.GetOrigAddr(), (FtnAddress{2, 240, 2, 7}));
  EXPECT_EQ(pkt.GetDestAddr(), (FtnAddress{2, 240, 1, 0}));
  EXPECT_EQ(pkt.GetPassword(), "SECRET");
  EXPECT_EQ(pkt.GetPktDateTime(), (DateTimeRec{2024, 3, 5, 13, 7, 9}));
  // Major revision 2 and minor revision 2, one byte each.
  EXPECT_EQ(pkt.GetProductRevision(), 0x0202);

  MEMMSG msg;
  ASSERT_EQ(pkt.ReadNextMsg(&msg), 0);
  const MsgHeader& h = msg.header();
  EXPECT_EQ(h.ToName, "All");
  EXPECT_EQ(h.FromName, "Joe Sysop");
  EXPECT_EQ(h.Subject, "Hello");
  EXPECT_EQ(h.Kind, kKindEchomail);
  EXPECT_EQ(h.DateWritten, (DateTimeRec{2024, 3, 5, 13, 7, 9}));
  // 0x0101 in the packed header.
  EXPECT_EQ(h.Attributes, MsgFlags::Private | MsgFlags::Local);
  EXPECT_EQ(msg.text(), "AREA:TEST.ECHO\r\x01MSGID: 2:240/2.7 12345678\rBody line\r");
  // The packed message header holds only net and node, so the zone has to be filled in from
  // elsewhere in the packet.
  EXPECT_EQ(h.OrigAddr.zone, 2);
  ASSERT_EQ(pkt.ReadNextMsg(&msg), 0);
  EXPECT_EQ(msg.header().Subject, "Second");
  EXPECT_EQ(msg.text(), "Second body\r");
  EXPECT_EQ(pkt.ReadNextMsg(&msg), 1);
  // ReadNextMsg returns 1 both at the end and on failure; the status tells the two apart.
  EXPECT_EQ(pkt.status(), 0);
  EXPECT_FALSE(pkt.damaged());
}

TEST(PktBase, WritesWhatItReadsBackByteForByte) {
  TempDir dir;
  PktBase out;
  std::string name;
  ASSERT_EQ(out.CreateNewPkt(name, kPktKindType2Plus, dir.path(), {2, 240, 2, 7},
                             {2, 240, 1, 0}, "SECRET"),
            0);
  EXPECT_EQ(fs::path(name).extension(), ".pkt");
  MEMMSG msg;
  // A reference into msg, so the later changes through h apply to the second message as well.
  MsgHeader& h = msg.header();
  h.OrigAddr = {2, 240, 2, 7};
  h.DestAddr = {2, 240, 1, 0};
  h.FromName = "Joe Sysop";
  h.ToName = "All";
  h.Subject = "Hello";
  h.DateWritten = {2024, 3, 5, 13, 7, 9};
  // Direct, IsReturnReceipt and Scanned must not reach the packet: the golden message carries
  // 0x0101, just Private and Local.
  h.Attributes = MsgFlags::Private | MsgFlags::Local | MsgFlags::Direct |
                 MsgFlags::IsReturnReceipt | MsgFlags::Scanned;
  msg.SetText("AREA:TEST.ECHO\r\x01MSGID: 2:240/2.7 12345678\rBody line\r");
  ASSERT_EQ(out.StoreMsg(&msg), 0);
  h.ToName = "Bob";
  h.Subject = "Second";
  h.Attributes = MsgFlags::Private | MsgFlags::Local;
  msg.SetText("Second body\r");
  ASSERT_EQ(out.StoreMsg(&msg), 0);
  ASSERT_EQ(out.Close(), 0);
  Bytes got = ReadFile(name);
  Bytes want = GoldenPacket();
  ASSERT_EQ(got.size(), want.size());
  // The header carries the time of creation; everything after it is fixed.
  EXPECT_TRUE(std::equal(want.begin() + 58, want.end(), got.begin() + 58));
  // Bytes 4 to 15, from year to second, are left out of the comparison; the nodes before them and
  // everything from Baud on must match.
  EXPECT_TRUE(std::equal(want.begin(), want.begin() + 4, got.begin()));
  EXPECT_TRUE(std::equal(want.begin() + 16, want.begin() + 58, got.begin() + 16));
}

TEST(PktBase, CutsLongNamesSoEveryFieldKeepsItsNul) {
  TempDir dir;
  std::string path = dir.File("long.pkt");
  PktBase out;
  out.SetPath(path);
  // With false the header is only prepared in memory; Create then makes the file with it.
  out.BuildPktHeader(kPktKindType2, {2, 240, 2, 0}, {2, 240, 1, 0}, "", false);
  ASSERT_EQ(out.Create(0, 0), 0);
  MEMMSG msg;
  msg.header().ToName = std::string(50, 'T');
  msg.header().FromName = std::string(36, 'F');
  msg.header().Subject = std::string(90, 'S');
  msg.SetText("x\r");
  ASSERT_EQ(out.StoreMsg(&msg), 0);
  ASSERT_EQ(out.Close(), 0);
  Bytes b = ReadFile(path);
  // The To name starts at 92, behind the 58-byte packet header and 34 bytes of packed header with
  // date. Cut to 35 characters plus NUL it takes 36 bytes, so From starts 36 further on and
  // Subject 72 further on, with its NUL at index 71.
  size_t at = 58 + 34;
  EXPECT_EQ(b[at + 35], 0);
  EXPECT_EQ(b[at + 36 + 35], 0);
  EXPECT_EQ(b[at + 72 + 71], 0);
  PktBase in;
  in.SetPath(path);
  ASSERT_EQ(in.Open(), 0);
  ASSERT_EQ(in.ReadNextMsg(&msg), 0);
  EXPECT_EQ(msg.header().ToName, std::string(35, 'T'));
  EXPECT_EQ(msg.header().FromName, std::string(35, 'F'));
  EXPECT_EQ(msg.header().Subject, std::string(71, 'S'));
}

TEST(PktBase, AppendingOverwritesTheEndWordOnly) {
  TempDir dir;
  std::string path = dir.File("app.pkt");
  WriteFile(path, GoldenPacket());
  {
    PktBase pkt;
    pkt.SetPath(path);
    ASSERT_EQ(pkt.Open(), 0);
    MEMMSG msg;
    msg.header().ToName = "Third";
    msg.SetText("Third body\r");
    // Stored straight after Open, without reading the two messages first; StoreMsg finds the
    // append position itself.
    ASSERT_EQ(pkt.StoreMsg(&msg), 0);
    ASSERT_EQ(pkt.Close(), 0);
  }
  PktBase pkt;
  pkt.SetPath(path);
  ASSERT_EQ(pkt.Open(), 0);
  MEMMSG msg;
  int n = 0;
  std::string last;
  while (pkt.ReadNextMsg(&msg) == 0) {
    ++n;
    last = msg.header().ToName;
  }
  // Had the old end word stayed in place, reading would have stopped after two messages.
  EXPECT_EQ(n, 3);
  EXPECT_EQ(last, "Third");
  EXPECT_EQ(pkt.status(), 0);

  // A packet of only its header has no end word: nothing of it is lost.
  std::string bare = dir.File("bare.pkt");
  WriteFile(bare, GoldenHeader());
  PktBase b;
  b.SetPath(bare);
  ASSERT_EQ(b.Open(), 0);
  ASSERT_EQ(b.StoreMsg(&msg), 0);
  ASSERT_EQ(b.Close(), 0);
  Bytes data = ReadFile(bare);
  Bytes head = GoldenHeader();
  EXPECT_TRUE(std::equal(head.begin(), head.end(), data.begin()));
}

// The count in before is compared only when appends is true. The 0 of a refused case is a filler:
// the cut packet, for one, still holds a whole first message.
struct AppendCase {
  const char* name;
  Bytes data;
  bool appends;
  int before;  // messages the packet holds before the append
};

// Only a packet that parses through to its end word takes more messages;
// any other is left byte for byte as it was, and the caller starts a new
// packet.
TEST(PktBase, AppendsOnlyBehindAVerifiedEnd) {
  TempDir dir;
  Bytes whole = GoldenPacket();
  Bytes killed = GoldenHeader();  // the writer died before its end word...
  AppendGoldenMsg(killed, "All", "Joe", "", "");  // ...behind an empty text
  Bytes killed_text = GoldenHeader();
  AppendGoldenMsg(killed_text, "All", "Joe", "Hello", "text\r");
  Bytes cut = whole;
  // Takes away the end word, the NUL of the text and its last three characters, leaving "Second
  // bo".
  cut.resize(cut.size() - 6);
  Bytes after = whole;
  after.insert(after.end(), {'j', 'u', 'n', 'k'});
  Bytes bare_end = GoldenHeader();
  Put16(bare_end, 0);
  Bytes bad_type = GoldenHeader();
  Put16(bad_type, 7);
  Put16(bad_type, 0);
  const AppendCase cases[] = {
      {"whole packet", whole, true, 2},
      {"header and end word", bare_end, true, 0},
      {"bare header", GoldenHeader(), true, 0},
      {"killed writer, empty last text", killed, false, 0},
      {"killed writer, last text whole", killed_text, false, 0},
      {"cut inside the last text", cut, false, 0},
      {"data after the end word", after, false, 0},
      {"unknown message type", bad_type, false, 0},
  };
  MEMMSG msg;
  msg.header().ToName = "Added";
  msg.SetText("Added body\r");
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both ways to append are tried on a fresh copy of the file: Open followed by StoreMsg, and
    // OpenForAppend, which reports the refusal before anything is stored.
    for (bool through_open_for_append : {false, true}) {
      std::string path = dir.File("app.pkt");
      WriteFile(path, c.data);
      {
        // The inner scope ends the life of pkt before the file is read back.
        PktBase pkt;
        pkt.SetPath(path);
        if (through_open_for_append) {
          const int16_t opened = pkt.OpenForAppend();
          EXPECT_EQ(opened, c.appends ? 0 : MsgStatus::kWriteError);
          if (opened != 0) {
            EXPECT_EQ(pkt.StoreMsg(&msg), MsgStatus::kWriteError);  // not open
            EXPECT_EQ(ReadFile(path), c.data);
            continue;
          }
        } else {
          // Open checks only the header here, so it succeeds even for packets that StoreMsg then
          // refuses.
          ASSERT_EQ(pkt.Open(), 0);
        }
        EXPECT_EQ(pkt.StoreMsg(&msg), c.appends ? 0 : MsgStatus::kWriteError);
        // Closing after a refused store must not add an end word either; the byte comparison below
        // would show it.
        EXPECT_EQ(pkt.Close(), 0);
      }
      if (!c.appends) {
        EXPECT_EQ(ReadFile(path), c.data);
        continue;
      }
      PktBase back;
      back.SetPath(path);
      ASSERT_EQ(back.Open(), 0);
      MEMMSG m;
      int n = 0;
      std::string last;
      while (back.ReadNextMsg(&m) == 0) {
        ++n;
        last = m.header().ToName;
      }
      EXPECT_EQ(n, c.before + 1);
      EXPECT_EQ(last, "Added");
      EXPECT_EQ(back.status(), 0);
      EXPECT_FALSE(back.damaged());
    }
  }
}

// A packet this process closed is taken again without a new parse, but
// only while nobody changed it.
TEST(PktBase, AppendAgainAfterCloseSeesChangesOfOthers) {
  TempDir dir;
  PktBase out;
  std::string name;
  ASSERT_EQ(out.CreateNewPkt(name, kPktKindType2Plus, dir.path(), {2, 240, 2, 0},
                             {2, 240, 1, 0}, ""),
            0);
  MEMMSG msg;
  msg.SetText("");  // an empty text ends in the same two NULs as an end word
  ASSERT_EQ(out.StoreMsg(&msg), 0);
  ASSERT_EQ(out.Close(), 0);
  // Each round uses a new object, so nothing held in the object that closed the packet can help
  // find the append position.
  for (int round = 0; round < 3; ++round) {
    PktBase again;
    again.SetPath(name);
    ASSERT_EQ(again.OpenForAppend(), 0) << round;
    ASSERT_EQ(again.StoreMsg(&msg), 0) << round;
    ASSERT_EQ(again.Close(), 0) << round;
  }
  // Another writer killed after its message: the end word is gone.
  Bytes data = ReadFile(name);
  // The last message has an empty text, so the file still ends in two NULs after the end word is
  // gone. Looking at the tail alone would accept it; the refusal has to come from noticing the
  // change and parsing.
  data.resize(data.size() - 2);
  WriteFile(name, data);
  PktBase killed;
  killed.SetPath(name);
  EXPECT_EQ(killed.OpenForAppend(), MsgStatus::kWriteError);
  EXPECT_EQ(ReadFile(name), data);
}

struct OpenCase {
  const char* name;
  Bytes data;
  int16_t status;
};

TEST(PktBase, OpenStatuses) {
  TempDir dir;
  Bytes not2 = GoldenHeader();
  // Offset 18 is the low byte of PktType, which makes the type 1.
  not2[18] = 1;
  Bytes short57 = GoldenHeader();
  short57.pop_back();
  std::vector<OpenCase> cases = {
      {"empty", {}, MsgStatus::kShortPacket},
      {"57 bytes", short57, MsgStatus::kShortPacket},
      {"not type 2", not2, MsgStatus::kNotType2},
      {"header only", GoldenHeader(), 0},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File("x.pkt");
    WriteFile(path, c.data);
    PktBase pkt;
    pkt.SetPath(path);
    EXPECT_EQ(pkt.Open(), c.status);
    MEMMSG msg;
    if (c.status == 0) {
      // A bare header is a valid packet without messages: nothing is read and the status stays 0.
      EXPECT_EQ(pkt.ReadNextMsg(&msg), 1);
      EXPECT_EQ(pkt.status(), 0);
    }
  }
  PktBase missing;
  missing.SetPath(dir.File("none.pkt"));
  EXPECT_EQ(missing.Open(), MsgStatus::kOpenFailed);
  // No path was ever set, which gives the same status as a missing file.
  PktBase no_path;
  EXPECT_EQ(no_path.Open(), MsgStatus::kOpenFailed);
}

// Cut at every byte of the second message: the first message always
// reads whole; the cut one is reported and marks the packet damaged.
TEST(PktBase, PacketCutInsideAMessage) {
  TempDir dir;
  Bytes full = GoldenPacket();
  Bytes first = GoldenHeader();
  AppendGoldenMsg(first, "All", "Joe Sysop", "Hello",
                  "AREA:TEST.ECHO\r\x01MSGID: 2:240/2.7 12345678\rBody line\r");
  const size_t second_start = first.size();
  // Leaves out the end word, so each cut in the loop falls inside the message and the longest one
  // lacks just its final NUL.
  const size_t second_end = full.size() - 2;
  std::string path = dir.File("cut.pkt");
  for (size_t cut = second_start + 1; cut < second_end; ++cut) {
    SCOPED_TRACE(cut);
    WriteFile(path, Bytes(full.begin(), full.begin() + static_cast<long>(cut)));
    PktBase pkt;
    pkt.SetPath(path);
    ASSERT_EQ(pkt.Open(), 0);
    MEMMSG msg;
    ASSERT_EQ(pkt.ReadNextMsg(&msg), 0);
    EXPECT_EQ(msg.header().Subject, "Hello");
    EXPECT_FALSE(pkt.damaged());
    bool read = pkt.ReadNextMsg(&msg) == 0;
    // With a single byte the message type is incomplete and there is no message to return. From
    // two bytes on, the cut message is handed out with whatever could be read.
    EXPECT_EQ(read, cut - second_start >= 2);
    EXPECT_TRUE(pkt.damaged());
    EXPECT_EQ(pkt.status(), MsgStatus::kReadError);
    if (read) {
      EXPECT_TRUE(pkt.msg_truncated());
    }
    // ReadNextMsg resets the status on each call, but the damaged mark must outlive it, as
    // DoneTossed depends on it.
    EXPECT_EQ(pkt.ReadNextMsg(&msg), 1);
    EXPECT_TRUE(pkt.damaged());
  }
  // Without its end word the packet is whole.
  WriteFile(path, Bytes(full.begin(), full.end() - 2));
  PktBase pkt;
  pkt.SetPath(path);
  ASSERT_EQ(pkt.Open(), 0);
  MEMMSG msg;
  EXPECT_EQ(pkt.ReadNextMsg(&msg), 0);
  EXPECT_EQ(pkt.ReadNextMsg(&msg), 0);
  EXPECT_EQ(pkt.ReadNextMsg(&msg), 1);
  EXPECT_FALSE(pkt.damaged());
}

TEST(PktBase, DataAfterTheEndWord) {
  TempDir dir;
  Bytes b = GoldenPacket();
  // 40 bytes, more than the 34 of a packed header with its date.
  for (int i = 0; i < 40; ++i) b.push_back(static_cast<uint8_t>('A' + i % 26));
  std::string path = dir.File("after.pkt");
  WriteFile(path, b);
  PktBase pkt;
  pkt.SetPath(path);
  ASSERT_EQ(pkt.Open(), 0);
  MEMMSG msg;
  EXPECT_EQ(pkt.ReadNextMsg(&msg), 0);
  EXPECT_EQ(pkt.ReadNextMsg(&msg), 0);
  // The data behind the end word comes back as a third message instead of being dropped; the
  // status marks it as such.
  EXPECT_EQ(pkt.ReadNextMsg(&msg), 0);
  EXPECT_EQ(pkt.status(), MsgStatus::kDataAfterEnd);
  EXPECT_EQ(msg.text().substr(0, 1), "\r");
}

// Texts larger than the write buffer go out in several flushes.
TEST(PktBase, LargeTextsSpanSeveralWriteBuffers) {
  TempDir dir;
  std::string path = dir.File("large.pkt");
  PktBase out;
  out.SetPath(path);
  out.BuildPktHeader(kPktKindType2, {2, 240, 2, 0}, {2, 240, 1, 0}, "", false);
  ASSERT_EQ(out.Create(0, 0), 0);
  MEMMSG msg;
  std::string text;
  // Runs just past 60000 characters, over seven times the 8192-byte write buffer. Three such
  // messages also exceed the 65280-byte read buffer, so reading has to refill it in the middle of
  // a text.
  for (int i = 0; text.size() < 60000; ++i) text += "line " + std::to_string(i) + "\r";
  for (int n = 0; n < 3; ++n) {
    msg.header().Subject = "Big " + std::to_string(n);
    msg.SetText(text);
    ASSERT_EQ(out.StoreMsg(&msg), 0);
  }
  ASSERT_EQ(out.Close(), 0);
  PktBase in;
  in.SetPath(path);
  ASSERT_EQ(in.Open(), 0);
  for (int n = 0; n < 3; ++n) {
    ASSERT_EQ(in.ReadNextMsg(&msg), 0);
    EXPECT_EQ(msg.header().Subject, "Big " + std::to_string(n));
    EXPECT_EQ(msg.text(), text);
  }
}

TEST(PktBase, OverlongTextIsCutAndTheNextMessageSurvives) {
  TempDir dir;
  Bytes b = GoldenHeader();
  AppendGoldenMsg(b, "All", "Joe", "Big", std::string(70000, 'x'));
  AppendGoldenMsg(b, "Bob", "Joe", "Next", "ok\r");
  Put16(b, 0);
  std::string path = dir.File("big.pkt");
  WriteFile(path, b);
  PktBase pkt;
  pkt.SetPath(path);
  ASSERT_EQ(pkt.Open(), 0);
  MEMMSG msg;
  ASSERT_EQ(pkt.ReadNextMsg(&msg), 0);
  // The message still counts as read, and the packet's status reports that part of it did not fit.
  EXPECT_EQ(pkt.status(), MsgStatus::kDataAfterEnd);
  EXPECT_EQ(msg.text().size(), msg.capacity());
  // The rest of the 70000 characters must have been skipped up to the NUL; otherwise this read
  // would start inside the old text.
  ASSERT_EQ(pkt.ReadNextMsg(&msg), 0);
  EXPECT_EQ(msg.header().Subject, "Next");
  EXPECT_EQ(msg.text(), "ok\r");
}

TEST(PktBase, PointOriginThroughAuxNet) {
  TempDir dir;
  Bytes b = GoldenHeader();
  // An OrigNet of 0xFFFF says that the real net stands in AuxNet, so the origin becomes 2:10/2.7
  // instead of 2:65535/2.7.
  b[20] = 0xFF; b[21] = 0xFF;  // OrigNet
  b[38] = 10; b[39] = 0;       // AuxNet
  std::string path = dir.File("aux.pkt");
  WriteFile(path, b);
  PktBase pkt;
  pkt.SetPath(path);
  ASSERT_EQ(pkt.Open(), 0);
  EXPECT_EQ(pkt.GetOrigAddr(), (FtnAddress{2, 10, 2, 7}));
}

TEST(PktBase, DoneTossedErasesAGoodPacketAndKeepsADamagedOne) {
  TempDir dir;
  std::string good = dir.File("good.pkt");
  WriteFile(good, GoldenPacket());
  PktBase pkt;
  pkt.SetPath(good);
  ASSERT_EQ(pkt.Open(), 0);
  MEMMSG msg;
  // Reading on to the end leaves status 0 and no damage, the two conditions for erasing the file.
  while (pkt.ReadNextMsg(&msg) == 0) {
  }
  EXPECT_EQ(pkt.DoneTossed(), 0);
  EXPECT_FALSE(fs::exists(good));

  Bytes full = GoldenPacket();
  std::string cut = dir.File("cut.pkt");
  WriteFile(cut, Bytes(full.begin(), full.end() - 6));
  // Occupies the name the damaged packet would be renamed to, which forces the fallback: the last
  // character of "bad" becomes a digit, giving "cut.ba0".
  WriteFile(dir.File("cut.bad"), {1});
  // The same object is used again after DoneTossed, so its state from the first packet must not
  // carry over.
  pkt.SetPath(cut);
  ASSERT_EQ(pkt.Open(), 0);
  while (pkt.ReadNextMsg(&msg) == 0) {
  }
  EXPECT_EQ(pkt.DoneTossed(), 0);
  EXPECT_FALSE(fs::exists(cut));
  EXPECT_EQ(ReadFile(dir.File("cut.bad")), Bytes{1});  // not replaced
  EXPECT_TRUE(fs::exists(dir.File("cut.ba0")));
}

TEST(PktBase, CreateNewPktNeverReusesAName) {
  TempDir dir;
  PktBase a, b;
  std::string na, nb;
  ASSERT_EQ(a.CreateNewPkt(na, kPktKindType2Plus, dir.path(), {2, 240, 2, 0}, {2, 240, 1, 0}, "pw"), 0);
  // The first packet is still open here and has the same addresses and password, so the name alone
  // keeps the two apart.
  ASSERT_EQ(b.CreateNewPkt(nb, kPktKindType2Plus, dir.path(), {2, 240, 2, 0}, {2, 240, 1, 0}, "pw"), 0);
  EXPECT_NE(na, nb);
  EXPECT_EQ(a.Close(), 0);
  EXPECT_EQ(b.Close(), 0);
  // 58 bytes of header and the 2-byte end word written by Close.
  EXPECT_EQ(fs::file_size(na), 60u);
}

TEST(PktBase, PasswordComparesOnEightUpperCaseCharacters) {
  PktBase pkt;
  // No path or file is needed, since the header is only built in memory. Of the 12 characters
  // given, the first 8 fit the field.
  pkt.BuildPktHeader(kPktKindType2, {}, {}, "longpassword", false);
  EXPECT_EQ(pkt.GetPassword(), "LONGPASS");
}

}  // namespace
