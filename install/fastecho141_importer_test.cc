/*
 * Builds a FastEcho 1.41 configuration in memory, writes it to a temporary directory, imports it
 * into a fresh run and checks what arrives in the ini files, the route file, the log and the
 * console. FastEchoFile joins header, extension blocks, nodes and areas in that order, using the
 * small record builders before it. The expected values come straight from those fixture records,
 * so changing one record can move results in several tests. The last two tests damage the same
 * file, by revision or by length, to see what is refused and what is still taken.
 */
#include "install/fastecho141_importer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "config/area.h"
#include "config/area_list.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/modes.h"
#include "install/console_line.h"
#include "install/install_test_support.h"
#include "install/mailer_importers.h"
#include "install/record_test_support.h"

namespace {

using namespace insttest;
using namespace rectest;
namespace fs = std::filesystem;

// tmp comes first among the members and is therefore destroyed last, after run, which works on
// files below it.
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

// The importer's plain-output lines, kept for the test.
class ConsoleCapture {
 public:
  // The lambda captures nothing, so the lines go to a static member. It is emptied here to keep
  // lines of an earlier capture out, and two captures alive at once would share it.
  ConsoleCapture() : previous_(ConsoleLineHook) {
    lines_ = {};
    ConsoleLineHook = [](std::string_view text) { lines_.emplace_back(text); };
  }
  ~ConsoleCapture() { ConsoleLineHook = previous_; }
  bool Contains(const std::string& part) const {
    for (const auto& l : lines_) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  static inline std::vector<std::string> lines_;
  ConsoleLineProc previous_;
};

struct AreaSpec {
  std::string tag;
  uint16_t conference;
  uint16_t board;
  uint8_t base;  // bits 8-10 of word 46
  uint8_t group;  // bits 3-7 of word 46
  uint8_t kind;
  uint16_t flags;
};

Record AreaRec(const AreaSpec& a) {
  Record r(FastEcho141Importer::kAreaSize);
  Fixed(r, 0, a.tag);
  r[41] = std::byte{a.kind};
  U16(r, 42, a.board);
  U16(r, 44, 500);
  // Base and group share one word: base 7 with group 25 gives 0x0700 | 0x00C8 = 0x07C8. A group
  // above 31 would spill into the base bits.
  U16(r, 46, static_cast<uint16_t>((a.base << 8) | (a.group << 3)));
  U16(r, 48, 30);
  U16(r, 50, a.conference);
  U16(r, 52, 5);
  U16(r, 54, 7);
  U16(r, 56, a.flags);
  U16(r, 60, 9);
  // The blanks around this path and the description below check that the import trims both.
  Fixed(r, 66, " C:\\FE\\MSG ");
  Fixed(r, 122, " Beschreibung ");
  return r;
}

Record NodeRec(FtnAddress a, uint16_t flags, uint32_t groups, const std::string& pkt,
               std::initializer_list<size_t> conferences) {
  Record r(FastEcho141Importer::kNodeSize);
  Addr(r, 0, a);
  U16(r, 20, flags);
  U16(r, 22, 60);
  // The packet password field ends at 33, where the next field starts. "PASSWORD9" fills its nine
  // bytes without a terminator, so the reader has to stop at the width.
  Fixed(r, 24, pkt);
  Fixed(r, 33, "MGR");
  U32(r, 42, groups);
  // The highest bit of a byte is the lowest conference: 2, 3 and 6 set 0x20, 0x10 and 0x02, so
  // byte 50 becomes 0x32.
  for (size_t n : conferences) r[50 + n / 8] |= std::byte(0x80 >> (n % 8));
  return r;
}

Record SysopRec(const std::string& name) {
  Record r(36);
  r[0] = std::byte{static_cast<uint8_t>(name.size())};  // not part of the name
  Fixed(r, 1, name);
  return r;
}

// Three nodes (the last one unused), seven areas and every block kind;
// `with_sysops` leaves the sysop block out.
Record FastEchoFile(uint16_t revision, bool with_sysops = true) {
  Record names(26 * 35);
  Fixed(names, 0, "Gruppe A");
  Fixed(names, 2 * 35, std::string(35, 'C'));  // a full field
  Record sysops;
  Append(sysops, SysopRec("Erster Sysop"));
  Append(sysops, SysopRec(""));
  Append(sysops, SysopRec("Niemand"));
  Record akas(3 * 42);
  Addr(akas, 0, {8, 240, 1, 0});
  Addr(akas, 42, {8, 240, 2, 0});
  Addr(akas, 84, {9, 1, 1, 0});  // beyond the AKA count
  Record routes(2 * 128);
  Addr(routes, 0, {8, 240, 100, 0});
  Addr(routes, 8, {8, 65535, 65535, 65535});
  Addr(routes, 15 * 8, {8, 240, 65535, 0});
  Addr(routes, 128 + 8, {1, 1, 1, 0});  // no address 0: no line

  Record blocks;
  // A block type the import has no use for comes first, so the walk must step over it by its size
  // to reach the others.
  Append(blocks, Block(99, Record(10)));
  Append(blocks, Block(2, names));
  if (with_sysops) Append(blocks, Block(3, sysops));
  Append(blocks, Block(7, akas));
  Append(blocks, Block(9, routes));

  Record h(FastEcho141Importer::kHeaderSize);
  U16(h, 0, revision);
  U32(h, 2, (1u << 2) | (1u << 4) | (1u << 7) | (1u << 23));
  U16(h, 6, 3);
  U16(h, 8, 7);
  Fixed(h, 12, "C:\\FE\\NETMAIL");
  Fixed(h, 124, "C:\\FE\\IN");
  Fixed(h, 236, std::string(56, 'P'));  // a full field
  Fixed(h, 1148, "C:\\FE\\LOCAL");
  h[2665] = std::byte{7};
  U16(h, 3250, 2);
  // The nodes are found through this total. With the sysop block it is 16 + 916 + 114 + 132 + 262
  // = 1440, heads included, so the nodes start at 4644 + 1440 = 6084 and the areas at 6084 + 3 *
  // 306 = 7002.
  U32(h, 4640, static_cast<uint32_t>(blocks.size()));

  Record file = h;
  Append(file, blocks);
  Append(file, NodeRec({8, 240, 100, 0}, (1u << 3) | (1u << 7) | (1u << 9), 0, "PASSWORD9",
                       {2, 3, 6}));
  Append(file, NodeRec({8, 240, 200, 0}, (1u << 2) | (1u << 10) | (1u << 11), 0xFFFFFFFF, "PW",
                       {2, 4}));
  Append(file, Record(FastEcho141Importer::kNodeSize));
  // Conference 2 is used three times: "fido.ger" takes it, "dup.two" empties it again and "third"
  // finds it free. Both nodes export conference 2, so "third" ends with two links and the first
  // two areas with none from it. Conference 4, set for node 2, belongs to no area.
  const AreaSpec areas[] = {
      {"fido.ger", 2, 150, 0, 2, 0, 10},
      {"dup.two", 2, 0, 3, 0, 0, 0},
      {"  third ", 2, 0, 2, 0, 0, 2},
      {"pass.thru", 3, 0, 7, 25, 0, 8},
      {"bad.nr", 0xFFFF, 201, 0, 31, 1, 32},
      {"", 5, 0, 3, 0, 0, 0},
      {std::string(41, 'L'), 6, 0, 1, 1, 2, 0},  // the tag fills its field
  };
  for (const AreaSpec& a : areas) Append(file, AreaRec(a));
  return file;
}

TEST(FastEcho141Import, TakesSettingsAkasGroupsRoutesAreasAndNodes) {
  Fixture f;
  WriteAll(f.cfg, Bytes(FastEchoFile(5)));
  {
    // An existing link keeps its sysop name where the block has none.
    auto old = std::make_unique<Link>();
    old->SetAddress({8, 240, 200, 0});
    old->mutable_record().sysop = "Alter Sysop";
    old->mutable_record().group = "Z";
    // The list keeps the link once Insert has succeeded, so old gives up ownership after this
    // check and not before.
    ASSERT_TRUE(f.run->link_list()->Insert(old.get()));
    (void)old.release();
  }
  LogCapture log;
  ConsoleCapture console;
  {
    // The importer lives in a scope of its own, so it is destroyed and its configuration file
    // closed before the saved files are read.
    FastEcho141Importer fe(*f.run, f.cfg);
    ASSERT_EQ(fe.status(), 0);
    fe.ImportAll();
    f.run->SaveSettings();
  }
  EXPECT_TRUE(log.Contains("FE141ZLM 2.50   FastEcho (1.41) to Zelmor 2.50 Konvertierung"));
  EXPECT_TRUE(log.ContainsError("Area Doppelbelegung: dup.two"));
  EXPECT_TRUE(log.ContainsError("Conference Nr falsch: bad.nr"));
  EXPECT_TRUE(console.Contains("Error: Hudson Areanr nicht im Limit"));

  SavedSettings saved = ReadSettings(f.dir);
  EXPECT_EQ(saved.s.NetmailPath, "C:\\FE\\NETMAIL\\");
  EXPECT_EQ(saved.s.NetmailBaseType, 'N');
  EXPECT_EQ(saved.s.Inbound, "C:\\FE\\IN\\");
  // The fixture fills one inbound field, at 124, and expects it in both settings.
  EXPECT_EQ(saved.s.UnsecInbound, "C:\\FE\\IN\\");
  EXPECT_EQ(saved.s.LocalInbound, "C:\\FE\\LOCAL\\");
  EXPECT_EQ(saved.s.Outbound, ".\\");  // an empty field replaces too
  // Kept in the run only: the packer file takes it when it is written.
  EXPECT_EQ(f.run->settings().PackerPath, std::string(56, 'P') + "\\");
  EXPECT_EQ(saved.s.MailerType, kMailerInterMail);  // bit 7 after bit 4
  // BBS type 7 stands for mailbox type 2 here, while the 1.45/1.46 import gets that from 8 and 9.
  EXPECT_EQ(saved.s.MailboxType, 2);
  EXPECT_TRUE(saved.s.OptionFlags & kOptKill0ByteNm);
  EXPECT_FALSE(saved.s.OptionFlags & kOptKillSentNm);
  EXPECT_EQ(saved.main_aka, "8:240/1");
  EXPECT_EQ(saved.akas, std::vector<std::string>{"8:240/2"});
  const std::string groups = ReadAll(f.dir + "zlmgroup.ini");
  EXPECT_NE(groups.find("Gruppe A"), std::string::npos);
  EXPECT_NE(groups.find(std::string(35, 'C')), std::string::npos);
  // Patterns from addresses 1 and 15; address 0 is the head only.
  EXPECT_EQ(ReadAll(f.dir + "zlmroute.cfg"), "8:240/100       8:* 8:240/*\r\n");

  auto links = LinkList::LoadIni(f.dir + "zlmlink.ini");
  ASSERT_EQ(links->count(), 2);  // no link to 0:0/0
  EXPECT_TRUE(log.Contains("Node 3 ohne Adresse"));
  const Link* one = links->FindByAddress({8, 240, 100, 0});
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->record().sysop, "Erster Sysop");
  EXPECT_EQ(one->record().pktpwd, "PASSWORD9");
  EXPECT_EQ(one->record().mgrpwd, "MGR");
  EXPECT_EQ(one->record().level, 60);
  // Node 1 has no group bit set, so 32 groups are open to it. The letters stop after 15, at O.
  EXPECT_EQ(one->record().group, "ABCDEFGHIJKLMNO");
  EXPECT_EQ(one->record().FlowStatus & 0x0F, kFlavourHold);  // hold after crash
  EXPECT_TRUE(one->record().flags & LinkFlag::kActive);
  EXPECT_TRUE(one->record().flags & LinkFlag::kArcMail060);
  EXPECT_EQ(ADDRTOADDRSTR(one->record().useaka), "8:240/1");
  const Link* two = links->FindByAddress({8, 240, 200, 0});
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->record().sysop, "Alter Sysop");
  EXPECT_EQ(two->record().group, "Z");  // set bits add nothing
  EXPECT_EQ(two->record().FlowStatus & 0x0F, kFlavourDirect);
  EXPECT_FALSE(two->record().flags & LinkFlag::kActive);
  EXPECT_TRUE(two->record().flags & LinkFlag::kAutocreate);

  auto areas = AreaList::LoadIni(f.dir + "zlmarea.ini", links.get());
  ASSERT_EQ(areas->count(), 6);  // the empty tag is passed over
  const Area* fido = areas->FindByTag("FIDO.GER");
  ASSERT_NE(fido, nullptr);
  EXPECT_EQ(fido->record().Basetyp, 'H');
  EXPECT_EQ(fido->record().Nr, 150);
  EXPECT_EQ(fido->record().Path, "");
  EXPECT_EQ(fido->record().Group, 'C');
  EXPECT_EQ(fido->record().Typ, 'E');
  // The flag word is 10, which is 2 + 8. It is compared as a whole value and not bit by bit, so
  // neither flag is set.
  EXPECT_FALSE(fido->record().Flags & (AreaFlag::kKillSeenBy | AreaFlag::kPassive));
  EXPECT_EQ(fido->links().count(), 0);  // its conference was taken again
  EXPECT_EQ(ADDRTOADDRSTR(fido->record().Mainaka), "8:240/1");
  const Area* third = areas->FindByTag("THIRD");
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->links().count(), 2);
  EXPECT_EQ(third->record().Basetyp, 'S');
  EXPECT_TRUE(third->record().Flags & AreaFlag::kKillSeenBy);
  // For this base the path stays as typed apart from the blanks. The *.MSG area further down, with
  // the same path field, gets a closing backslash.
  EXPECT_EQ(third->record().Path, "C:\\FE\\MSG");
  EXPECT_EQ(third->record().Desc, "Beschreibung");
  EXPECT_EQ(third->record().Daysold, 30);
  EXPECT_EQ(third->record().Maxmsgs, 500);
  EXPECT_EQ(third->record().ReadLevel, 5);
  EXPECT_EQ(third->record().Writelevel, 7);
  // This one value is checked on the area held by the run, not on the one loaded back from the ini
  // file.
  EXPECT_EQ(FindAreaByTag("THIRD", f.run.get())->record().Daysold2, 9);
  const Area* pass = areas->FindByTag("PASS.THRU");
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(pass->record().Basetyp, 'P');
  EXPECT_EQ(pass->record().Path, "");
  EXPECT_EQ(pass->record().Group, 'Z');
  EXPECT_TRUE(pass->record().Flags & AreaFlag::kPassive);
  EXPECT_EQ(pass->links().count(), 1);
  const Area* bad = areas->FindByTag("BAD.NR");
  ASSERT_NE(bad, nullptr);
  // Board 201 lies just past the Hudson range of 1 to 200, so the number is dropped. Its
  // conference 0xFFFF is refused as well, but the area itself is still made.
  EXPECT_EQ(bad->record().Nr, 0);
  EXPECT_EQ(bad->record().Typ, 'N');
  EXPECT_TRUE(bad->record().Flags & AreaFlag::kMandatory);
  // Conference 6 (the long tag) lies below the area count: node 1 gets it.
  const Area* longer = areas->FindByTag(std::string(41, 'L'));
  ASSERT_NE(longer, nullptr);
  EXPECT_EQ(longer->record().Basetyp, 'N');
  EXPECT_EQ(longer->record().Path, "C:\\FE\\MSG\\");
  EXPECT_EQ(longer->record().Typ, 'L');
  EXPECT_EQ(longer->record().Group, 'B');
  EXPECT_EQ(longer->links().count(), 1);

  // A second run updates in place and appends the route line again.
  {
    FastEcho141Importer again(*f.run, f.cfg);
    again.ImportAll();
  }
  EXPECT_EQ(f.run->link_list()->count(), 2);
  EXPECT_EQ(f.run->area_list()->count(), 6);
  // The AKAs are already ours on the second run and are not added twice.
  EXPECT_EQ(f.run->AkaCount(), 2);
  EXPECT_EQ(ReadAll(f.dir + "zlmroute.cfg"),
            "8:240/100       8:* 8:240/*\r\n8:240/100       8:* 8:240/*\r\n");
}

// Without the block the nodes start 114 bytes earlier, which the block total in the header
// reflects. The new link is still made, with an empty name.
TEST(FastEcho141Import, WithoutSysopBlockNewLinksHaveNoName) {
  Fixture f;
  WriteAll(f.cfg, Bytes(FastEchoFile(5, false)));
  {
    FastEcho141Importer fe(*f.run, f.cfg);
    ASSERT_EQ(fe.status(), 0);
    fe.ImportAll();
  }
  const Link* one = f.run->FindLink({8, 240, 100, 0});
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->record().sysop, "");
}

TEST(FastEcho141Import, WrongRevisionShortAndMissingFilesChangeNothing) {
  // The revisions on both sides of 5 must be refused, so a check for a minimum or a maximum alone
  // would fail here.
  for (uint16_t revision : {6, 4}) {
    Fixture f;
    WriteAll(f.cfg, Bytes(FastEchoFile(revision)));
    ConsoleCapture console;
    FastEcho141Importer fe(*f.run, f.cfg);
    EXPECT_EQ(fe.status(), FastEcho141Importer::kWrongRevision);
    EXPECT_TRUE(console.Contains(" Incompatible FastEcho.CFG, erforderlich Revision 5 (FastEcho 1.41)"));
    fe.ImportAll();  // refused: nothing happens
    EXPECT_FALSE(fs::exists(f.dir + "zelmor.ini"));
    EXPECT_FALSE(fs::exists(f.dir + "zlmroute.cfg"));
    EXPECT_EQ(f.run->area_list()->count(), 0);
  }
  Fixture f;
  Record cut = FastEchoFile(5);
  // 4000 bytes are less than the 4644 of the header, so the very first read falls short and the
  // revision is not looked at.
  cut.resize(4000);
  WriteAll(f.cfg, Bytes(cut));
  LogCapture log;
  EXPECT_EQ(FastEcho141Importer(*f.run, f.cfg).status(), FastEcho141Importer::kShortHeader);
  EXPECT_TRUE(log.ContainsError("Error reading FastEcho.CFG!"));
  EXPECT_EQ(FastEcho141Importer(*f.run, f.tmp / "fehlt.cfg").status(),
            ConfigImporter::kFileNotFound);
  EXPECT_EQ(f.run->AkaCount(), 0);
}

// Records cut at the end of the file: the whole ones are taken, the rest
// passed over; a block size beyond the file ends the block walk.
TEST(FastEcho141Import, CutFileTakesTheWholeRecords) {
  Fixture f;
  Record file = FastEchoFile(5);
  // This removes the seventh area and the last 10 bytes of the sixth. The file then ends at 7976,
  // while the sixth record would need 7986, so five whole areas remain. The nodes lie before the
  // areas and are untouched.
  file.resize(file.size() - FastEcho141Importer::kAreaSize - 10);
  WriteAll(f.cfg, Bytes(file));
  {
    FastEcho141Importer fe(*f.run, f.cfg);
    ASSERT_EQ(fe.status(), 0);
    fe.ImportAll();
  }
  EXPECT_EQ(f.run->area_list()->count(), 5);
  EXPECT_EQ(f.run->link_list()->count(), 2);

  Fixture g;
  Record header = FastEchoFile(5);
  header.resize(FastEcho141Importer::kHeaderSize);
  // The walk would run up to almost 4 GB. The block of 10 bytes is too small for one AKA entry of
  // 42, and the next head, at 4644 + 6 + 10 = 4660, is already the end of the file, which logs the
  // error.
  U32(header, 4640, 0xFFFFFFF0u);
  Append(header, Block(7, Record(10)));
  WriteAll(g.cfg, Bytes(header));
  LogCapture log;
  {
    FastEcho141Importer fe(*g.run, g.cfg);
    ASSERT_EQ(fe.status(), 0);
    fe.ImportAll();
  }
  EXPECT_TRUE(log.ContainsError("Error reading FastEcho.CFG!"));
  // With so large a block total, the places computed for nodes and areas lie far beyond the file,
  // so no record can be read.
  EXPECT_EQ(g.run->area_list()->count(), 0);
}

}  // namespace
