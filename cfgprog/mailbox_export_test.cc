// Mailbox export into hand-built RemoteAccess, Proboard and Ezycom files:
// each test writes a small BBS configuration, exports into it and checks
// the records field by field and byte for byte outside the changed fields.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "baselib/log_hook.h"
#include "cfgprog/cfg_test_support.h"
#include "cfgprog/config_editor.h"
#include "cfgprog/editor_test_support.h"
#include "cfgprog/mailbox_exporter.h"
#include "config/area.h"
#include "config/area_list.h"
#include "platform/fault_plan.h"

namespace {

using Bytes = std::string;  // raw file bytes

using cfgtest::Pstr;
using cfgtest::Word;
// Writes the text and one terminator and leaves the rest of the field alone, so old bytes behind
// the terminator are expected to survive the export. The buffer must have room for both.
void Az(Bytes& b, size_t at, const std::string& s) {
  std::memcpy(&b[at], s.data(), s.size());
  b[at + s.size()] = '\0';
}
void Addr(Bytes& b, size_t at, uint16_t zone, uint16_t net, uint16_t node, uint16_t point) {
  Word(b, at, zone);
  Word(b, at + 2, net);
  Word(b, at + 4, node);
  Word(b, at + 6, point);
}
uint16_t Word16(const Bytes& b, size_t at) {
  // Low byte first. The casts stop a byte above 127 from being sign-extended into the upper half:
  // the bytes 00 7D give 0x7D00, or 32000.
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) |
                               (static_cast<uint8_t>(b[at + 1]) << 8));
}
// A record of a recognisable pattern, so that untouched bytes show.
Bytes Pattern(size_t size, int seed) {
  Bytes b(size, '\0');
  // Zero bytes do occur here, for example at index 73 with seed 1, where 512 & 0xFF is 0. Two
  // neighbours differ by 7, though, so a 16-bit field is zero only where a test sets it.
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<char>((i * 7 + seed) & 0xFF);
  return b;
}

class MailboxExportTest : public cfgtest::EditorTest {
 protected:
  // The base class is already built at this point, so setup_ and editor_ can be used.
  MailboxExportTest() {
    bbs_ = setup_.cfg() + "bbs/";
    cfgtest::fs::create_directories(bbs_);
    editor_->settings().MailboxPath = bbs_;
  }

  // Path and Desc stay as a new area has them. A test that needs them sets them through the
  // returned pointer, after the area has gone into the list.
  Area* AddArea(const std::string& tag, uint16_t nr, char base, char typ) {
    auto* a = new Area();
    a->SetAreaName(tag);
    a->SetNr(nr);
    AreaRecord& r = a->mutable_record();
    r.Basetyp = base;
    r.Typ = typ;
    r.Group = 'A';
    r.Mainaka = FtnAddress{2, 240, 5810, 0};
    r.Origin = "Origin of " + tag;
    // The high byte is not zero, so the tests can tell a format that stores the whole word,
    // 0x0123, from one that keeps only 0x23. Daysold2 differs, so that swapped fields show.
    r.Daysold = 0x0123;
    r.Daysold2 = 0x0045;
    r.Maxmsgs = 777;
    r.Flags = 0;
    EXPECT_TRUE(editor_->area_list()->Insert(a));
    return a;
  }
  void Write(const std::string& name, const Bytes& b) { cfgtest::WriteFile(bbs_ + name, b); }
  Bytes Read(const std::string& name) { return cfgtest::ReadFile(bbs_ + name); }
  // Compares whole lines, so the "E:" in front of an error and the exact wording both count.
  bool Logged(const std::string& line) const {
    for (const std::string& l : lines_) {
      if (l == line) return true;
    }
    return false;
  }

  // Ends in a slash, because file names are appended directly.
  std::string bbs_;
};

// --- RemoteAccess ---

Bytes ConfigRa(uint16_t version, const std::string& msg_dir, const std::string& sem_dir) {
  Bytes c(6331, '\0');
  Word(c, 0, version);
  Pstr(c, 1056, msg_dir);
  // The slot number is what the export stores as the address index. 2:240/5810 is in slot 0, while
  // 2:240/5811 is in slots 3 and 5 and so has to give 5.
  Addr(c, 1178 + 0 * 8, 2, 240, 5810, 0);
  Addr(c, 1178 + 3 * 8, 2, 240, 5811, 0);
  Addr(c, 1178 + 5 * 8, 2, 240, 5811, 0);  // the last match wins
  Pstr(c, 3027, sem_dir);
  return c;
}

// The RA fields that the export writes, on a copy of `rec`.
void ApplyRa(Bytes& rec, const Area& a, uint8_t aka, bool v250) {
  // Changes only the bytes the export may touch. A comparison of the full 224 bytes then also
  // catches a write outside these fields.
  const AreaRecord& r = a.record();
  if (v250) Word(rec, 0, r.Nr);
  // Without a description the area tag serves as the board name.
  Pstr(rec, 4, r.Desc.empty() ? r.AreaName : r.Desc);
  rec[45] = r.Typ == 'E' ? 2 : r.Typ == 'N' ? 1 : 0;
  // A local area sets byte 45 to zero but keeps what byte 46 held before.
  if (r.Typ == 'E' || r.Typ == 'N') rec[46] = rec[45];
  uint8_t flags = static_cast<uint8_t>(rec[47]);
  // Bit 0x80 marks a JAM base and is cleared for the others. Bit 0x04 is removed for echo areas
  // only, so 0x84 becomes 0x80 for a JAM echo and stays 0x84 for a local one.
  flags = r.Basetyp == 'J' ? (flags | 0x80) : (flags & 0x7F);
  if (r.Typ == 'E') flags &= static_cast<uint8_t>(~0x04);
  rec[47] = static_cast<char>(flags);
  // Only the low byte fits: 0x0123 is stored as 0x23.
  rec[48] = static_cast<char>(r.Daysold & 0xFF);
  Word(rec, 50, r.Maxmsgs);
  // A level of zero is replaced by 32000; a value already set on the BBS side is kept, here and at
  // byte 72.
  if (rec[62] == 0 && rec[63] == 0) Word(rec, 62, 32000);
  if (rec[72] == 0 && rec[73] == 0) Word(rec, 72, 32000);
  Pstr(rec, 82, a.GetOrigin());
  rec[143] = static_cast<char>(aka);
  Pstr(rec, 145, r.Basetyp == 'J' ? a.GetBasePath() : "");
}

// HUDSON.AREA has its record at board 7 and the number 9, so the record moves and replaces what
// board 9 held. JAM.AREA is already in its place and is only updated. The remaining four areas
// must leave no trace.
TEST_F(MailboxExportTest, RemoteAccess20MovesUpdatesAndLeavesOtherBytes) {
  editor_->settings().MailboxType = 1;
  Write("config.ra", ConfigRa(0x200, bbs_, bbs_));
  std::vector<Bytes> boards;
  for (int i = 0; i < 10; ++i) boards.push_back(Pattern(224, i));
  // Clears the flag byte, since bits of the pattern could otherwise mark a board as JAM.
  for (Bytes& b : boards) b[47] = 0;    // Hudson records
  Pstr(boards[1], 4, "Jam Area Desc");  // board 2: a JAM record
  boards[1][47] = static_cast<char>(0x84);
  Pstr(boards[1], 145, "C:\\JAM\\ABC");
  // Lower case on purpose: the match with HUDSON.AREA must not depend on case.
  Pstr(boards[6], 4, "hudson.area");  // board 7: the Hudson record, moved to 9
  Pstr(boards[3], 4, "EXCLUDED");
  Pstr(boards[8], 4, "SOMETHING ELSE");  // board 9 exists but is another area's
  // A zero level on the moved record, to exercise the default of 32000.
  Word(boards[6], 62, 0);
  Bytes file;
  for (const Bytes& b : boards) file += b;
  Write("messages.ra", file);

  Area* hudson = AddArea("HUDSON.AREA", 9, 'H', 'E');
  hudson->mutable_record().Mainaka = FtnAddress{2, 240, 5811, 0};
  Area* jam = AddArea("JAM.AREA", 2, 'J', 'L');
  jam->mutable_record().Path = "c:\\jam\\abc";
  jam->mutable_record().Desc = "Jam Area Desc";
  // Four reasons to be skipped follow: a Hudson number above the range, no number, the exclude
  // flag, and a base type that this export does not handle.
  AddArea("BIG.HUDSON", 201, 'H', 'E');
  AddArea("NO.NUMBER", 0, 'H', 'E');
  AddArea("EXCLUDED", 4, 'H', 'E')->mutable_record().Flags = AreaFlag::kExcludeBbs;
  AddArea("SQUISH.AREA", 5, 'S', 'E');

  ExportToMailbox(*editor_, 1);
  ASSERT_TRUE(Logged("Mailbox Export beendet")) << AllLines();
  EXPECT_TRUE(Logged("Messageareas nach Remote Access 2.0x exportieren"));
  EXPECT_TRUE(Logged("    9  H  HUDSON.AREA")) << AllLines();
  EXPECT_EQ(Read("messages.bak"), file);

  const Bytes out = Read("messages.ra");
  // Still ten records, so board 201 did not make the file grow.
  ASSERT_EQ(out.size(), 10u * 224);
  Bytes want9 = boards[6];
  ApplyRa(want9, *hudson, 5, false);
  EXPECT_EQ(out.substr(8 * 224, 224), want9);
  // The length is given because the text begins with a zero byte. Read low byte first it is
  // 0x7D00, or 32000.
  EXPECT_EQ(out.substr(8 * 224 + 62, 2), std::string("\x00\x7d", 2));
  // The old board is expected with the updated contents, not the original ones; only the lengths
  // of its name and its path are zero.
  Bytes want7 = want9;  // the moved record, unnamed
  want7[4] = 0;
  want7[145] = 0;
  EXPECT_EQ(out.substr(6 * 224, 224), want7) << "the old board keeps an unnamed record";
  Bytes want2 = boards[1];
  ApplyRa(want2, *jam, 0, false);
  EXPECT_EQ(out.substr(224, 224), want2);
  EXPECT_EQ(static_cast<uint8_t>(out[224 + 47]), 0x84) << "flag 0x04 stays for a local area";
  // Indexes count from zero, so the ones left out are boards 2, 7 and 9. Index 3 covers the
  // excluded area and index 4 the Squish area.
  for (int i : {0, 2, 3, 4, 5, 7, 9}) {
    EXPECT_EQ(out.substr(static_cast<size_t>(i) * 224, 224), boards[static_cast<size_t>(i)])
        << "board " << i + 1;
  }
}

// No board file exists at the start. Records are appended in area order and do not follow the
// board numbers; messages.rdx links the two.
TEST_F(MailboxExportTest, RemoteAccess250CreatesBothFilesAndIndexes) {
  Write("config.ra", ConfigRa(0x250, bbs_, bbs_));
  Area* a = AddArea("FIRST", 3, 'H', 'N');
  Area* b = AddArea("SECOND", 1, 'J', 'E');
  b->mutable_record().Path = bbs_ + "jam/second";
  b->mutable_record().Mainaka = FtnAddress{1, 2, 3, 4};  // not configured

  ExportToMailbox(*editor_, 6);
  ASSERT_TRUE(Logged("Mailbox Export beendet")) << AllLines();
  // An address missing in the BBS setup is logged as an error, but the area is still exported.
  EXPECT_TRUE(Logged("E:Aka 1:2/3.4 fehlt in Mailbox Config SECOND")) << AllLines();
  const Bytes out = Read("messages.ra");
  ASSERT_EQ(out.size(), 2u * 224);
  Bytes want_a(224, '\0');
  ApplyRa(want_a, *a, 0, true);
  Bytes want_b(224, '\0');
  ApplyRa(want_b, *b, 0, true);  // index byte unchanged (0)
  EXPECT_EQ(out.substr(0, 224), want_a);
  EXPECT_EQ(out.substr(224, 224), want_b);
  // One word per board holding a record number from 1: board 1 is in record 2, board 2 has none,
  // and board 3 is in record 1.
  EXPECT_EQ(Read("messages.rdx"), std::string("\x02\x00\x00\x00\x01\x00", 6));
  EXPECT_FALSE(cfgtest::fs::exists(bbs_ + "messages.bak")) << "nothing to back up";

  // A second run finds both through the index and appends nothing.
  lines_.clear();
  // A single changed value shows that the second run rewrites the record it found.
  a->mutable_record().Maxmsgs = 5;
  ExportToMailbox(*editor_, 6);
  const Bytes again = Read("messages.ra");
  ASSERT_EQ(again.size(), 2u * 224);
  EXPECT_EQ(Word16(again, 50), 5);
  EXPECT_EQ(Read("messages.bak"), out);
}

// Each case has to stop before anything is written: the version of the other type, twice, then a
// config cut short, no config, and a user online.
TEST_F(MailboxExportTest, RemoteAccessRefusals) {
  struct Case {
    uint16_t type;
    Bytes config;
    const char* line;
  };
  const std::vector<Case> cases = {
      {1, ConfigRa(0x250, bbs_, bbs_), "E:Mailbox export: falsche Mailboxversion eingestellt"},
      {6, ConfigRa(0x200, bbs_, bbs_), "E:Mailbox export: falsche Mailboxversion eingestellt"},
      {1, Bytes(100, '\0'), "E:Mailbox export: Fehler aufgetreten, Fehlernummer 100"},
      {6, "", "E:Mailbox export: Pfad zur Mailbox nicht angegeben"},
      {1, ConfigRa(0x200, bbs_, bbs_ + "sem/"), "E:Mailbox export: User ist online, kein export"},
  };
  const Bytes board = Pattern(224, 3);
  AddArea("AREA", 1, 'H', 'E');
  cfgtest::fs::create_directories(bbs_ + "sem");
  // Only the last case names this directory as its semaphore path, so the file does not disturb
  // the others.
  cfgtest::WriteFile(bbs_ + "sem/RABUSY.2", "");
  for (const Case& c : cases) {
    lines_.clear();
    // The config of the previous case has to go, because an empty config here stands for a file
    // that does not exist.
    cfgtest::fs::remove(bbs_ + "config.ra");
    if (!c.config.empty()) Write("config.ra", c.config);
    Write("messages.ra", board);
    ExportToMailbox(*editor_, c.type);
    EXPECT_TRUE(Logged(c.line)) << AllLines();
    EXPECT_FALSE(Logged("Mailbox Export beendet"));
    EXPECT_EQ(Read("messages.ra"), board);
  }
}

TEST_F(MailboxExportTest, AFailedWriteKeepsTheBbsFileAsItWas) {
  Write("config.ra", ConfigRa(0x200, bbs_, bbs_));
  const Bytes file = Pattern(224 * 2, 9);
  Write("messages.ra", file);
  AddArea("AREA.ONE", 1, 'H', 'E');
  // Board 4 lies behind the two existing records, so a successful export would have made the file
  // longer.
  AddArea("AREA.TWO", 4, 'H', 'E');
  zelmor::platform::FaultPlan plan;
  plan.path_contains = "messages.ra";
  plan.fail_write_at = 1;
  zelmor::platform::ArmFaultPlan(plan);
  ExportToMailbox(*editor_, 1);
  zelmor::platform::DisarmFaultPlan();
  EXPECT_TRUE(Logged("E:Mailbox export: Datei Schreib Fehler aufgetreten")) << AllLines();
  // The literal is split because the hex escape would otherwise take the following c as another
  // digit. 0x81 is the letter ü in the DOS code page.
  EXPECT_TRUE(
      Logged("speichere Backup zur\x81"
             "ck " +
             bbs_ + "messages.ra"))
      << AllLines();
  EXPECT_EQ(Read("messages.ra"), file);
  // The temporary file must be gone too, not only the board file intact.
  EXPECT_FALSE(cfgtest::fs::exists(bbs_ + "messages.ra.tmp"));
}

// --- Proboard ---

// The 2.12 fields that the export writes for `a` (aka index given).
void ApplyPb212(Bytes& rec, const Area& a, uint16_t aka) {
  // Bytes 85 and 86 are fixed at 2, so this fits echo areas only, and both callers pass one. Byte
  // 87 is 1 for Squish and 3 otherwise, which here means JAM.
  const AreaRecord& r = a.record();
  Word(rec, 0, r.Nr);
  Az(rec, 4, r.Desc.empty() ? r.AreaName : r.Desc);
  rec[85] = 2;
  rec[86] = 2;
  rec[87] = r.Basetyp == 'S' ? 1 : 3;
  Az(rec, 88, r.Path);
  if (rec[180] == 0 && rec[181] == 0) Word(rec, 180, 32000);
  if (rec[190] == 0 && rec[191] == 0) Word(rec, 190, 32000);
  Az(rec, 200, r.Origin);
  Word(rec, 262, aka);
  Word(rec, 266, r.Daysold);
  Word(rec, 268, r.Maxmsgs);
  // The tag has a field of its own besides the visible name at byte 4, and the export uses it to
  // recognise a record.
  Az(rec, 308, r.AreaName);
  rec[386] = r.Group == '*' ? 1 : 0;
}

TEST_F(MailboxExportTest, Proboard212MatchesByPathMovesAndWritesItsFields) {
  Bytes aka(8 * 3, '\0');
  Addr(aka, 0, 2, 240, 5810, 0);
  Addr(aka, 8, 2, 240, 1, 0);
  // The same address as in the first entry. Index 2 is expected later, so the last match counts
  // here as well.
  Addr(aka, 16, 2, 240, 5810, 0);
  Write("aka.pro", aka);
  const Bytes rec1 = Pattern(500, 1);
  Bytes rec2 = Pattern(500, 2);  // MOVED.ECHO's record, at the wrong board
  rec2[85] = 2;
  rec2[87] = 3;
  Az(rec2, 308, "moved.echo");
  Az(rec2, 88, "C:\\JAM\\MOVED");
  Az(rec2, 4, "MOVED.ECHO");
  Bytes rec3 = Pattern(500, 5);
  rec3[85] = 2;
  rec3[87] = 1;
  Az(rec3, 308, "squish.echo");
  Az(rec3, 88, "C:\\MSG\\SQUISH");
  Az(rec3, 4, "Old name");
  Word(rec3, 180, 0);
  Bytes rec4 = Pattern(500, 6);
  rec4[85] = 2;
  // Name, path and even the board number fit MOVED.ECHO, but the tag is another one. The export
  // must still take the record at board 2 and write it over this one.
  Az(rec4, 308, "OTHER.TAG");  // same name and path, another tag
  Az(rec4, 4, "MOVED.ECHO");
  rec4[87] = 3;
  Az(rec4, 88, "C:\\JAM\\MOVED");
  const Bytes file = rec1 + rec2 + rec3 + rec4;
  Write("messages.pb", file);

  Area* sq = AddArea("SQUISH.ECHO", 3, 'S', 'E');
  sq->mutable_record().Path = "c:\\msg\\squish";
  sq->mutable_record().Desc = "Old name";
  sq->mutable_record().Group = '*';
  Area* moved = AddArea("MOVED.ECHO", 4, 'J', 'E');
  moved->mutable_record().Path = "c:\\jam\\moved";
  // Neither this area nor the passthrough one may be exported, so the file keeps its four records,
  // 2000 bytes.
  AddArea("TOO.HIGH", 10001, 'J', 'E');
  AddArea("PASS", 5, 'P', 'E');  // not a Proboard base

  ExportToMailbox(*editor_, 3);
  ASSERT_TRUE(Logged("Mailbox Export beendet")) << AllLines();
  EXPECT_FALSE(Logged("E:AKA Datei nicht gefunden " + bbs_ + "aka.pro"));
  const Bytes out = Read("messages.pb");
  ASSERT_EQ(out.size(), 2000u);
  EXPECT_EQ(out.substr(0, 500), rec1);
  Bytes want3 = rec3;
  ApplyPb212(want3, *sq, 2);
  EXPECT_EQ(out.substr(1000, 500), want3);
  EXPECT_EQ(Word16(out, 1000 + 180), 32000);
  EXPECT_EQ(out[1000 + 386], 1);
  Bytes want4 = rec2;
  ApplyPb212(want4, *moved, 2);
  EXPECT_EQ(out.substr(1500, 500), want4) << "the record moves to the area's board";
  // As with RemoteAccess, the emptied board keeps the updated record, but here the whole name and
  // tag fields are zeroed, together with the first two words.
  Bytes want2 = want4;
  std::fill_n(want2.begin() + 4, 80, '\0');
  std::fill_n(want2.begin() + 308, 61, '\0');
  Word(want2, 0, 0);
  Word(want2, 2, 0);
  EXPECT_EQ(out.substr(500, 500), want2) << "the old board is emptied";
  EXPECT_EQ(Read("messages.bak"), file);
}

TEST_F(MailboxExportTest, Proboard200NewBoardAndMsgPathWithoutBackslash) {
  Bytes rec = Pattern(300, 4);
  rec[33] = 1;
  rec[35] = 2;
  // The stored path ends in a backslash and that of the area does not; the two must still be taken
  // as the same directory.
  Az(rec, 36, "C:\\MSG\\NET\\");
  Az(rec, 2, "NETMAIL");
  Write("msgareas.pb", rec);
  Area* net = AddArea("NETMAIL", 1, 'N', 'N');
  net->mutable_record().Path = "C:\\MSG\\NET";
  Area* high = AddArea("HIGH", 10001, 'J', 'L');

  ExportToMailbox(*editor_, 2);
  ASSERT_TRUE(Logged("Mailbox Export beendet")) << AllLines();
  // There is no aka.pb in this test, and its absence must not be reported as an error.
  EXPECT_FALSE(Logged("E:AKA Datei nicht gefunden " + bbs_ + "aka.pb"));
  const Bytes out = Read("msgareas.pb");
  // Board n is record n, so the single area at 10001 extends the file to 3,000,300 bytes.
  ASSERT_EQ(out.size(), 10001u * 300);
  Bytes want = rec;
  Word(want, 0, 1);
  Az(want, 2, "NETMAIL");
  want[33] = 1;
  want[34] = 1;
  want[35] = 2;
  // Shorter than the old path by the backslash, so the terminator lands on that byte.
  Az(want, 36, "C:\\MSG\\NET");
  if (want[123] == 0 && want[124] == 0) Word(want, 123, 32000);
  if (want[129] == 0 && want[130] == 0) Word(want, 129, 32000);
  Az(want, 135, "Origin of NETMAIL");
  // Proboard stores the full word, where RemoteAccess and Ezycom keep only the low byte.
  Word(want, 201, 0x0123);
  Word(want, 203, 777);
  Az(want, 243, "NETMAIL");
  want[281] = 0;
  EXPECT_EQ(out.substr(0, 300), want);
  // A new board starts from zeros, so each field that the export does not write must stay zero.
  Bytes fresh(300, '\0');
  Word(fresh, 0, 10001);
  Az(fresh, 2, "HIGH");
  fresh[35] = 3;
  Word(fresh, 123, 32000);
  Word(fresh, 129, 32000);
  Az(fresh, 135, high->GetOrigin());
  Word(fresh, 201, 0x0123);
  Word(fresh, 203, 777);
  Az(fresh, 243, "HIGH");
  EXPECT_EQ(out.substr(10000u * 300), fresh);
}

// --- Ezycom ---

Bytes ConfigEzy(const std::string& version, const std::string& sem_dir) {
  Bytes c(6144, '\0');
  Pstr(c, 0, version);
  Pstr(c, 1550, sem_dir);
  return c;
}

// The size varies with the Ezycom version under test. 2:240/5810 sits in slot 7, which is why the
// records are expected to hold 7 at byte 213.
Bytes ConstantEzy(size_t size) {
  Bytes c(size, '\0');
  Addr(c, 415 + 8 * 1, 2, 240, 1, 0);
  Addr(c, 415 + 8 * 7, 2, 240, 5810, 0);
  return c;
}

// Board 5 already exists and is updated, board 7 is new, and board 6 must appear as an empty
// record between them. The import afterwards reads the same file back.
TEST_F(MailboxExportTest, EzycomPassthroughKindsKeptNamesAndBoardImport) {
  Write("config.ezy", ConfigEzy("1.48 beta", bbs_));
  Write("constant.ezy", ConstantEzy(1609));
  Bytes rec5 = Pattern(272, 8);
  // An existing name must survive, although the area brings a new description.
  Pstr(rec5, 0, "Kept name");
  Pstr(rec5, 31, "PASS.ECHO");
  // The short tag is empty, so the export has to fill it; otherwise the old text would be kept out
  // of sight in the comparison.
  rec5[107] = 0;  // empty short tag
  rec5[120] = 3;
  rec5[123] = static_cast<char>(0xF0);
  Write("messages.ezy",
        Pattern(272, 1) + Pattern(272, 2) + Pattern(272, 3) + Pattern(272, 4) + rec5);
  Area* pass = AddArea("PASS.ECHO", 5, 'P', 'E');
  pass->mutable_record().Desc = "New description";
  pass->mutable_record().Flags = AreaFlag::kPassive | AreaFlag::kKillSeenBy;
  pass->mutable_record().Group = 'C';
  Area* local = AddArea("LOCAL", 7, 'E', 'L');
  // This group must leave byte 218 at zero, while the letter C of the other area is stored there.
  local->mutable_record().Group = '#';
  AddArea("TOO.HIGH", 1537, 'E', 'E');

  ExportToMailbox(*editor_, 8);
  ASSERT_TRUE(Logged("Mailbox Export beendet")) << AllLines();
  const Bytes out = Read("messages.ezy");
  ASSERT_EQ(out.size(), 7u * 272);
  Bytes want = rec5;
  Pstr(want, 107, "PASS.ECHO");
  want[120] = 4;
  want[121] = 0;
  // The export adds 0x04 to the 0xF0 already there, so the upper bits have to be preserved.
  want[123] = static_cast<char>(0xF4);
  want[125] = 0x23;
  want[126] = 0x45;
  Word(want, 127, 777);
  if (want[141] == 0 && want[142] == 0) Word(want, 141, 32000);
  if (want[151] == 0 && want[152] == 0) Word(want, 151, 32000);
  Pstr(want, 162, pass->GetOrigin());
  want[213] = 7;
  want[218] = 'C';
  EXPECT_EQ(out.substr(4 * 272, 272), want);
  EXPECT_EQ(out.substr(5 * 272, 272), Bytes(272, '\0'));
  Bytes fresh(272, '\0');
  Pstr(fresh, 0, "LOCAL");
  Pstr(fresh, 31, "LOCAL");
  Pstr(fresh, 107, "LOCAL");
  fresh[125] = 0x23;
  fresh[126] = 0x45;
  Word(fresh, 127, 777);
  Word(fresh, 141, 32000);
  Word(fresh, 151, 32000);
  Pstr(fresh, 162, local->GetOrigin());
  fresh[213] = 7;
  EXPECT_EQ(out.substr(6 * 272, 272), fresh);

  // Board numbers back: board 5 holds PASS.ECHO, which now has number 2.
  Area* other = AddArea("OTHER", 5, 'E', 'E');
  // A wrong number for PASS.ECHO, while OTHER sits on its board 5. The import must give 5 back and
  // set OTHER to 0, marking both as modified. LOCAL already agrees with board 7 and stays.
  pass->SetNr(2);
  editor_->settings().MailboxType = 8;
  ImportEzycomBoardNumbers(editor_.get());
  EXPECT_EQ(pass->record().Nr, 5);
  EXPECT_EQ(other->record().Nr, 0);
  EXPECT_TRUE(pass->modified());
  EXPECT_TRUE(other->modified());
  EXPECT_EQ(local->record().Nr, 7);
}

TEST_F(MailboxExportTest, EzycomVersionAndFrameRefusals) {
  Write("constant.ezy", ConstantEzy(1609));
  Write("messages.ezy", Pattern(272, 1));
  AddArea("AREA", 1, 'E', 'E');
  struct Case {
    uint16_t type;
    std::string version;
    const char* line;
  };
  const std::vector<Case> cases = {
      {8, "1.4", "E:Mailbox export: falsche Mailboxversion eingestellt"},
      {4, "1.10a", "E:Mailbox export: falsche Mailboxversion eingestellt"},
      {7, "9.99", "E:Mailbox export: Fehler aufgetreten, Fehlernummer 100"},  // short CONSTANT
      {12, "1.48", "E:keine Exportroutinen fuer Mailboxtyp gefunden"},
  };
  for (const Case& c : cases) {
    lines_.clear();
    Write("config.ezy", ConfigEzy(c.version, bbs_));
    // For type 7 the version is accepted and the constant file is cut to 1000 bytes, so the
    // failure comes from reading that file.
    Write("constant.ezy", ConstantEzy(c.type == 7 ? 1000 : 1609));
    ExportToMailbox(*editor_, c.type);
    EXPECT_TRUE(Logged(c.line)) << c.version << "\n" << AllLines();
    EXPECT_FALSE(Logged("Mailbox Export beendet"));
    EXPECT_EQ(Read("messages.ezy"), Pattern(272, 1));
  }
  lines_.clear();
  ExportToMailbox(*editor_, 13);
  // Type 13 ends without a single log line, unlike type 12, which reports that no export routine
  // exists.
  EXPECT_TRUE(lines_.empty());
}

TEST_F(MailboxExportTest, DirectoryComesFromTheEnvironmentWhenNotSet) {
  editor_->settings().MailboxPath.clear();
  Write("config.ezy", ConfigEzy("1.10", bbs_));
  Write("constant.ezy", ConstantEzy(1575));
  Write("messages.ezy", "");
  AddArea("AREA", 2, 'E', 'E');
  // The variable holds a full file name, so the export has to cut it back to the directory. The
  // program itself does not exist.
  setenv("EZY", (bbs_ + "ezycom.exe").c_str(), 1);
  ExportToMailbox(*editor_, 4);
  // Removed before the ASSERT, because a failure there leaves the test and later tests would still
  // see the variable.
  unsetenv("EZY");
  ASSERT_TRUE(Logged("Mailbox Export beendet")) << AllLines();
  // The area has number 2, so an empty first record is written in front of it.
  EXPECT_EQ(Read("messages.ezy").size(), 2u * 272);
}

}  // namespace

namespace {

// Runs the whole program with the MAILBOX command, so type, path and area come from the ini files
// rather than from an editor object.
TEST(MailboxBatch, MailboxWordExportsIntoTheConfiguredBbs) {
  cfgtest::CfgSetup setup;
  const std::string bbs = setup.cfg() + "ezy/";
  cfgtest::fs::create_directories(bbs);
  setup.WriteIni("[MAILBOX]\nMAILBOX=EZY_120\nMAILBOXPATH=" + bbs + "\n");
  cfgtest::WriteFile(setup.cfg() + "zlmarea.ini",
                     "[FIDO.TEST]\nNr=2\nBasetyp=E\nTyp=E\nGroup=A\nMainaka=2:240/5810\n"
                     "Desc=Fido Test\nLinkcount=0\n");
  cfgtest::WriteFile(bbs + "config.ezy", ConfigEzy("1.20", bbs));
  cfgtest::WriteFile(bbs + "constant.ezy", ConstantEzy(1607));
  cfgtest::WriteFile(bbs + "messages.ezy", Pattern(272, 6));
  const cfgtest::Result r = setup.Run({"MAILBOX"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Messageareas nach Ezycom exportieren"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Mailbox Export beendet"), std::string::npos) << r.out;
  const Bytes out = cfgtest::ReadFile(bbs + "messages.ezy");
  ASSERT_EQ(out.size(), 2u * 272);
  EXPECT_EQ(out.substr(0, 272), Pattern(272, 6));
  // The length byte 9 comes first, then the description from the ini file. The literal is split
  // because F would be read as part of the hex escape.
  EXPECT_EQ(out.substr(272, 10), std::string("\x09"
                                             "Fido Test",
                                             10));
  EXPECT_EQ(cfgtest::ReadFile(bbs + "messages.bak"), Pattern(272, 6));
}

}  // namespace
