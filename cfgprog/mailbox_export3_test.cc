// Mailbox export run again on its own output: for every BBS type a small
// set of files built from the record layouts, three exports with an area
// renumbered between the first two, the records read back by layout.
// Also the boards a file cannot hold, a failure while the files are
// replaced, and the Hudson conflict of the Ezycom board import.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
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

namespace fs = std::filesystem;
using Bytes = std::string;

using cfgtest::Pstr;
using cfgtest::Word;
// Fills eight bytes from offset at, so the buffer must already reach at + 8. The point is fixed at
// zero, matching the Mainaka that AddArea gives its areas.
void Addr(Bytes& b, size_t at, uint16_t zone, uint16_t net, uint16_t node) {
  Word(b, at, zone);
  Word(b, at + 2, net);
  Word(b, at + 4, node);
  Word(b, at + 6, 0);
}
// The modulo keeps each value between 1 and 251, so no byte is zero. With seed 1 the first byte is
// 2, and index 36 gives 253 % 251 + 1 = 3. A field left in the pattern therefore counts as filled
// until a test clears it.
Bytes Pattern(size_t size, int seed) {
  Bytes b(size, '\0');
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<char>((i * 7 + seed) % 251 + 1);
  return b;
}
// A record of the pattern whose name field of the layout is empty.
Bytes Unnamed(size_t size, int seed, size_t name_at) {
  Bytes b = Pattern(size, seed);
  // One zero byte empties both kinds of name: it is the length of a prefixed string and the
  // terminator of a zero-terminated one. The rest of the pattern stays behind it.
  b[name_at] = '\0';
  return b;
}

// Where the name of a board record lies, by the record layouts.
struct NameField {
  // For a length-prefixed name this is the position of the length byte, and the text starts one
  // byte later.
  size_t offset;
  bool zero_terminated;  // else length-prefixed
  // ReadName uses the width only to bound the search in zero-terminated fields; a prefixed name
  // carries its own length.
  size_t width;
};

// Takes one record, not the whole file, because the offsets count from the start of the record.
std::string ReadName(const Bytes& rec, const NameField& f) {
  if (f.zero_terminated) {
    const size_t end = rec.find('\0', f.offset);
    // Without a terminator find returns npos, and min then cuts the name at the field width. For
    // Proboard 2.00, with offset 2 and width 31, the text ends at byte 33 at the latest.
    return rec.substr(f.offset, std::min(end, f.offset + f.width) - f.offset);
  }
  // The cast keeps a length byte above 127 from turning into a huge size where char is signed.
  return rec.substr(f.offset + 1, static_cast<uint8_t>(rec[f.offset]));
}

struct BbsType {
  const char* label;
  uint16_t type;
  char base;                 // base type of the test areas
  std::string board_file;    // relative to the BBS directory
  // Zero is also set for RemoteAccess 2.50, so that the test writes no starting board file for it
  // and checks its records in a branch of their own.
  size_t record_size;        // 0: a text file
  size_t first_board_at;     // byte offset of board 1 (Telegard counts from 0)
  NameField name;
  // Gets the directory with its trailing slash and must run before the first export, which reads
  // these files.
  std::function<void(const std::string& dir)> make;  // the other files
};

// The version word has to suit the type being exported: 0x200 for type 1 and 0x250 for type 6,
// else the export refuses to run.
void MakeRa(const std::string& dir, uint16_t version) {
  Bytes c(6331, '\0');
  Word(c, 0, version);
  Pstr(c, 1056, dir);
  Addr(c, 1178, 2, 240, 5810);
  Pstr(c, 3027, dir + "sem/");
  // The semaphore directory exists but stays empty, since a RABUSY file in it would make the
  // export stop with a user online.
  fs::create_directories(dir + "sem");
  cfgtest::WriteFile(dir + "config.ra", c);
}

// Ezycom spreads its setup over two files: version and semaphore path come from config.ezy, the
// addresses from constant.ezy.
void MakeEzy(const std::string& dir) {
  Bytes c(6144, '\0');
  Pstr(c, 0, "1.10");
  Pstr(c, 1550, dir + "sem/");
  fs::create_directories(dir + "sem");
  cfgtest::WriteFile(dir + "config.ezy", c);
  Bytes k(1575, '\0');
  // The address goes into the second eight-byte slot of the table; the first one stays all zero.
  Addr(k, 415 + 8, 2, 240, 5810);
  cfgtest::WriteFile(dir + "constant.ezy", k);
}

void MakeConcord(const std::string& dir) {
  // The file is filled with non-zero bytes, so the positions set below have to be given their
  // values explicitly. An address record of 28 bytes follows the first 10435.
  Bytes c = Pattern(10435 + 28, 3);
  Word(c, 16, 500);
  Word(c, 38, 2);
  Word(c, 40, 0);
  c[853] = 0;
  c[10434] = 1;
  Addr(c, 10435 + 16, 2, 240, 5810);
  cfgtest::WriteFile(dir + "CONFIG.DAT", c);
}

// Creates the data directory, names it in CONFIG.TG and puts the index and the network file there.
// The caller writes MAREAS.DAT into the same directory, so this has to run first.
void MakeTelegard(const std::string& dir) {
  fs::create_directories(dir + "data");
  Bytes c(8612, '\0');
  Pstr(c, 2, dir + "data/");
  cfgtest::WriteFile(dir + "CONFIG.TG", c);
  // The index starts with one blank 11-byte entry, record 0; entries for exported areas come after
  // it.
  Bytes idx(11, '\0');
  cfgtest::WriteFile(dir + "data/MAREAS.IDX", idx);
  Bytes net(1076, '\0');
  Addr(net, 0, 2, 240, 5810);
  cfgtest::WriteFile(dir + "data/NETWORK.DAT", net);
}

const std::vector<BbsType>& Types() {
  // Built once on first use and then shared read-only by the tests.
  static const std::vector<BbsType> kTypes = {
      {"RemoteAccess 2.0x", 1, 'H', "messages.ra", 224, 0, {4, false, 40},
       [](const std::string& d) { MakeRa(d, 0x200); }},
      {"RemoteAccess 2.50", 6, 'J', "messages.ra", 0, 0, {4, false, 40},
       [](const std::string& d) { MakeRa(d, 0x250); }},
      {"Proboard 2.00", 2, 'H', "msgareas.pb", 300, 0, {2, true, 31},
       [](const std::string& d) {
         // One address of eight bytes is the whole file. Proboard 2.00 reads it from aka.pb,
         // version 2.12 from aka.pro.
         Bytes aka(8, '\0');
         Addr(aka, 0, 2, 240, 5810);
         cfgtest::WriteFile(d + "aka.pb", aka);
       }},
      {"Proboard 2.12", 3, 'S', "messages.pb", 500, 0, {4, true, 80},
       [](const std::string& d) {
         Bytes aka(8, '\0');
         Addr(aka, 0, 2, 240, 5810);
         cfgtest::WriteFile(d + "aka.pro", aka);
       }},
      {"Ezycom 1.10", 4, 'E', "messages.ezy", 272, 0, {31, false, 75}, MakeEzy},
      {"Maximus 3.0", 5, 'S', "zlmmarea.ctl", 0, 0, {0, false, 0}, [](const std::string&) {}},
      {"Concord", 10, 'J', "MAREAS.DAT", 500, 0, {344, false, 60}, MakeConcord},
      // Telegard: board n is record n from 0.
      {"Telegard", 11, 'S', "data/MAREAS.DAT", 380, 380, {0, false, 40}, MakeTelegard},
  };
  return kTypes;
}

// A test picks a directory with NewBbsDir, fills it, adds its areas and calls ExportToMailbox,
// which takes path and areas from editor_. The log gathers in lines_ over several runs, so a test
// that wants to look at one run has to clear it first.
class MailboxRerunTest : public cfgtest::EditorTest {
 protected:
  std::string NewBbsDir(const std::string& name) {
    // The trailing slash is needed because file names are appended to this string directly.
    const std::string dir = setup_.cfg() + name + "/";
    fs::create_directories(dir);
    editor_->settings().MailboxPath = dir;
    return dir;
  }
  // The loops reuse one editor for several BBS types, so the areas of the previous type, with
  // their other base type, have to go first.
  void ClearAreas() {
    AreaList* list = editor_->area_list();
    list->FreeAll();
  }
  // The area list takes the new object; the test keeps the pointer only to change the area later
  // or to read its number back.
  Area* AddArea(const std::string& tag, uint16_t nr, char base) {
    auto* a = new Area();
    a->SetAreaName(tag);
    a->SetNr(nr);
    AreaRecord& r = a->mutable_record();
    r.Basetyp = base;
    r.Typ = 'E';
    r.Group = 'A';
    // The same address that the Make functions write, so that the export can find it in the BBS
    // setup.
    r.Mainaka = FtnAddress{2, 240, 5810, 0};
    // Each tag gets its own path, so that two areas cannot be mistaken for each other by their
    // message base.
    r.Path = setup_.cfg() + "base/" + tag;
    r.Maxmsgs = 100;
    // A non-fatal check, because the ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(editor_->area_list()->Insert(a));
    return a;
  }
  // Every file of the BBS directory and its bytes; the ".bak" copies are
  // those of the run before.
  static std::map<std::string, Bytes> Snapshot(const std::string& dir) {
    std::map<std::string, Bytes> files;
    // The search goes into subdirectories, since Telegard keeps its board files in data/.
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      // After the second run the backup holds MOVED at board 4, after the third at board 12.
      // Comparing it would report a change although the real files are equal.
      if (e.is_regular_file() && e.path().extension() != ".bak")
        files[e.path().string()] = cfgtest::ReadFile(e.path().string());
    }
    return files;
  }
  // The names of the files that differ between two snapshots.
  static std::string Changed(const std::map<std::string, Bytes>& a,
                             const std::map<std::string, Bytes>& b) {
    // The first pass finds new and altered files, the second those that disappeared. An empty
    // result means that both snapshots are equal.
    std::string names;
    for (const auto& [name, bytes] : b) {
      auto it = a.find(name);
      if (it == a.end() || it->second != bytes) names += name + " ";
    }
    for (const auto& [name, bytes] : a) {
      if (b.find(name) == b.end()) names += name + "(gone) ";
    }
    return names;
  }
  // Matches a part of a line, so tests can leave out the variable end of a message.
  bool Logged(const std::string& part) const {
    for (const std::string& l : lines_) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

// Names of all records of a board file, by board.
std::vector<std::string> Names(const Bytes& file, const BbsType& t) {
  std::vector<std::string> names;
  // Reads whole records only and ignores a shorter rest at the end. The record size must not be
  // zero, or the loop would never advance.
  for (size_t at = 0; at + t.record_size <= file.size(); at += t.record_size) {
    names.push_back(ReadName(file.substr(at, t.record_size), t.name));
  }
  return names;
}

int Count(const std::vector<std::string>& names, const std::string& name) {
  return static_cast<int>(std::count(names.begin(), names.end(), name));
}

// The start file has two boards: IN.FILE at 2 lies inside it, while MOVED at 4 and BEYOND at 7 lie
// past its end. Run one adds them, run two follows the renumbering of MOVED to 12, and run three
// has nothing left to do.
TEST_F(MailboxRerunTest, EveryExporterFindsItsRecordsAgainAndRewritesNothingNew) {
  for (const BbsType& t : Types()) {
    SCOPED_TRACE(t.label);
    ClearAreas();
    lines_.clear();
    const std::string dir = NewBbsDir("bbs" + std::to_string(t.type));
    // Must come before the board file is written, because for Telegard it creates the data
    // directory that the file goes into.
    t.make(dir);
    // Two records of another program, without names, that must stay.
    Bytes start;
    if (t.record_size != 0) {
      start = Unnamed(t.record_size, 1, t.name.offset) + Unnamed(t.record_size, 2, t.name.offset);
      cfgtest::WriteFile(dir + t.board_file, start);
    }
    AddArea("IN.FILE", 2, t.base);
    Area* moved = AddArea("MOVED", 4, t.base);
    AddArea("BEYOND", 7, t.base);

    ExportToMailbox(*editor_, t.type);
    // A failed ASSERT ends the whole test, so the BBS types after this one are not tried.
    ASSERT_TRUE(Logged("Mailbox Export beendet")) << AllLines();
    ASSERT_FALSE(Logged("Schreib Fehler")) << AllLines();
    // The area's number now lies beyond the end of the file: its record
    // must be found, not made a second time.
    moved->SetNr(12);
    ExportToMailbox(*editor_, t.type);
    // The comparison starts after the second run, because that run still has to change files for
    // the new number.
    const auto second = Snapshot(dir);
    ExportToMailbox(*editor_, t.type);
    const auto third = Snapshot(dir);
    EXPECT_EQ(Changed(second, third), "") << "the third run changed these files";
    ASSERT_FALSE(Logged("Schreib Fehler")) << AllLines();

    const Bytes out = cfgtest::ReadFile(dir + t.board_file);
    if (t.type == 5) {  // a text file: one block per area
      // Equal first and last positions mean at most one block. They are also equal when both are
      // npos, which the next check rules out.
      EXPECT_EQ(out.find("MsgArea 12"), out.rfind("MsgArea 12"));
      EXPECT_NE(out.find("MsgArea 12"), std::string::npos);
      continue;
    }
    if (t.record_size == 0) {  // RA 2.50: records in any order
      // Carries the real record size of 224, because Names cannot step through a file with the
      // zero from the table.
      const BbsType ra{t.label, 6, 'J', "", 224, 0, t.name, nullptr};
      const std::vector<std::string> names = Names(out, ra);
      for (const char* tag : {"IN.FILE", "MOVED", "BEYOND"}) EXPECT_EQ(Count(names, tag), 1) << tag;
      const Bytes rdx = cfgtest::ReadFile(dir + "messages.rdx");
      // The index has one 16-bit entry per board, so board 12 is at (12 - 1) * 2 = 22 and needs a
      // file of at least 24 bytes.
      ASSERT_GE(rdx.size(), 24u);
      const uint16_t place = static_cast<uint8_t>(rdx[22]) | (static_cast<uint8_t>(rdx[23]) << 8);
      // Places count from 1 and zero means no record, so this check also protects the subtraction
      // below.
      ASSERT_GE(place, 1);
      EXPECT_EQ(names[place - 1], "MOVED");
      continue;
    }
    const std::vector<std::string> names = Names(out, t);
    // A count of one shows two things: the area was exported, and the renumbering left no second
    // copy.
    for (const char* tag : {"IN.FILE", "MOVED", "BEYOND"}) EXPECT_EQ(Count(names, tag), 1) << tag;
    // Only the first starting record is compared, because with numbered boards the second one is
    // board 2 and goes to IN.FILE.
    EXPECT_EQ(out.substr(0, t.record_size), start.substr(0, t.record_size))
        << "a foreign record changed";
    if (t.type == 11) {
      // Appended records stay where they are; the file grew by three.
      EXPECT_EQ(out.size(), 5 * t.record_size);
      continue;
    }
    const size_t board = t.first_board_at / t.record_size;
    EXPECT_EQ(names[board + 1], "IN.FILE");
    EXPECT_EQ(names[board + 6], "BEYOND");
    // Names are counted from zero, so board 12 is entry 11. The old place, board 4, is entry 3 and
    // must still exist, only without a name.
    EXPECT_EQ(names[board + 11], "MOVED");
    EXPECT_EQ(names[board + 3], "") << "the old board was not emptied";
  }
}

// The numbers 9 and 6 do not decide the place here: both areas are appended behind the four
// existing records, as records 4 and 5, and later runs must find them there.
TEST_F(MailboxRerunTest, Telegard_ThreeRunsKeepOneRecordPerAreaAndItsIndexEntry) {
  const std::string dir = NewBbsDir("tg");
  MakeTelegard(dir);
  const Bytes start = Pattern(380 * 4, 3);
  cfgtest::WriteFile(dir + "data/MAREAS.DAT", start);
  Area* net = AddArea("NET.MAIL", 9, 'J');
  net->mutable_record().Typ = 'N';
  AddArea("ECHO.ONE", 6, 'S');
  std::vector<size_t> sizes;
  for (int run = 0; run < 3; ++run) {
    ExportToMailbox(*editor_, 11);
    sizes.push_back(cfgtest::ReadFile(dir + "data/MAREAS.DAT").size());
  }
  // The first run adds two records to the four, giving 2280 bytes, and the other two runs add
  // none.
  EXPECT_EQ(sizes, (std::vector<size_t>{380 * 6, 380 * 6, 380 * 6}));
  const Bytes out = cfgtest::ReadFile(dir + "data/MAREAS.DAT");
  EXPECT_EQ(out.substr(0, 380 * 4), start) << "other records were changed";
  EXPECT_EQ(ReadName(out.substr(4 * 380, 380), {0, false, 40}), "NET.MAIL");
  EXPECT_EQ(ReadName(out.substr(5 * 380, 380), {0, false, 40}), "ECHO.ONE");
  // MAREAS.IDX: record 0, then one entry per base file, pointing at it.
  const Bytes idx = cfgtest::ReadFile(dir + "data/MAREAS.IDX");
  ASSERT_EQ(idx.size(), 3u * 11);
  EXPECT_EQ(ReadName(idx.substr(11, 11), {0, false, 8}), "NET.MAIL");
  // Byte 9 of an entry holds the record number counted from zero. NET.MAIL is the fifth record,
  // hence 4.
  EXPECT_EQ(idx[11 + 9], 4);
  EXPECT_EQ(ReadName(idx.substr(22, 11), {0, false, 8}), "ECHO.ONE");
  EXPECT_EQ(idx[22 + 9], 5);
}

// The record that matches the number of SECOND already belongs to FIRST. SECOND must go to record
// 2 instead, and the second run must find it there rather than fall back to its number.
TEST_F(MailboxRerunTest, Telegard_NeverOverwritesAnotherAreasRecord) {
  const std::string dir = NewBbsDir("tg2");
  MakeTelegard(dir);
  cfgtest::WriteFile(dir + "data/MAREAS.DAT", Unnamed(380, 1, 0));
  AddArea("FIRST", 3, 'S');   // appended at 1
  AddArea("SECOND", 1, 'S');  // its own board holds FIRST
  ExportToMailbox(*editor_, 11);
  ExportToMailbox(*editor_, 11);
  const Bytes out = cfgtest::ReadFile(dir + "data/MAREAS.DAT");
  ASSERT_EQ(out.size(), 3u * 380);
  EXPECT_EQ(ReadName(out.substr(380, 380), {0, false, 40}), "FIRST");
  EXPECT_EQ(ReadName(out.substr(760, 380), {0, false, 40}), "SECOND");
}

TEST_F(MailboxRerunTest, BoardsTheFileCannotHoldAreSkippedTheOthersExported) {
  struct Case {
    uint16_t type;
    char base;
    // The limit depends on the type: Proboard 2.12 refuses 10001, while version 2.00 exports the
    // same number.
    uint16_t too_high;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {6, 'J', 60001, [](const std::string& d) { MakeRa(d, 0x250); }},
      {4, 'E', 1537, MakeEzy},
      {3, 'S', 10001, [](const std::string&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ClearAreas();
    lines_.clear();
    const std::string dir = NewBbsDir("high" + std::to_string(c.type));
    c.make(dir);
    // Ezycom starts here with an empty board file, the other two types with none at all.
    if (c.type == 4) cfgtest::WriteFile(dir + "messages.ezy", "");
    AddArea("TOO.HIGH", c.too_high, c.base);
    AddArea("VALID", 3, c.base);
    ExportToMailbox(*editor_, c.type);
    EXPECT_TRUE(Logged("E:Area TOO.HIGH: Board " + std::to_string(c.too_high) + " passt nicht"))
        << AllLines();
    EXPECT_FALSE(Logged("Schreib Fehler")) << AllLines();
    // Skipping an area is no write failure, so no backup may be restored either.
    EXPECT_FALSE(Logged("Backup nicht lesbar")) << AllLines();
    const std::string file = c.type == 6 ? "messages.ra" : c.type == 4 ? "messages.ezy" : "messages.pb";
    const Bytes out = cfgtest::ReadFile(dir + file);
    // Searches the raw bytes, because the name has a different offset in each of the three
    // formats.
    EXPECT_NE(out.find("VALID"), std::string::npos) << "the valid area was not exported";
    EXPECT_EQ(out.find("TOO.HIGH"), std::string::npos);
  }
}

// A failure while the files are replaced: every BBS file stays as it was,
// and a file that did not exist is not left behind.
TEST_F(MailboxRerunTest, AFailedReplaceLeavesEveryFileAsItWas) {
  const std::string dir = NewBbsDir("ra250");
  MakeRa(dir, 0x250);
  AddArea("ECHO.ONE", 2, 'J');
  zelmor::platform::FaultPlan plan;
  // The index is the second of the two files, so failing it shows whether messages.ra was replaced
  // too early. The text also matches the temporary name messages.rdx.tmp.
  plan.path_contains = "messages.rdx";
  plan.fail_write_at = 1;
  zelmor::platform::ArmFaultPlan(plan);
  ExportToMailbox(*editor_, 6);
  // Disarmed right after the export, so that the later run and the file reads of the test work
  // normally.
  zelmor::platform::DisarmFaultPlan();
  EXPECT_TRUE(Logged("E:Mailbox export: Datei Schreib Fehler aufgetreten")) << AllLines();
  EXPECT_FALSE(Logged("Backup nicht lesbar")) << AllLines();
  EXPECT_FALSE(fs::exists(dir + "messages.ra"));
  EXPECT_FALSE(fs::exists(dir + "messages.rdx"));

  // With files there: the area file is not replaced when its index fails.
  lines_.clear();
  // A run without a fault creates both files, which are then the state to be kept.
  ExportToMailbox(*editor_, 6);
  const auto before = Snapshot(dir);
  // The extra area gives the next run something new to write; otherwise unchanged files would
  // prove nothing.
  AddArea("ECHO.TWO", 3, 'J');
  zelmor::platform::ArmFaultPlan(plan);
  ExportToMailbox(*editor_, 6);
  zelmor::platform::DisarmFaultPlan();
  auto after = Snapshot(dir);
  EXPECT_TRUE(Logged("E:Mailbox export: Datei Schreib Fehler aufgetreten")) << AllLines();
  // The index operator gives an empty string for a file that is gone, so a lost file shows up here
  // as a difference.
  EXPECT_EQ(after[dir + "messages.ra"], before.at(dir + "messages.ra"));
  EXPECT_EQ(after[dir + "messages.rdx"], before.at(dir + "messages.rdx"));
  EXPECT_FALSE(fs::exists(dir + "messages.ra.tmp"));
  EXPECT_FALSE(fs::exists(dir + "messages.rdx.tmp"));
}

// EZY.ECHO stands at board 3, which a Hudson area holds, so it keeps 9. EZY.OTHER stands at board
// 4, which only a JAM area holds, so it gets 4 and the JAM area drops to 0.
TEST_F(MailboxRerunTest, EzycomImportLeavesAHudsonAreasNumber) {
  const std::string dir = NewBbsDir("ezy");
  MakeEzy(dir);
  Bytes boards = Unnamed(272, 1, 31) + Unnamed(272, 2, 31) + Pattern(272, 3);
  Pstr(boards, 2 * 272 + 31, "EZY.ECHO");  // board 3
  boards[2 * 272 + 120] = 2;
  Bytes board4 = Pattern(272, 4);
  Pstr(board4, 31, "EZY.OTHER");
  board4[120] = 2;
  boards += board4;
  cfgtest::WriteFile(dir + "messages.ezy", boards);
  // The import has no type argument and takes the mailbox type from the settings.
  editor_->settings().MailboxType = 4;
  Area* ezy = AddArea("EZY.ECHO", 9, 'E');
  Area* hudson = AddArea("HUDSON.ECHO", 3, 'H');
  Area* other = AddArea("EZY.OTHER", 1, 'E');
  Area* holder = AddArea("JAM.ECHO", 4, 'J');
  ImportEzycomBoardNumbers(editor_.get());
  EXPECT_EQ(hudson->record().Nr, 3) << "a Hudson area lost its board";
  EXPECT_EQ(ezy->record().Nr, 9) << "the conflict is settled on the imported side";
  EXPECT_TRUE(Logged("E:Ezycom Board 3 (EZY.ECHO) nicht")) << AllLines();
  EXPECT_EQ(other->record().Nr, 4);  // no Hudson area holds 4
  EXPECT_EQ(holder->record().Nr, 0);
}

}  // namespace
