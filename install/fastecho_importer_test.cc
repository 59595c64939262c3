/*
 * Builds FastEcho configuration files byte by byte in memory, writes them to a temporary directory
 * and runs the importers over them, then compares the written INI files, the route file and the
 * log with what those bytes should give. Small writers fill zeroed records, the record builders
 * use them, and one function joins header, blocks, nodes and areas into a file whose header holds
 * the record counts and lengths. The run object in the fixture receives the import and outlives
 * the importers, so a second import can meet the results of the first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "config/area.h"
#include "config/area_list.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/modes.h"
#include "install/fastecho_importer.h"
#include "install/install_test_support.h"
#include "install/mailer_importers.h"

namespace {

using namespace insttest;
namespace fs = std::filesystem;
using Record = std::vector<std::byte>;

// The member order matters: dir and cfg are built from tmp, so tmp must be initialised first.
// Being declared first it is also destroyed last, after the run that works in its directory.
struct Fixture {
  zelmor::platform::TestTempDir tmp;
  std::string dir = tmp / "cfg/";
  std::string cfg = tmp / "fe/fastecho.cfg";
  RunObjectPtr<InstallRunObject> run;
  Fixture() {
    fs::create_directories(dir);
    run = MakeRun(dir);
  }
};

// Writes the low byte first, so 200 (0x00C8) becomes C8 00. The record is never enlarged; at + 1
// must already lie inside it.
void U16(Record& r, size_t at, uint16_t v) {
  r[at] = std::byte(v & 0xFF);
  r[at + 1] = std::byte(v >> 8);
}
void U32(Record& r, size_t at, uint32_t v) { U16(r, at, v & 0xFFFF), U16(r, at + 2, v >> 16); }
void Addr(Record& r, size_t at, FtnAddress a) {
  U16(r, at, a.zone), U16(r, at + 2, a.net), U16(r, at + 4, a.node), U16(r, at + 6, a.point);
}
// Copies the text without a terminator and without a length check. The text ends properly only
// because the records start out zeroed and the next field lies further on.
void Fixed(Record& r, size_t at, const std::string& t) { std::memcpy(r.data() + at, t.data(), t.size()); }
void Append(Record& out, const Record& r) { out.insert(out.end(), r.begin(), r.end()); }
std::string Bytes(const Record& r) { return std::string(reinterpret_cast<const char*>(r.data()), r.size()); }

// A block is a type word, a 32-bit content length and the content. The length leaves out the 6
// bytes before it, so 10 bytes of content give a block of 16.
Record Block(uint16_t type, const Record& content) {
  Record b(6 + content.size());
  U16(b, 0, type);
  U32(b, 2, static_cast<uint32_t>(content.size()));
  std::copy(content.begin(), content.end(), b.begin() + 6);
  return b;
}

// Longer than the 190 bytes of kAreaReadSize, so a reader that stepped by what it reads instead of
// by the length in the header would lose its place after the first area.
constexpr uint16_t kAreaSize = 200;
constexpr uint16_t kNodeSize = 607;

Record AreaRec(const std::string& tag, uint16_t conference, uint16_t board, uint16_t kinds,
               uint16_t flags, uint8_t group, uint8_t aka) {
  Record r(kAreaSize);
  Fixed(r, 0, tag);
  U16(r, 52, board);
  U16(r, 54, conference);
  U16(r, 56, 5);
  U16(r, 58, 7);
  r[60] = std::byte{aka};
  r[61] = std::byte{group};
  U16(r, 62, kinds);
  U16(r, 64, flags);
  U16(r, 76, 30);
  U16(r, 78, 400);
  U16(r, 80, 9);
  // The blanks around path and description are there to be trimmed; the test expects both texts
  // back without them.
  Fixed(r, 82, " C:\\FE\\MSG ");
  Fixed(r, 138, " Beschreibung ");
  return r;
}

Record NodeRec(FtnAddress a, uint8_t aka, uint8_t flags, uint8_t archiver_byte, uint32_t groups,
               std::initializer_list<size_t> conferences) {
  Record r(kNodeSize);
  Addr(r, 0, a);
  r[16] = std::byte{aka};
  r[20] = std::byte{flags};
  r[21] = std::byte{0x04};
  r[22] = std::byte{archiver_byte};
  Fixed(r, 27, "PKTPW");
  Fixed(r, 36, "Mgr");
  U16(r, 45, 50);
  U32(r, 47, groups);
  Fixed(r, 59, "Node Sysop");
  // The highest bit of a byte stands for the lowest conference. Conference 12 is byte 95 + 1 with
  // mask 0x80 >> 4 = 0x08, conference 3 is byte 95 with mask 0x10.
  for (size_t n : conferences) r[95 + n / 8] |= std::byte(0x80 >> (n % 8));
  return r;
}

// A file of revision `revision` with AKA, route, group and one unknown
// block, two nodes and six areas (the last one cut).
Record FastEchoFile(uint16_t revision) {
  Record akas(2 * 42);
  Addr(akas, 0, {8, 240, 1, 0});
  Addr(akas, 42, {8, 240, 2, 0});
  Record route(128);
  Addr(route, 0, {8, 240, 100, 0});
  Addr(route, 8, {8, 65535, 65535, 65535});
  Addr(route, 16, {8, 240, 65535, 0});
  Record names(3 * 36);
  // The entry between these two stays empty, so "Gruppe C" is found only when the position in the
  // table, not the count of filled names, decides the letter.
  Fixed(names, 0, "Gruppe A");
  Fixed(names, 72, "Gruppe C");
  Record blocks;
  // The unknown type comes first, so the blocks behind it are reached only if its length is used
  // to step over it.
  Append(blocks, Block(99, Record(10)));
  Append(blocks, Block(7, akas));
  Append(blocks, Block(9, route));
  Append(blocks, Block(12, names));

  Record h(FastEchoImporter::kHeaderSize);
  U16(h, 0, revision);
  U32(h, 2, 0x01 | 0x10 | (1u << 2) | (1u << 28));
  U16(h, 6, 2);
  U16(h, 8, 6);
  Fixed(h, 12, "C:\\FE\\NETMAIL");
  Fixed(h, 124, "C:\\FE\\IN");
  Fixed(h, 292, "C:\\FE\\LOG\\FASTECHO.LOG");
  Fixed(h, 236, "C:\\PACK");
  h[2665] = std::byte{6};
  h[3250] = std::byte{2};
  U16(h, 3810, 1);
  h[3816] = std::byte{3};
  U16(h, 4630, kAreaSize);
  U16(h, 4638, kNodeSize);
  // The nodes begin behind header and blocks, so this sum must include the block headers: 16 + 90
  // + 134 + 114 = 354 bytes.
  U32(h, 4640, static_cast<uint32_t>(blocks.size()));

  Record file = h;
  Append(file, blocks);
  Append(file, NodeRec({8, 240, 100, 0}, 0, 0x00, (2 << 1) | 1, 0, {12, 3}));
  Append(file, NodeRec({8, 240, 200, 0}, 2, 0x41, 15 << 1, 0xFFFFFFFF, {12}));
  // Three areas share conference 12. The second is reported as a duplicate but still imported, the
  // first ends up without links, and the third gets the links of both nodes.
  Append(file, AreaRec("fido.ger", 12, 150, 0x00, 10, 0, 0));
  Append(file, AreaRec("dup.two", 12, 0, 0x03, 0, 0, 0));
  Append(file, AreaRec("third", 12, 0, 0x02, 2, 0, 0));
  Append(file, AreaRec("jam.area", 3, 0, 0x23, 8, 27, 1));
  // Conference 5000 and board 201 are both out of range. The area is still expected in the list,
  // with board number 0.
  Append(file, AreaRec("bad.nr", 5000, 201, 0x00, 32, 0, 2));
  Record cut = AreaRec("cut.area", 7, 0, 0, 0, 0, 0);
  cut.resize(100);
  Append(file, cut);
  return file;
}

TEST(FastEchoImport, TakesSettingsAkasGroupsRoutesAreasAndNodes) {
  Fixture f;
  WriteAll(f.cfg, Bytes(FastEchoFile(6)));
  LogCapture log;
  {
    FastEcho146Importer fe(*f.run, f.cfg);
    ASSERT_EQ(fe.status(), 0);
    fe.ImportAll();
    // The checks below read the settings back from the directory, so they have to be on disk by
    // then.
    f.run->SaveSettings();
  }
  EXPECT_TRUE(log.Contains("FastEcho (1.46) Daten-Import Utility"));
  EXPECT_TRUE(log.ContainsError("Area Doppelbelegung: dup.two"));
  EXPECT_TRUE(log.ContainsError("Conference Nr falsch: bad.nr"));
  EXPECT_TRUE(log.ContainsError("Error: Hudson Areanr nicht im Limit"));
  EXPECT_TRUE(log.ContainsError("Fehler beim lesen der Areadaten"));

  SavedSettings saved = ReadSettings(f.dir);
  EXPECT_EQ(saved.s.NetmailPath, "C:\\FE\\NETMAIL\\");
  EXPECT_EQ(saved.s.NetmailBaseType, 'N');
  EXPECT_EQ(saved.s.Inbound, "C:\\FE\\IN\\");
  EXPECT_EQ(saved.s.Outbound, ".\\");  // an empty field replaces too
  EXPECT_EQ(saved.s.LogPath, "C:\\FE\\LOG\\");
  EXPECT_EQ(saved.s.MailerType, kMailerBinkley);  // the last set bit wins
  EXPECT_EQ(saved.s.MailboxType, 1);
  EXPECT_TRUE(saved.s.OptionFlags & kOptKill0ByteNm);
  EXPECT_TRUE(saved.s.OptionFlags & kOptReturnReceipt);
  EXPECT_FALSE(saved.s.OptionFlags & kOptKillDupes);
  EXPECT_EQ(saved.main_aka, "8:240/1");
  EXPECT_EQ(saved.akas, std::vector<std::string>{"8:240/2"});
  const std::string groups = ReadAll(f.dir + "zlmgroup.ini");
  EXPECT_NE(groups.find("Gruppe C"), std::string::npos);
  // The blocks are handled before the nodes, so there is no link for 8:240/100 yet and the address
  // appears as a pattern of its own, "8:240/100.0".
  EXPECT_EQ(ReadAll(f.dir + "zlmroute.cfg"), "8:240/100       8:240/100.0 8:* 8:240/*\r\n");

  auto links = LinkList::LoadIni(f.dir + "zlmlink.ini");
  EXPECT_EQ(ModeOf(f.dir + "zlmlink.ini"), 0600u);
  ASSERT_EQ(links->count(), 2);
  const Link* one = links->FindByAddress({8, 240, 100, 0});
  ASSERT_NE(one, nullptr);
  // The group bits work as exclusions: no bit set gives every letter, cut at 15, while the second
  // node with all bits set gets none.
  EXPECT_EQ(one->record().group, "ABCDEFGHIJKLMNO");
  EXPECT_EQ(one->record().packer, 'R');
  EXPECT_EQ(one->record().pktpwd, "PKTPW");
  EXPECT_EQ(one->record().sysop, "Node Sysop");
  EXPECT_EQ(one->record().level, 50);
  EXPECT_EQ(ADDRTOADDRSTR(one->record().useaka), "8:240/1");
  EXPECT_EQ(one->record().FlowStatus & 0x0F, kFlavourDirect);
  EXPECT_TRUE(one->record().flags & LinkFlag::kActive);
  EXPECT_TRUE(one->record().flags & LinkFlag::kArcMail060);
  EXPECT_FALSE(one->record().flags & LinkFlag::kNotify);
  const Link* two = links->FindByAddress({8, 240, 200, 0});
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->record().group, "");
  EXPECT_FALSE(two->record().flags & LinkFlag::kActive);
  EXPECT_TRUE(two->record().flags & LinkFlag::kAutocreate);
  EXPECT_EQ(two->record().packer, ' ');

  auto areas = AreaList::LoadIni(f.dir + "zlmarea.ini", links.get());
  // Six areas are announced in the header, but the last one ends after 100 bytes and is not taken
  // in.
  ASSERT_EQ(areas->count(), 5);
  const Area* fido = areas->FindByTag("FIDO.GER");
  ASSERT_NE(fido, nullptr);
  EXPECT_EQ(fido->record().Basetyp, 'H');
  EXPECT_EQ(fido->record().Nr, 150);
  EXPECT_EQ(fido->record().Path, "");
  EXPECT_FALSE(fido->record().Flags & (AreaFlag::kKillSeenBy | AreaFlag::kPassive));
  EXPECT_EQ(fido->links().count(), 0);  // its conference was taken twice
  const Area* third = areas->FindByTag("THIRD");
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->links().count(), 2);
  EXPECT_EQ(third->record().Basetyp, 'S');
  EXPECT_EQ(third->record().Typ, 'E');
  EXPECT_TRUE(third->record().Flags & AreaFlag::kKillSeenBy);
  const Area* jam = areas->FindByTag("JAM.AREA");
  ASSERT_NE(jam, nullptr);
  EXPECT_EQ(jam->record().Basetyp, 'J');
  // Index 26 would be '1' in this version, so index 27 is '2'.
  EXPECT_EQ(jam->record().Group, '2');
  EXPECT_EQ(jam->record().Path, "C:\\FE\\MSG");
  EXPECT_EQ(jam->record().Desc, "Beschreibung");
  EXPECT_EQ(jam->record().Daysold, 30);
  // Not an INI key; the run's own record holds it.
  EXPECT_EQ(FindAreaByTag("JAM.AREA", f.run.get())->record().Daysold2, 9);
  EXPECT_EQ(jam->record().Maxmsgs, 400);
  EXPECT_EQ(ADDRTOADDRSTR(jam->record().Mainaka), "8:240/2");
  EXPECT_TRUE(jam->record().Flags & AreaFlag::kPassive);
  ASSERT_EQ(jam->links().count(), 1);
  const Area* bad = areas->FindByTag("BAD.NR");
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(bad->record().Nr, 0);
  EXPECT_TRUE(bad->record().Flags & AreaFlag::kMandatory);
  EXPECT_EQ(bad->record().Mainaka.zone, 0);  // index 2 = the AKA count

  // A second run finds the link of the route's first address.
  {
    FastEcho146Importer again(*f.run, f.cfg);
    again.ImportAll();
  }
  EXPECT_EQ(ReadAll(f.dir + "zlmroute.cfg"),
            "8:240/100       8:240/100.0 8:* 8:240/*\r\n8:240/100       8:* 8:240/*\r\n");
  EXPECT_EQ(f.run->link_list()->count(), 2);
  EXPECT_EQ(f.run->AkaCount(), 2);
}

TEST(FastEchoImport, WrongRevisionShortAndMissingFilesChangeNothing) {
  for (int v : {145, 146}) {
    Fixture f;
    WriteAll(f.cfg, Bytes(FastEchoFile(5)));
    LogCapture log;
    std::unique_ptr<FastEchoImporter> fe;
    if (v == 145) fe = std::make_unique<FastEcho145Importer>(*f.run, f.cfg);
    else fe = std::make_unique<FastEcho146Importer>(*f.run, f.cfg);
    EXPECT_EQ(fe->status(), FastEchoImporter::kWrongRevision);
    EXPECT_TRUE(log.ContainsError(v == 145 ? "erwartet Revision 6 (FastEcho 1.45)"
                                           : "erwartet Revision 6 (FastEcho 1.45/1.46)"));
    EXPECT_TRUE(log.ContainsError("   gelesen Revision 5"));
    EXPECT_TRUE(log.ContainsError("Import abgebrochen"));
    fe->ImportAll();  // refused: nothing happens
    // The importer is destroyed before the directory is checked, so a file written by its
    // destructor would be noticed too.
    fe.reset();
    EXPECT_FALSE(fs::exists(f.dir + "zelmor.ini"));
    EXPECT_FALSE(fs::exists(f.dir + "zlmarea.ini"));
  }
  Fixture f;
  Record cut = FastEchoFile(6);
  // The revision is still 6 and the cut lies inside the header, so the length is the only reason
  // left for refusing the file.
  cut.resize(4000);
  WriteAll(f.cfg, Bytes(cut));
  LogCapture log;
  EXPECT_EQ(FastEcho146Importer(*f.run, f.cfg).status(), FastEchoImporter::kShortHeader);
  EXPECT_TRUE(log.ContainsError("Fehler beim lesen von "));
  EXPECT_EQ(FastEcho146Importer(*f.run, f.tmp / "fehlt.cfg").status(),
            ConfigImporter::kFileNotFound);
  EXPECT_EQ(f.run->AkaCount(), 0);
}

TEST(FastEchoImport, Version145LettersContinueInCodeOrder) {
  Fixture f;
  WriteAll(f.cfg, Bytes(FastEchoFile(6)));
  {
    FastEcho145Importer fe(*f.run, f.cfg);
    ASSERT_EQ(fe.status(), 0);
    fe.ImportAll();
  }
  const Area* jam = FindAreaByTag("JAM.AREA", f.run.get());
  ASSERT_NE(jam, nullptr);
  // Index 27 counted on from 'A' (65) is 92, the backslash; 1.46 gives '2' for the same byte.
  EXPECT_EQ(jam->record().Group, '\\');
  // The 1.45 bitmap covers conference 12 too.
  EXPECT_EQ(FindAreaByTag("THIRD", f.run.get())->links().count(), 2);
}

}  // namespace
