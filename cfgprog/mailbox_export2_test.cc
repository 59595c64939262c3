// Maximus, Concord and Telegard exporters: golden records written by hand
// from the record layouts, exported into small files the tests make.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "baselib/log_hook.h"
#include "cfgprog/cfg_test_support.h"
#include "cfgprog/config_editor.h"
#include "cfgprog/mailbox_exporter.h"
#include "cfgprog/max_exporter.h"
#include "config/area.h"
#include "config/area_list.h"
#include "platform/fault_plan.h"
#include "platform/test_temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;
using zelmor::platform::TestTempDir;

// Checks the exporters by comparing whole files with expected images. A test writes configuration
// and board files into a temporary directory, makes an exporter on it and checks its status. It
// then calls ReadBoard, FillRecord and WriteBoard, which share one record buffer, and Commit last.
// The expected image is mostly a copy of the starting bytes with the changed fields patched in, so
// a stray write anywhere fails the comparison. The last fixture runs the same exporters through
// ExportToMailbox with a real editor.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// Replaces the whole file. The stream is a temporary, so it is flushed and closed at the end of
// the statement and an exporter made next sees all bytes.
void WriteAll(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Low byte first, whatever the host's byte order: 0x1A9E is stored as 9E 1A.
void Word(Bytes& b, size_t at, uint16_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = v >> 8;
}
// Low word first: 0x00004100 is stored as 00 41 00 00.
void DWord(Bytes& b, size_t at, uint32_t v) {
  Word(b, at, v & 0xFFFF);
  Word(b, at + 2, v >> 16);
}
// A length byte and the characters; the rest of the field stays.
void PStr(Bytes& b, size_t at, const std::string& s) {
  // One byte holds the length, so s must stay below 256 characters. An empty string changes this
  // byte alone.
  b[at] = static_cast<unsigned char>(s.size());
  std::memcpy(b.data() + at + 1, s.data(), s.size());
}
// Writes four words, eight bytes in all, in the order of the arguments.
void Addr(Bytes& b, size_t at, uint16_t z, uint16_t n, uint16_t f, uint16_t p) {
  Word(b, at, z);
  Word(b, at + 2, n);
  Word(b, at + 4, f);
  Word(b, at + 6, p);
}
// Non-zero filler, so that an untouched byte is told from a zeroed one.
Bytes Pattern(size_t size, unsigned seed) {
  Bytes b(size);
  // The remainder runs from 0 to 250, so adding 1 gives values from 1 to 251. With seed 3 the
  // first bytes are 4, 11 and 18; different seeds keep the files of one fixture apart.
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<unsigned char>((i * 7 + seed) % 251 + 1);
  return b;
}

// Sets only what the exporters need to tell areas apart; paths, limits and origin are left for the
// test to fill in.
std::unique_ptr<Area> MakeArea(const std::string& tag, uint16_t nr, char base, char typ) {
  auto a = std::make_unique<Area>(0);
  a->SetAreaName(tag);
  a->SetNr(nr);
  AreaRecord& r = a->mutable_record();
  r.Basetyp = base;
  r.Typ = typ;
  r.Group = 'A';
  return a;
}

// What the export loop does for an area whose board holds no record of it.
void ExportNew(MailboxExporter& ex, const Area& area) {
  // A failed ASSERT leaves only this helper, not the test that called it; the failure is still
  // recorded.
  ASSERT_TRUE(ex.AreaQualifies(area));
  (void)ex.ReadBoard(area.record().Nr);
  // FillRecord works on the buffer that ReadBoard prepared, so the read comes first. Its result is
  // ignored because the board may lie past the end, like board 6 in a file of three.
  ex.FillRecord(area);
  ASSERT_TRUE(ex.WriteBoard(area.record().Nr));
}

// Global because LogHook takes a plain function, which cannot carry a pointer to a test's own
// list.
std::vector<std::string> g_log;
void CaptureLog(int16_t level, std::string_view text, uint16_t) {
  g_log.push_back(std::to_string(level) + " " + std::string(text));
}
// Redirects the log for the life of the object and puts the old hook back afterwards. Each new
// capture empties g_log, so a check sees only lines logged since then.
struct LogCapture {
  LogCapture() {
    g_log.clear();
    old = LogHook;
    LogHook = &CaptureLog;
  }
  ~LogCapture() { LogHook = old; }
  // Compares the whole line, level included, as in "0 Mailbox Export beendet".
  bool Has(const std::string& line) const {
    for (const auto& l : g_log)
      if (l == line) return true;
    return false;
  }
  LogHookProc old;
};

// --- Maximus ---

TEST(MaximusExport, BlocksOfSquishAndMsgAreas) {
  // This area has no description, so its tag stands in the Desc line. The origin line carries the
  // main address, with the zero point left off.
  auto sq = MakeArea("TEST", 12, 'S', 'E');
  AreaRecord& s = sq->mutable_record();
  s.ReadLevel = 10;
  s.Path = "C:\\SQ\\TEST";
  s.Mainaka = {9, 999, 1, 0};
  s.Origin = "X";
  EXPECT_EQ(MaximusAreaBlock(*sq),
            "\r\nMsgArea 12\r\n     ACS   ZLMLevel10\r\n     Desc  TEST\r\n"
            "     Style Squish Echo Pub Realname \r\n     Tag   TEST\r\n"
            "     Path C:\\SQ\\TEST\r\n     Origin 9:999/1 . X\r\nEnd MsgArea\r\n");

  // The netmail block has no Tag line, and with no origin set it has no Origin line. The path
  // loses its closing backslash, and the two limits become Renum lines.
  auto msg = MakeArea("NETMAIL", 3, 'N', 'N');
  AreaRecord& m = msg->mutable_record();
  m.Path = "C:\\MSG\\NET\\";
  m.Desc = "Netmail";
  m.Maxmsgs = 500;
  m.Daysold = 30;
  EXPECT_EQ(MaximusAreaBlock(*msg),
            "\r\nMsgArea 3\r\n     ACS   ZLMLevel0\r\n     Desc  Netmail\r\n"
            "     Style *.MSG Net Pvt Realname \r\n     Path  C:\\MSG\\NET\r\n"
            "     Renum Max 500\r\n     Renum Days 30\r\nEnd MsgArea\r\n");
}

TEST(MaximusExport, WritesControlFileAndBackup) {
  TestTempDir tmp;
  const std::string dir = tmp.path() + "/";
  // The old content lets the test tell the backup, made when the exporter is created, from the new
  // file, which appears only at Commit.
  WriteAll(dir + "zlmmarea.ctl", Bytes{'o', 'l', 'd'});
  auto ex = MakeMaximusExporter(dir);
  ASSERT_EQ(ex->status(), 0);
  EXPECT_EQ(Text(ReadAll(dir + "zlmmarea.bak")), "old");

  auto jam = MakeArea("JAMAREA", 1, 'J', 'E');
  auto hud = MakeArea("HUDSON", 2, 'H', 'E');
  auto local = MakeArea("LOCAL", 4, 'S', 'L');
  local->mutable_record().Path = "/sq/local";
  // The Maximus exporter takes neither JAM nor Hudson areas; both are turned away before any
  // record is filled.
  EXPECT_FALSE(ex->AreaQualifies(*jam));
  EXPECT_FALSE(ex->AreaQualifies(*hud));
  ExportNew(*ex, *local);
  EXPECT_EQ(Text(ReadAll(dir + "zlmmarea.ctl")), "old");  // nothing before Commit
  ASSERT_TRUE(ex->Commit());
  EXPECT_EQ(Text(ReadAll(dir + "zlmmarea.ctl")),
            "\r\nMsgArea 4\r\n     ACS   ZLMLevel0\r\n     Desc  LOCAL\r\n"
            "     Style Squish Local Pub Pvt \r\n     Path /sq/local\r\nEnd MsgArea\r\n");
}

// --- Concord ---

constexpr size_t kCcSize = 500;

// A small Concord setup with three boards of 500 bytes and three addresses. The 28-byte address
// records start at 10435 + 64 = 10499, and ten filler bytes follow them to show whether the tail
// survives.
struct ConcordFiles {
  TestTempDir tmp;
  std::string dir = tmp.path() + "/";
  Bytes config = Pattern(10435 + 64 + 3 * 28 + 10, 3);
  Bytes areas = Pattern(3 * kCcSize, 5);

  ConcordFiles() {
    // Record size and highest board number, both read from the configuration by the exporter.
    Word(config, 16, kCcSize);
    DWord(config, 38, 3);
    config[853] = 1;
    // The number of address records that follow; it must agree with the file's length, or the
    // exporter refuses the configuration.
    config[10434] = 3;
    const size_t first = 10435 + 64;
    // The address lies 16 bytes into its record. The second one, 2:240/5810, is the one the
    // new-board test looks up.
    Addr(config, first + 16, 2, 240, 1, 0);
    Addr(config, first + 28 + 16, 2, 240, 5810, 0);
    Addr(config, first + 56 + 16, 9, 999, 1, 0);
    WriteFiles();
  }
  // Called again by tests that change the bytes. That has to happen before the exporter is made,
  // since it reads the configuration then.
  void WriteFiles() {
    WriteAll(dir + "CONFIG.DAT", config);
    WriteAll(dir + "MAREAS.DAT", areas);
  }
};

// The file ends after board 3 and the area asks for board 6, so boards 4 and 5 have to be created
// on the way.
TEST(ConcordExport, NewBoardBeyondTheEndFillsTheGap) {
  ConcordFiles f;
  auto ex = MakeConcordExporter(f.dir);
  ASSERT_EQ(ex->status(), 0);
  EXPECT_EQ(ReadAll(f.dir + "MAREAS.bak"), f.areas);

  auto area = MakeArea("FIDO.TEST", 6, 'J', 'E');
  AreaRecord& r = area->mutable_record();
  r.Path = "C:\\JAM\\TEST";
  r.Mainaka = {2, 240, 5810, 0};
  r.Origin = "Origin text";
  r.Daysold = 30;
  r.Daysold2 = 0x1234;
  r.Maxmsgs = 200;
  r.Group = 'c';
  ExportNew(*ex, *area);
  ASSERT_TRUE(ex->Commit());

  Bytes want = f.areas;
  want.resize(6 * kCcSize, 0);
  // Board 4 starts at 3 * 500 = 1500 and gets the two header words. Board 5, at 2000, is expected
  // to stay all zeros.
  Word(want, 1500, 0x1A9E);  // first board of the gap
  Word(want, 1502, 0x0503);
  // The exporter fills 405 bytes of a record; the other 95 of the new board are the zeros from
  // resize.
  Bytes rec(405, 0);
  Word(rec, 0, 0x1A9E);
  Word(rec, 2, 0x0503);
  DWord(rec, 4, 0x0001);
  rec[8] = 1;
  PStr(rec, 9, "C:\\JAM\\TEST");
  // With no description set, the tag serves as the description too.
  PStr(rec, 89, "FIDO.TEST");
  PStr(rec, 150, "FIDO.TEST");
  PStr(rec, 163, "AC");
  rec[184] = 1;
  rec[185] = 2;
  Word(rec, 216, 32000);
  Word(rec, 241, 32000);
  Word(rec, 263, 30);
  Word(rec, 265, 0x1234);
  Word(rec, 267, 200);
  // The position of the area's main address in the configuration, counted from 1.
  rec[271] = 2;
  PStr(rec, 273, "Origin text");
  PStr(rec, 344, "FIDO.TEST");
  // Board 6 starts at 5 * 500, as Concord boards count from 1.
  std::copy(rec.begin(), rec.end(), want.begin() + 2500);
  EXPECT_EQ(ReadAll(f.dir + "MAREAS.DAT"), want);

  Bytes cfg = f.config;
  // The highest board number rises from 3 to 6; every other configuration byte must stay.
  DWord(cfg, 38, 6);
  EXPECT_EQ(ReadAll(f.dir + "CONFIG.DAT"), cfg);
}

TEST(ConcordExport, MatchingRecordChangesOnlyItsFields) {
  ConcordFiles f;
  const size_t at = kCcSize;  // board 2
  PStr(f.areas, at + 344, "OTHER.ECHO");
  // A bit the exporter does not own. It has to survive, so adding 0x4000 for the type gives
  // 0x4100.
  DWord(f.areas, at + 4, 0x00000100);
  f.WriteFiles();
  auto ex = MakeConcordExporter(f.dir);
  ASSERT_EQ(ex->status(), 0);

  auto area = MakeArea("OTHER.ECHO", 2, 'H', '*');
  AreaRecord& r = area->mutable_record();
  r.Flags |= AreaFlag::kPassive;
  r.Group = '*';
  r.Desc = "Beschreibung";
  r.Mainaka = {1, 1, 1, 0};  // no such address: the number stays
  // Loads the record into the buffer that RecordMatchesArea and FillRecord then work on.
  ASSERT_TRUE(ex->ReadBoard(2));
  auto wrong = MakeArea("other.echo", 2, 'H', 'E');
  EXPECT_FALSE(ex->RecordMatchesArea(*wrong));
  ASSERT_TRUE(ex->RecordMatchesArea(*area));
  ex->FillRecord(*area);
  ASSERT_TRUE(ex->WriteBoard(2));
  ASSERT_TRUE(ex->Commit());

  // Starts from the old file, so any field not patched below, such as the address number at 271,
  // is required to stay as it was.
  Bytes want = f.areas;
  Word(want, at, 0x1A9E);
  Word(want, at + 2, 0x0503);
  DWord(want, at + 4, 0x00004100);  // passive: 0x0001 not set; "*": 0x4000
  want[at + 8] = 0;
  want[at + 183] = 2;
  PStr(want, at + 9, "");  // no Hudson path without a run object
  PStr(want, at + 89, "Beschreibung");
  PStr(want, at + 150, "OTHER.ECHO");
  want[at + 167] = 0;
  Word(want, at + 263, 0);
  Word(want, at + 265, 0);
  Word(want, at + 267, 0);
  PStr(want, at + 273, "");
  EXPECT_EQ(ReadAll(f.dir + "MAREAS.DAT"), want);
  EXPECT_EQ(ReadAll(f.dir + "CONFIG.DAT"), f.config);  // highest board 3 stays
}

TEST(ConcordExport, ClearBoardKeepsHeaderWordsAndTail) {
  ConcordFiles f;
  auto ex = MakeConcordExporter(f.dir);
  ASSERT_EQ(ex->status(), 0);
  // Fills the buffer with board 1, so the last check can show that clearing board 3 does not
  // disturb a record in use.
  ASSERT_TRUE(ex->ReadBoard(1));
  const std::string name = ex->GetRecordName();
  ex->ClearBoard(3);
  ASSERT_TRUE(ex->Commit());
  Bytes want = f.areas;
  // Only the first 405 bytes are zeroed, and then the header words go back in; the 95 bytes behind
  // them belong to the old record and stay.
  std::fill(want.begin() + 2 * kCcSize, want.begin() + 2 * kCcSize + 405, 0);
  Word(want, 1000, 0x1A9E);
  Word(want, 1002, 0x0503);
  EXPECT_EQ(ReadAll(f.dir + "MAREAS.DAT"), want);
  EXPECT_EQ(ex->GetRecordName(), name);  // the buffer of board 1 came back
}

TEST(ConcordExport, RefusesBadConfiguration) {
  {
    ConcordFiles f;
    // One byte less than the 405 the exporter fills, so each record would run into the next.
    Word(f.config, 16, 404);  // records would overlap
    f.WriteFiles();
    EXPECT_EQ(MakeConcordExporter(f.dir)->status(), 103);
  }
  {
    ConcordFiles f;
    f.config.resize(10435 + 64 + 28);  // three addresses announced, one there
    f.WriteFiles();
    EXPECT_EQ(MakeConcordExporter(f.dir)->status(), 102);
  }
  {
    TestTempDir tmp;
    EXPECT_EQ(MakeConcordExporter(tmp.path() + "/")->status(), 102);
  }
}

TEST(ConcordExport, FailedWriteLeavesTheOldFile) {
  ConcordFiles f;
  auto ex = MakeConcordExporter(f.dir);
  ASSERT_EQ(ex->status(), 0);
  auto area = MakeArea("NEW", 4, 'S', 'E');
  ExportNew(*ex, *area);
  {
    // The block limits the simulated full disk to Commit; the files are read back after it has
    // ended.
    zelmor::platform::FaultPlan plan;
    plan.disk_full = true;
    zelmor::platform::ScopedFaultPlan fault(plan);
    EXPECT_FALSE(ex->Commit());
  }
  EXPECT_EQ(ReadAll(f.dir + "MAREAS.DAT"), f.areas);
  EXPECT_EQ(ReadAll(f.dir + "CONFIG.DAT"), f.config);
  // An error status set from outside blocks later writes as well.
  ex->set_status(MailboxExporter::kWriteError);
  EXPECT_FALSE(ex->WriteBoard(4));  // refused once Status is set
}

// --- Telegard ---

constexpr size_t kTgSize = 380;

// A small Telegard setup: CONFIG.TG in the main directory points to data/, where the ten boards,
// the index and the network file lie. Boards count from 0 here, so board 2 starts at 2 * 380.
struct TelegardFiles {
  TestTempDir tmp;
  std::string dir = tmp.path() + "/";
  std::string data = tmp.path() + "/data/";
  Bytes config = Pattern(8612, 1);
  Bytes areas = Pattern(10 * kTgSize, 9);
  Bytes index;
  Bytes network = Pattern(1076, 4);

  TelegardFiles() {
    std::filesystem::create_directories(data);
    // The exporter finds the other files through this path, so it has to be in place before
    // WriteFiles.
    PStr(config, 2, data);
    // Index entries are 11 bytes. Entry 0 is blank, and the three added below become entries 1 to
    // 3.
    index.assign(11, 0);
    AddIndex("OLD", 4);
    // The same name twice, first free with -1 and then in use with 3, to show which of the two an
    // export updates.
    AddIndex("TEST", -1);
    AddIndex("TEST", 3);
    // Twenty addresses, 39 bytes apart. Only the one at index 2 is replaced with the areas' main
    // address, so the expected network number is 3.
    for (int i = 0; i < 20; ++i) Addr(network, i * 39, 1, 1, static_cast<uint16_t>(i), 0);
    Addr(network, 2 * 39, 2, 240, 5810, 0);
    PStr(network, 836, "NET100");
    PStr(network, 877, "NET141");
    network[1009] = 0;
    // These four bytes, the two strings above and the byte at 918 are what a new record takes over
    // from the network file.
    for (int i = 0; i < 4; ++i) network[831 + i] = static_cast<unsigned char>(i + 1);
    network[918] = 9;
    WriteFiles();
  }
  // A name field of 9 bytes, length byte included, then the board number; the name can have 8
  // characters at most. The filler 0xEE shows whether bytes after the name are left alone.
  void AddIndex(const std::string& name, int16_t nr) {
    Bytes rec(11, 0xEE);
    PStr(rec, 0, name);
    Word(rec, 9, static_cast<uint16_t>(nr));
    index.insert(index.end(), rec.begin(), rec.end());
  }
  void WriteFiles() {
    WriteAll(dir + "CONFIG.TG", config);
    WriteAll(data + "MAREAS.DAT", areas);
    WriteAll(data + "MAREAS.IDX", index);
    WriteAll(data + "NETWORK.DAT", network);
  }
};

// A Squish area that fits the fixture: its main address is in the network file, and the last part
// of its path, TEST, is a name in the index.
std::unique_ptr<Area> TgArea(const std::string& tag, uint16_t nr) {
  auto a = MakeArea(tag, nr, 'S', 'E');
  AreaRecord& r = a->mutable_record();
  r.Path = "C:\\SQUISH\\TEST";
  r.Mainaka = {2, 240, 5810, 0};
  r.Origin = "Origin";
  r.Maxmsgs = 300;
  r.Daysold2 = 0x0102;
  return a;
}

// Board 25 lies far past the ten in the file. Telegard leaves no gap: the record goes to the end
// and becomes board 10, and the index gets that number.
TEST(TelegardExport, NewAreaIsAppendedAndIndexed) {
  TelegardFiles f;
  auto ex = MakeTelegardExporter(f.dir);
  ASSERT_EQ(ex->status(), 0);
  EXPECT_EQ(ReadAll(f.data + "MAREAS.bak"), f.areas);
  auto area = TgArea("FIDO.TEST", 25);
  ExportNew(*ex, *area);
  ASSERT_TRUE(ex->Commit());

  Bytes rec(kTgSize, 0);
  PStr(rec, 0, "FIDO.TEST");
  // The path is split after its last backslash into directory and file name.
  PStr(rec, 41, "C:\\SQUISH\\");
  PStr(rec, 82, "TEST");
  PStr(rec, 100, "NET100");
  PStr(rec, 141, "NET141");
  PStr(rec, 182, "s35000");
  Word(rec, 264, 300);
  Word(rec, 266, 0x0102);
  rec[270] = 2;
  rec[271] = 3;
  PStr(rec, 274, "Origin");
  for (int i = 0; i < 4; ++i) rec[325 + i] = static_cast<unsigned char>(i + 1);
  rec[329] = 3;
  rec[339] = 9;
  Bytes want = f.areas;
  want.insert(want.end(), rec.begin(), rec.end());
  EXPECT_EQ(ReadAll(f.data + "MAREAS.DAT"), want);

  Bytes idx = f.index;
  // Entry 3 starts at 33, and its number lies 9 bytes further on, at 42.
  Word(idx, 3 * 11 + 9, 10);  // the used TEST entry, not the free one
  EXPECT_EQ(ReadAll(f.data + "MAREAS.IDX"), idx);
}

TEST(TelegardExport, MatchKeepsFilledFieldsAndOtherBytes) {
  TelegardFiles f;
  const size_t at = 2 * kTgSize;
  // The tag is in lower case, yet the record has to match FIDO.TEST; FillRecord then writes the
  // area's own spelling.
  PStr(f.areas, at, "fido.test");
  f.areas[at + 270] = 2;
  // A network field that already has content must win over the network file's value.
  PStr(f.areas, at + 100, "KEEP");
  f.areas[at + 325] = 0;  // empty: taken from the network
  f.WriteFiles();
  auto ex = MakeTelegardExporter(f.dir);
  ASSERT_EQ(ex->status(), 0);
  auto area = TgArea("FIDO.TEST", 2);
  ASSERT_TRUE(ex->ReadBoard(2));
  ASSERT_TRUE(ex->RecordMatchesArea(*area));
  // Changes the base type only for this check and sets it back, as FillRecord below needs the
  // Squish area.
  area->mutable_record().Basetyp = 'J';
  EXPECT_FALSE(ex->RecordMatchesArea(*area));  // JAM needs base byte 1
  area->mutable_record().Basetyp = 'S';
  ex->FillRecord(*area);
  ASSERT_TRUE(ex->WriteBoard(2));
  ASSERT_TRUE(ex->Commit());

  Bytes want = f.areas;
  PStr(want, at, "FIDO.TEST");
  PStr(want, at + 41, "C:\\SQUISH\\");
  PStr(want, at + 82, "TEST");
  Word(want, at + 264, 300);
  Word(want, at + 266, 0x0102);
  want[at + 271] = 3;
  PStr(want, at + 274, "Origin");
  // The only network byte filled in, because it was zero; the three after it hold filler and stay.
  want[at + 325] = 1;
  want[at + 329] = 3;
  EXPECT_EQ(ReadAll(f.data + "MAREAS.DAT"), want);
  Bytes idx = f.index;
  Word(idx, 3 * 11 + 9, 2);
  EXPECT_EQ(ReadAll(f.data + "MAREAS.IDX"), idx);
}

// A record moves from board 3 to board 7. The index entry that named board 3 has to follow it,
// with no second entry added.
TEST(TelegardExport, MovedRecordKeepsItsIndexEntry) {
  TelegardFiles f;
  PStr(f.areas, 3 * kTgSize, "FIDO.TEST");
  f.areas[3 * kTgSize + 270] = 2;
  PStr(f.areas, 3 * kTgSize + 82, "TEST");
  f.WriteFiles();
  auto ex = MakeTelegardExporter(f.dir);
  ASSERT_EQ(ex->status(), 0);
  auto area = TgArea("FIDO.TEST", 7);
  // What the export loop does for a record found at board 3.
  ASSERT_TRUE(ex->ReadBoard(3));
  ASSERT_TRUE(ex->RecordMatchesArea(*area));
  ex->FillRecord(*area);
  // The new place is written before the old one is cleared, while the buffer still holds the
  // record read from board 3.
  ASSERT_TRUE(ex->WriteBoard(7));
  ex->ClearBoard(3);
  ASSERT_TRUE(ex->Commit());
  const Bytes out = ReadAll(f.data + "MAREAS.DAT");
  // Telegard clears the whole 380 bytes, where Concord keeps its header words and tail.
  EXPECT_TRUE(std::all_of(out.begin() + 3 * kTgSize, out.begin() + 4 * kTgSize,
                          [](unsigned char c) { return c == 0; }));
  // Skips the length byte and takes the nine characters of the tag.
  EXPECT_EQ(Text(Bytes(out.begin() + 7 * kTgSize + 1, out.begin() + 7 * kTgSize + 10)),
            "FIDO.TEST");
  Bytes idx = f.index;
  Word(idx, 3 * 11 + 9, 7);
  EXPECT_EQ(ReadAll(f.data + "MAREAS.IDX"), idx);
}

TEST(TelegardExport, GroupLettersAndMissingNetworkFile) {
  TelegardFiles f;
  // Both files are optional: the exporter still starts with status 0, then leaves the network
  // fields alone and creates no index.
  std::filesystem::remove(f.data + "NETWORK.DAT");
  std::filesystem::remove(f.data + "MAREAS.IDX");
  auto ex = MakeTelegardExporter(f.dir);
  ASSERT_EQ(ex->status(), 0);
  auto area = TgArea("FIDO.TEST", 1);
  EXPECT_FALSE(ex->AreaQualifies(*MakeArea("H", 1, 'H', 'E')));
  EXPECT_FALSE(ex->AreaQualifies(*MakeArea("N", 1, 'N', 'E')));
  // Capital letters and '@' pass without a message; the lower-case 'c' below is reported. A fresh
  // capture on each pass keeps the checks apart.
  for (char g : {'C', '@'}) {
    LogCapture log;
    area->mutable_record().Group = g;
    ex->SetExtra(*area);
    EXPECT_TRUE(g_log.empty()) << g;
  }
  {
    LogCapture log;
    area->mutable_record().Group = 'c';
    ex->SetExtra(*area);
    EXPECT_TRUE(log.Has("-1 Group letter not supported by Telegard"));
  }
  area->mutable_record().Group = 'A';
  ASSERT_TRUE(ex->ReadBoard(1));
  ex->FillRecord(*area);
  ASSERT_TRUE(ex->WriteBoard(1));
  ASSERT_TRUE(ex->Commit());
  const Bytes out = ReadAll(f.data + "MAREAS.DAT");
  // Network fields, the network number and the origin stay as they were.
  for (size_t off : {size_t{100}, size_t{274}, size_t{325}, size_t{329}, size_t{339}})
    EXPECT_EQ(out[kTgSize + off], f.areas[kTgSize + off]) << off;
  EXPECT_FALSE(std::filesystem::exists(f.data + "MAREAS.IDX"));
}

// Each block has its own files and its own fault, so one failure cannot cause the next. The files
// are written before the fault plan starts, which leaves the exporter alone to meet it.
TEST(TelegardExport, ConfigurationErrors) {
  {
    TelegardFiles f;
    LogCapture log;
    zelmor::platform::FaultPlan plan;
    plan.lock_held = true;
    zelmor::platform::ScopedFaultPlan fault(plan);
    EXPECT_EQ(MakeTelegardExporter(f.dir)->status(), 4);
    EXPECT_TRUE(log.Has("0 Config Files locked, export aborted"));
  }
  {
    TelegardFiles f;
    zelmor::platform::FaultPlan plan;
    // Only the first read fails, which is enough to stop the exporter with status 3.
    plan.read_fail_count = 1;
    plan.read_error = 30;
    zelmor::platform::ScopedFaultPlan fault(plan);
    EXPECT_EQ(MakeTelegardExporter(f.dir)->status(), 3);
  }
  {
    // An empty directory without CONFIG.TG gives 5; a missing MAREAS.DAT with a good
    // configuration, as in the last block, gives 102.
    TestTempDir tmp;
    EXPECT_EQ(MakeTelegardExporter(tmp.path() + "/")->status(), 5);
  }
  {
    TelegardFiles f;
    std::filesystem::remove(f.data + "MAREAS.DAT");
    EXPECT_EQ(MakeTelegardExporter(f.dir)->status(), 102);
  }
}

}  // namespace

// --- through the export driver ---

namespace {

// Runs a real editor on a temporary configuration, with the mailbox path set to its own bbs
// directory, so ExportToMailbox finds the files each test puts there.
class MailboxDriver2Test : public ::testing::Test {
 protected:
  MailboxDriver2Test() {
    // Set before the editor is made and removed only after it is gone, so the editor never runs
    // without it.
    setenv("ZELMOR", setup_.cfg().c_str(), 1);
    editor_ = std::make_unique<ConfigEditor>();
    editor_->Start();
    EXPECT_EQ(editor_->status(), 0);
    bbs_ = setup_.cfg() + "bbs/";
    std::filesystem::create_directories(bbs_);
    editor_->settings().MailboxPath = bbs_;
  }
  ~MailboxDriver2Test() override {
    // Reset by hand: as a member the editor would outlive this body, and so the variable that
    // unsetenv removes.
    editor_.reset();
    unsetenv("ZELMOR");
  }
  // The area is released into the list; the plain pointer returned is for further changes by the
  // test.
  Area* Add(std::unique_ptr<Area> a) {
    Area* p = a.release();
    EXPECT_TRUE(editor_->area_list()->Insert(p));
    return p;
  }

  cfgtest::CfgSetup setup_;
  std::unique_ptr<ConfigEditor> editor_;
  std::string bbs_;
};

TEST_F(MailboxDriver2Test, MaximusControlFileAndBanner) {
  auto s = MakeArea("SQ.ECHO", 5, 'S', 'E');
  s->mutable_record().Path = "/sq/echo";
  Add(std::move(s));
  // The JAM area is in the list but not in the expected file: the driver skips areas the exporter
  // does not take.
  Add(MakeArea("JAM.ECHO", 6, 'J', 'E'));
  LogCapture log;
  ExportToMailbox(*editor_, 5);
  EXPECT_TRUE(log.Has("0 Zelmor erstellt eine  ZLMMAREA.CTL"));
  EXPECT_TRUE(log.Has("0 Mailbox Export beendet"));
  EXPECT_EQ(Text(ReadAll(bbs_ + "zlmmarea.ctl")),
            "\r\nMsgArea 5\r\n     ACS   ZLMLevel0\r\n     Desc  SQ.ECHO\r\n"
            "     Style Squish Echo Pub Realname \r\n     Tag   SQ.ECHO\r\n"
            "     Path /sq/echo\r\nEnd MsgArea\r\n");
}

// The area is configured as board 9 while its record lies at board 7. The driver has to find it by
// tag, write it to 9 and empty 7.
TEST_F(MailboxDriver2Test, ConcordRecordMovesToItsNumber) {
  ConcordFiles f;
  Bytes areas = Pattern(10 * kCcSize, 5);   // board 9 holds another area
  // Board 7 starts at 6 * 500, and the tag the exporter compares lies 344 bytes into the record.
  PStr(areas, 6 * kCcSize + 344, "MOVED");  // board 7
  f.areas = areas;
  WriteAll(bbs_ + "CONFIG.DAT", f.config);
  WriteAll(bbs_ + "MAREAS.DAT", areas);
  Add(MakeArea("MOVED", 9, 'J', 'E'));
  ExportToMailbox(*editor_, 10);
  const Bytes out = ReadAll(bbs_ + "MAREAS.DAT");
  // Board 9 already exists, so the file neither grows nor shrinks.
  ASSERT_EQ(out.size(), 10 * kCcSize);
  // Board 9 starts at 8 * 500; 345 skips the length byte, and five characters are the tag.
  EXPECT_EQ(Text(Bytes(out.begin() + 8 * kCcSize + 345, out.begin() + 8 * kCcSize + 350)), "MOVED");
  // Board 7 emptied: header words, zeros, the bytes behind 405 kept.
  EXPECT_EQ(out[6 * kCcSize], 0x9E);
  EXPECT_EQ(out[6 * kCcSize + 344], 0);
  EXPECT_TRUE(std::equal(out.begin() + 6 * kCcSize + 405, out.begin() + 7 * kCcSize,
                         areas.begin() + 6 * kCcSize + 405));
  EXPECT_EQ(ReadAll(bbs_ + "MAREAS.bak"), areas);
  // The low byte of the highest board number, raised from 3 to 9 by the write to board 9; it
  // follows the boards written, not the ten in the file.
  EXPECT_EQ(ReadAll(bbs_ + "CONFIG.DAT")[38], 9);
}

}  // namespace
