/*
 * Writes the configuration files of three foreign tossers byte by byte into a temporary directory,
 * runs the matching importer on them, and checks what arrived in the run object and in the ini
 * files. A test makes a Fixture, lays out records with the Bytes builder, stores them with
 * WriteAll and then calls an importer's steps singly or its whole import function. Links go in
 * before areas, because an area's exports attach only to links the run already knows. Expected
 * values are read from the run's memory, from files loaded afresh, or from the captured log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "config/area.h"
#include "config/area_list.h"
#include "config/groups.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/modes.h"
#include "install/fmail_importer.h"
#include "install/gecho_importer.h"
#include "install/imail_importer.h"
#include "install/install_test_support.h"
#include "install/mailer_importers.h"
#include "msgstore/archiver_kind.h"

namespace {

using namespace insttest;
namespace fs = std::filesystem;

// One empty target run with its two directories. The order of the members matters: dir and src are
// built from tmp, and run is destroyed before tmp, so the directory outlives the run that uses it.
// Both paths keep a trailing slash, since file names are simply appended to them.
struct Fixture {
  zelmor::platform::TestTempDir tmp;
  std::string dir = tmp / "cfg/";
  std::string src = tmp / "foreign/";
  RunObjectPtr<InstallRunObject> run;
  Fixture() {
    fs::create_directories(dir);
    fs::create_directories(src);
    run = MakeRun(dir);
  }
  // Puts a link into the run before an import, so that a test can tell an update of an existing
  // link from a new one. The list takes the pointer over through release(), and the returned raw
  // pointer is for looking and presetting only; the caller must not delete it.
  Link* AddLink(const FtnAddress& a) {
    auto link = std::make_unique<Link>();
    link->SetAddress(a);
    Link* raw = link.get();
    EXPECT_TRUE(run->link_list()->Insert(link.release()));
    return raw;
  }
};

// A foreign record built field by field.
struct Bytes {
  // Starts out as all zeros, so a field that no test sets reads as zero or as an empty text.
  // Writes go through at(), which throws when an offset lies outside the record, so a wrong offset
  // ends the test instead of damaging memory. The setters return the object for chaining.
  std::vector<char> b;
  explicit Bytes(size_t n) : b(n, 0) {}
  Bytes& U8(size_t at, uint8_t v) {
    b.at(at) = static_cast<char>(v);
    return *this;
  }
  // Low byte first: U16(2, 0x0281) stores 0x81 at offset 2 and 0x02 at offset 3. U32 builds on
  // this with the low word first.
  Bytes& U16(size_t at, uint16_t v) { return U8(at, v & 0xFF).U8(at + 1, v >> 8); }
  Bytes& U32(size_t at, uint32_t v) { return U16(at, v & 0xFFFF).U16(at + 2, v >> 16); }
  // Writes no terminator and no length byte. A shorter text ends at the zeros already in the
  // record; a text as long as its field leaves no zero and runs right up to the next field, which
  // the tests with full fields rely on.
  Bytes& Text(size_t at, const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) b.at(at + i) = s[i];
    return *this;
  }
  // Takes 8 bytes: zone, net, node and point as words. Where a table has 9 bytes for an entry, the
  // ninth stays zero.
  Bytes& Addr(size_t at, const FtnAddress& a) {
    return U16(at, a.zone).U16(at + 2, a.net).U16(at + 4, a.node).U16(at + 6, a.point);
  }
  Bytes& Append(const Bytes& o) {
    b.insert(b.end(), o.b.begin(), o.b.end());
    return *this;
  }
  std::string str() const { return std::string(b.begin(), b.end()); }
};

// --- FMail ---

Bytes FMailHeader(uint16_t kind, uint16_t count, uint16_t stride) {
  // The header is 50 bytes long and says so itself at offset 36. The tests use kind 0x202 for the
  // node file and 0x402 for the area file. Count and stride are free parameters, so that a header
  // can promise more than the file holds.
  Bytes h(50);
  h.U16(34, kind).U16(36, 50).U16(46, count).U16(48, stride);
  return h;
}

// The fields used end at offset 91, so the same layout fits the 96-byte record of 1.00g and the
// 192-byte one of 1.22. The mask 0x5 at offset 26 has bits 0 and 2 set, which gives the group
// letters A and C.
Bytes FMailNode(size_t size, const FtnAddress& a, uint16_t flags, uint16_t archiver) {
  Bytes n(size);
  n.Text(0, "NO").U16(2, 20).Addr(4, a).U16(22, flags).U16(24, archiver).U32(26, 0x5);
  n.Text(32, "Otto Node").Text(68, "MGRPW").Text(86, "PKTPW");
  return n;
}

TEST(FMailImport, ConfigRecordFillsSettingsPackersAndAkas) {
  Fixture f;
  // Preset to a value no import would produce, so that finding 777000 in the saved file proves the
  // zero word at 252 was skipped and not stored as a limit of 0.
  f.run->settings().MaxZipSize = 777000;
  Bytes cfg(18432);
  cfg.U16(244, 250).U16(252, 0).U16(248, 5).U16(250, 5).U16(242, 0xC100).U16(240, 0x400);
  cfg.U16(44, 0x1);  // keep requests, kill manager messages
  cfg.Text(512, "C:\\RA").Text(560, "C:\\NET\\").Text(704, "C:\\IN").Text(752, "C:\\OUT");
  cfg.Text(800, "C:\\LOCAL").Text(944, "C:\\SEM");
  // The command tables have 48 bytes per entry, so +48 addresses the second entry, and 48 * 8 the
  // ninth in the table at 12128. Only the bare commands are stored; the importer adds the
  // placeholders for archive, files and path.
  cfg.Text(1664 + 48, "PKZIP").Text(1280 + 48, "PKUNZIP");
  cfg.Text(6832, "RAR a").Text(12128 + 48 * 8, "RAR2");
  // The address table has 10 bytes per entry. Entries 0 and 63 are filled and the ones between are
  // zero; the run must end up with two AKAs in direct succession, so empty entries are skipped and
  // do not end the table.
  cfg.Addr(17792, {2, 240, 5853, 0}).Addr(17792 + 10 * 63, {21, 1, 2, 3});
  cfg.Addr(46, {9, 9, 9, 9});  // the 1.00g table is not read by 1.22
  WriteAll(f.src + "FMAIL.CFG", cfg.str());

  LogCapture log;
  {
    FMail122Importer importer(*f.run, f.src + "FMAIL.CFG");
    importer.TakeOverFMailConfig();
  }
  const PackerTables& p = f.run->packer_tables();
  EXPECT_EQ(p.dos[static_cast<size_t>(ArchiverKind::kZip) - 1].Add, "PKZIP %a %f");
  EXPECT_EQ(p.dos[static_cast<size_t>(ArchiverKind::kZip) - 1].Extract, "PKUNZIP %a %f %p");
  EXPECT_EQ(p.dos[static_cast<size_t>(ArchiverKind::kRar) - 1].Add, "RAR a %a %f");
  // No command was stored for this archiver. The placeholders are added all the same, which leaves
  // a text that starts with a blank.
  EXPECT_EQ(p.dos[static_cast<size_t>(ArchiverKind::kArj) - 1].Add, " %a %f");
  EXPECT_EQ(p.os2[static_cast<size_t>(ArchiverKind::kRar) - 1].Add, "RAR2 %a %f");
  EXPECT_TRUE(f.run->TestOption(kOptPathDupeCheck));
  EXPECT_TRUE(f.run->TestOption(kOptKill0ByteNm));
  EXPECT_FALSE(f.run->TestOption(kOptKillSentNm));  // bit 14 set
  EXPECT_TRUE(f.run->TestOption(kOptMultiline));
  EXPECT_FALSE(f.run->TestAreaMgrOption(kMgrKillAreaMgrReq));
  EXPECT_TRUE(f.run->TestAreaMgrOption(kMgrKillAreaMgrMsg));

  // From here on, values in saved come from the settings file on disk, while those in
  // f.run->settings() are the ones in memory. Reading the file shows that the takeover also stored
  // its result.
  SavedSettings saved = ReadSettings(f.dir);
  EXPECT_EQ(saved.s.MaxPktSize, 250000);
  EXPECT_EQ(saved.s.MaxZipSize, 777000);  // word 252 = 0 keeps it
  EXPECT_EQ(saved.s.MailerType, kMailerXenia);
  EXPECT_EQ(saved.s.MailboxType, 6);
  EXPECT_EQ(saved.s.NetmailPath, "C:\\NET\\");
  EXPECT_EQ(saved.s.NetmailBaseType, 'N');
  EXPECT_EQ(f.run->settings().Inbound, "C:\\IN");  // as stored
  EXPECT_EQ(f.run->settings().LocalInbound, "C:\\LOCAL");
  EXPECT_EQ(f.run->settings().MailboxPath, "C:\\RA");
  ASSERT_EQ(f.run->AkaCount(), 2);
  EXPECT_EQ(ADDRTOADDRSTR(f.run->akas()[1]), "21:1/2.3");
}

TEST(FMailImport, CutOrMissingConfigChangesNothing) {
  Fixture f;
  f.run->settings().Inbound = "KEEP";
  // 4000 zero bytes are too few for a configuration record. The preset Inbound must survive, so
  // the length has to be checked before the first field is taken over.
  WriteAll(f.src + "FMAIL.CFG", Bytes(4000).str());
  {
    LogCapture log;
    FMail100Importer importer(*f.run, f.src + "FMAIL.CFG");
    importer.TakeOverFMailConfig();
    EXPECT_TRUE(log.ContainsError("FMAIL.CFG zu kurz"));
  }
  EXPECT_EQ(f.run->settings().Inbound, "KEEP");
  LogCapture log;
  // The directory does not exist, so each of the three files fails with its own error. The whole
  // import still runs to its closing message, which shows that one absent file does not stop the
  // steps after it.
  ImportFMail(*f.run, f.tmp / "none/", FMailVersion::k100);
  EXPECT_TRUE(log.ContainsError("nicht gefunden"));
  EXPECT_TRUE(log.ContainsError("Datei FMAIL.CFG nicht gefunden"));
  EXPECT_TRUE(log.ContainsError("kann Datei FMAIL.NOD nicht"));
  EXPECT_TRUE(log.ContainsError("kann Datei FMAIL.AR nicht"));
  EXPECT_TRUE(log.Contains("import done"));
}

TEST(FMailImport, NodesAndAreasBecomeLinksAndAreas) {
  for (FMailVersion v : {FMailVersion::k100, FMailVersion::k122}) {
    SCOPED_TRACE(v == FMailVersion::k122 ? "1.22" : "1.00g");
    Fixture f;
    ASSERT_TRUE(f.run->AddAka({2, 240, 1, 0}));
    ASSERT_TRUE(f.run->AddAka({21, 1, 1, 0}));
    Link* old = f.AddLink({2, 240, 5, 0});
    // Flag and packer are set beforehand to show what the import leaves alone. The node record has
    // bit 3 clear, and the flag must stay set: that bit can only switch the check on. Archiver 4
    // becomes 'O' under 1.22, while under 1.00g the link ends with 'J'.
    old->SetFlag(LinkFlag::kCheckPktPwd, true);
    old->mutable_record().packer = 'J';
    const bool v122 = v == FMailVersion::k122;
    const size_t ns = v122 ? 192 : 96;
    Bytes nod = FMailHeader(0x202, 2, static_cast<uint16_t>(ns));
    nod.Append(FMailNode(ns, {2, 240, 5, 0}, 0x10, 4));   // active, bit 3 clear
    nod.Append(FMailNode(ns, {21, 1, 7, 0}, 0x1088, 1));  // check pwd, pack netmail, forward
    WriteAll(f.src + "FMail.Nod", nod.str());

    // Both versions keep the area fields used here at the same offsets; only the record length
    // differs, 1024 against 830 bytes. Running one set of data through both proves that the stride
    // follows the version.
    const size_t as = v122 ? 1024 : 830;
    Bytes ar = FMailHeader(0x402, 3, static_cast<uint16_t>(as));
    Bytes a1(as);
    a1.Text(0, "AE").U16(2, 5).Text(4, "Fido.Ger").Text(55, "German").U16(106, 0x0023);
    // The group mask 0x5 names A and C, but an area holds a single letter, and the highest one
    // wins: 'C'. The same mask gives a link the whole text "AC".
    a1.U32(235, 0x5).U16(241, 300).U16(243, 30).U16(245, 7);
    // The second export has no link, so just one link is attached. It still counts for the main
    // AKA: being the last export, its zone 21 selects 21:1/1 over 2:240/1.
    a1.Addr(247, {2, 240, 5, 0}).Addr(255, {21, 1, 9, 0});  // 21:1/9 has no link
    Bytes a2(as);
    a2.Text(0, "AE").Text(4, "HUDSON").U16(106, 0x100).U16(172, 12);
    Bytes a3(as);
    a3.Text(0, "AE").Text(4, "JAMAREA").Text(111, "C:\\JAM\\X").U16(106, 1);
    ar.Append(a1).Append(a2).Append(a3);
    WriteAll(f.src + "FMail.AR", ar.str());

    LogCapture log;
    {
      FMailImporter importer(*f.run, f.src + "FMAIL.CFG", v);
      importer.ImportFMailNodes(f.src);
      importer.ImportFMailAreas(f.src);
    }
    EXPECT_EQ(old->record().packer, v122 ? 'O' : 'J');
    EXPECT_TRUE(old->TestFlag(LinkFlag::kCheckPktPwd));  // a clear bit leaves it
    EXPECT_TRUE(old->TestFlag(LinkFlag::kActive));
    EXPECT_EQ(old->record().group, "AC");
    EXPECT_EQ(old->record().sysop, "Otto Node");
    EXPECT_EQ(old->record().mgrpwd, "MGRPW");
    EXPECT_EQ(old->record().pktpwd, "PKTPW");
    EXPECT_EQ(old->record().level, 20);
    EXPECT_EQ(ADDRTOADDRSTR(old->record().useaka), "2:240/1");
    Link* added = f.run->FindLink({21, 1, 7, 0});
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->record().packer, 'Z');
    EXPECT_FALSE(added->TestFlag(LinkFlag::kActive));
    EXPECT_TRUE(added->TestFlag(LinkFlag::kCheckPktPwd));
    EXPECT_TRUE(added->TestFlag(LinkFlag::kPackNetmail));
    EXPECT_TRUE(added->TestFlag(LinkFlag::kForwardMgr));
    EXPECT_EQ(ADDRTOADDRSTR(added->record().useaka), "21:1/1");
    // The link file holds the passwords of the links, so only its owner may read and write it.
    EXPECT_EQ(ModeOf(f.dir + "zlmlink.ini"), 0600u);

    Area* fido = FindAreaByTag("FIDO.GER", f.run.get());
    ASSERT_NE(fido, nullptr);
    const AreaRecord& r = fido->record();
    EXPECT_EQ(r.AreaName, "FIDO.GER");  // found again by the engine's lookups
    EXPECT_EQ(r.Desc, "German");
    EXPECT_EQ(r.Group, 'C');
    EXPECT_EQ(r.Basetyp, 'P');
    EXPECT_EQ(r.Typ, kAreaEcho);
    EXPECT_EQ(r.Writelevel, 5);
    EXPECT_EQ(r.Maxmsgs, 300);
    EXPECT_EQ(r.Daysold, 30);
    EXPECT_EQ(r.Daysold2, 7);
    EXPECT_TRUE(fido->TestFlag(AreaFlag::kKillSeenBy));
    EXPECT_FALSE(fido->TestFlag(AreaFlag::kPassive));
    EXPECT_EQ(fido->links().count(), 1);
    EXPECT_EQ(ADDRTOADDRSTR(r.Mainaka), "21:1/1");  // the last export decides
    Area* hudson = FindAreaByTag("HUDSON", f.run.get());
    ASSERT_NE(hudson, nullptr);
    EXPECT_EQ(hudson->record().Basetyp, 'H');
    EXPECT_EQ(hudson->record().Typ, kAreaLocal);
    EXPECT_TRUE(hudson->TestFlag(AreaFlag::kPassive));
    Area* jam = FindAreaByTag("JAMAREA", f.run.get());
    ASSERT_NE(jam, nullptr);
    EXPECT_EQ(jam->record().Basetyp, 'J');
    EXPECT_TRUE(fs::exists(f.dir + "zlmarea.ini"));
  }
}

TEST(FMailImport, DamagedNodeAndAreaFilesAreRefused) {
  struct Case {
    const char* name;
    std::string nod;
    const char* error;
    // The number of links that must exist after the import. It is 1 where a whole record comes
    // before the damage, because records already taken are kept, and 0 where header or first
    // record is refused.
    size_t links;
  };
  Bytes good = FMailNode(192, {2, 240, 5, 0}, 0x10, 1);
  Bytes bad = good;
  bad.Text(0, "XX");
  // The header promises two records, but after 50 + 192 bytes only 100 bytes of the second one
  // follow. The first must become a link, and the second must be reported and not taken in part.
  std::string cut = FMailHeader(0x202, 2, 192).Append(good).str() + good.str().substr(0, 100);
  const Case cases[] = {
      {"wrong kind", FMailHeader(0x402, 1, 192).Append(good).str(), "keine FMail Node Datei", 0},
      {"short header", std::string(20, '\0'), "keine FMail Node Datei", 0},
      {"no NO", FMailHeader(0x202, 2, 192).Append(bad).Append(good).str(),
       "keine FMail 1.22 NodeCfg", 0},
      {"cut record", cut, "vorzeitiges Dateiende", 1},
      {"huge count", FMailHeader(0x202, 0xFFFF, 0xFFFF).Append(good).str(),
       "vorzeitiges Dateiende", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    WriteAll(f.src + "FMail.Nod", c.nod);
    // A valid area header that promises one record, with nothing behind it. It adds one message
    // about the early end of file in each case, so the total is 2 when the node file is cut as
    // well and 1 otherwise.
    WriteAll(f.src + "FMail.AR", FMailHeader(0x402, 1, 1024).str());
    LogCapture log;
    {
      FMail122Importer importer(*f.run, f.src + "FMAIL.CFG");
      importer.ImportFMailNodes(f.src);
      importer.ImportFMailAreas(f.src);
    }
    EXPECT_TRUE(log.ContainsError(c.error));
    EXPECT_EQ(f.run->link_list()->count(), static_cast<int>(c.links));
    EXPECT_EQ(log.Count("vorzeitiges Dateiende"), c.links == 1 ? 2 : 1);  // the cut area file
  }
}

// --- IMail ---

TEST(IMailImport, TakesConfigGroupsNodesAndAreas) {
  Fixture f;
  Link* old = f.AddLink({2, 240, 5, 0});
  old->mutable_record().group = "XYZ";
  // Switched on first, so that the false expected later proves the import clears this option and
  // does not merely leave a default.
  f.run->SetAreaMgrOption(kMgrKillAreaMgrMsg, true);
  Bytes cf(6002);
  // The own addresses stand in 16 entries of 8 bytes from offset 41. Filling the first and the
  // sixteenth, 41 + 8 * 15 = 161, shows that the gap between them does not end the search.
  cf.U8(2, 4).U8(3, 1).Addr(41, {2, 240, 5853, 0}).Addr(41 + 8 * 15, {2, 240, 5853, 1});
  cf.Text(2371, "C:\\IM\\NET").Text(2611, "C:\\IM\\OUT").Text(2851, "C:\\IM\\IN");
  cf.Text(2931, "C:\\IM\\TOSS.LOG").Text(3091, "C:\\IM\\SEM").Text(5310, "C:\\IM\\JAM.LOG");
  // The two size words count in thousands: 500 becomes a limit of 500000 and 40 one of 40000. The
  // 14 at offset 3485 is taken over unscaled as the hold days.
  cf.U8(3451, 0x22).U8(3452, 0x2).U16(3462, 500).U16(3466, 40).U8(3470, 2).U8(3485, 14);
  WriteAll(f.src + "imail.cf", cf.str());

  std::string gr;
  // The records carry no group letter. The letter follows from the position in the file, so these
  // three become A, B and C, and "Local" must be found under 'C'.
  for (const char* d : {"Fido", "Other", "Local"}) {
    Bytes g(181);
    g.Text(0, d).U8(27, 0x14).Text(28, "C:\\MSG");
    gr += g.str();
  }
  WriteAll(f.src + "imail.gr", gr);

  Bytes nd(195);
  // The manager password has 20 characters and is cut to the first 15, "AREAFIXPASSWORD". At
  // offset 141 stands a size in bytes: 4096 / 1024 gives a flowkb of 4.
  nd.Addr(0, {2, 240, 5, 0}).Text(8, "Node Sysop").Text(46, "AREAFIXPASSWORD_LONG");
  nd.Text(69, "AB").U8(98, 0xB0).Text(103, "PW").U32(137, 12).U32(141, 4096).U16(150, 9);
  WriteAll(f.src + "imail.nd", nd.str());

  Bytes a1(2194), a2(2194), empty(2194);
  a1.Text(0, "fido.ger").Text(51, "German").Text(112, "Origin").U8(176, 'A').U8(194, 0x84);
  a1.U8(195, 3).Text(196, "C:\\JAM\\FIDO").U8(276, 0x01).U8(280, 5).U16(281, 200);
  // Export entries are 9 bytes apart here, not 8 as in the address table of the configuration. The
  // second address has no link in the run, so one link is attached and no new one is made for it.
  a1.U16(360, 1).U16(362, 2).Addr(394, {2, 240, 5, 0}).Addr(394 + 9, {3, 3, 3, 0});
  a2.Text(0, "PASS").U8(194, 0x97).U8(276, 0x91);
  // Two named areas, a record of zeros, and 100 bytes of a fourth record. The zero record is
  // passed over without an area, and the remainder is reported; neither undoes the two areas read
  // before.
  const std::string ar = a1.str() + a2.str() + empty.str() + std::string(100, 'x');
  WriteAll(f.src + "imail.ar", ar);

  LogCapture log;
  ImportIMail(*f.run, f.src);
  EXPECT_TRUE(log.Contains("import done"));
  // The message is matched only up to its umlaut, so the check does not depend on how that letter
  // is encoded.
  EXPECT_TRUE(log.ContainsError("unvollst"));  // the cut last area record

  SavedSettings saved = ReadSettings(f.dir);
  EXPECT_EQ(saved.s.MaxZipSize, 500000);
  EXPECT_EQ(f.run->settings().MaxPktSize, 40000);
  EXPECT_EQ(saved.s.MailerType, kMailerInterMail);
  EXPECT_EQ(saved.s.HoldDays, 14);
  EXPECT_EQ(saved.s.NetmailPath, "C:\\IM\\NET\\");
  EXPECT_EQ(saved.s.Outbound, "C:\\IM\\OUT\\");
  EXPECT_EQ(f.run->settings().UnsecInbound, "C:\\IM\\IN");  // as stored
  EXPECT_EQ(f.run->settings().EchoTossLog, "C:\\IM\\TOSS.LOG");
  EXPECT_EQ(f.run->settings().JamLog, "C:\\IM\\");  // the log file's directory
  EXPECT_EQ(f.run->AkaCount(), 2);
  EXPECT_TRUE(f.run->TestOption(kOptKill0ByteNm));
  EXPECT_TRUE(f.run->TestOption(kOptMultiline));
  EXPECT_FALSE(f.run->TestAreaMgrOption(kMgrKillAreaMgrMsg));

  ASSERT_NE(f.run->groups(), std::nullopt);
  for (char c : {'A', 'B', 'C'}) {
    const AreaGroup* g = f.run->groups()->Find(c);
    ASSERT_NE(g, nullptr) << c;
    EXPECT_EQ(g->AreaBaseTyp, 'J');
    EXPECT_EQ(g->AreaPath, "C:\\MSG\\");
  }
  EXPECT_EQ(f.run->groups()->Find('C')->Desc, "Local");

  EXPECT_EQ(old->record().group, "AB");  // replaced, not merged
  EXPECT_EQ(old->record().sysop, "Node Sysop");
  EXPECT_EQ(old->record().mgrpwd.size(), 15u);
  EXPECT_EQ(old->record().flowkb, 4);
  EXPECT_EQ(old->record().level, 9);
  EXPECT_TRUE(old->TestFlag(LinkFlag::kAutoconnect));
  EXPECT_TRUE(old->TestFlag(LinkFlag::kAutocreate));
  EXPECT_TRUE(old->TestFlag(LinkFlag::kNewAreaInfo));
  EXPECT_TRUE(old->TestFlag(LinkFlag::kNotify));
  EXPECT_EQ(ModeOf(f.dir + "zlmlink.ini"), 0600u);

  EXPECT_EQ(f.run->area_list()->count(), 2);  // the empty slot is no area
  Area* fido = FindAreaByTag("FIDO.GER", f.run.get());
  ASSERT_NE(fido, nullptr);
  EXPECT_EQ(fido->record().AreaName, "FIDO.GER");
  EXPECT_EQ(fido->record().Basetyp, 'J');
  EXPECT_EQ(fido->record().Typ, kAreaEcho);
  EXPECT_EQ(fido->record().Nr, 3);
  EXPECT_EQ(fido->record().Maxmsgs, 200);
  EXPECT_EQ(fido->record().Daysold2, 5);
  EXPECT_EQ(fido->record().Writelevel, 2);
  EXPECT_FALSE(fido->TestFlag(AreaFlag::kPassive));
  EXPECT_TRUE(fido->TestFlag(AreaFlag::kKillSeenBy));
  EXPECT_EQ(fido->links().count(), 1);
  Area* pass = FindAreaByTag("PASS", f.run.get());
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(pass->record().Basetyp, 'P');
  EXPECT_EQ(pass->record().Typ, kAreaLocal);
  EXPECT_FALSE(pass->TestFlag(AreaFlag::kPassive));
  EXPECT_TRUE(pass->TestFlag(AreaFlag::kMandatory));
  EXPECT_FALSE(pass->TestFlag(AreaFlag::kKillSeenBy));  // bit 4 set: keep SEEN-BY
  EXPECT_TRUE(fs::exists(f.dir + "zlmarea.ini"));
}

TEST(IMailImport, GroupLettersEndAtZ) {
  // 26 records use up the letters A to Z exactly and must not raise the error. With 28, the last
  // two have no letter left: they are dropped with a message, and the record at index 25 still
  // belongs to 'Z'.
  for (int records : {26, 28}) {
    Fixture f;
    std::string gr;
    for (int i = 0; i < records; ++i) gr += Bytes(181).Text(0, "G" + std::to_string(i)).str();
    WriteAll(f.src + "imail.gr", gr);
    LogCapture log;
    IMailImporter importer(f.src, *f.run);
    importer.ImportIMailGroups();
    ASSERT_NE(f.run->groups(), std::nullopt);
    EXPECT_EQ(f.run->groups()->size(), 26u);
    EXPECT_EQ(f.run->groups()->Find('Z')->Desc, "G25");
    EXPECT_EQ(log.ContainsError("mehr als 26 Gruppen"), records > 26);
  }
}

TEST(IMailImport, WrongVersionOrCutConfigTakesNothing) {
  // Two ways to be refused: full length with version byte 3, or the right version 4 in a file of
  // 3000 bytes. Both hold a valid address that would show up as an AKA if anything were taken.
  // Only the short file changes the status, to 2; a wrong version leaves it at 0.
  for (size_t size : {size_t{6002}, size_t{3000}}) {
    Fixture f;
    Bytes cf(size);
    cf.U8(2, size == 6002 ? 3 : 4).U8(3, 1).Addr(41, {2, 240, 5853, 0});
    WriteAll(f.src + "imail.cf", cf.str());
    IMailImporter importer(f.src, *f.run);
    importer.TakeOverIMailConfig();
    EXPECT_EQ(f.run->AkaCount(), 0);
    EXPECT_EQ(importer.status(), size == 6002 ? 0 : 2);
  }
}

// --- GEcho ---

Bytes GEchoNode(const FtnAddress& a, uint16_t flags, uint16_t echo, uint16_t net) {
  // Sysop, packet password and manager password follow each other without a gap, at offsets 8, 44
  // and 53, with 36, 9 and 17 bytes. The mask 0x3 at offset 70 gives the groups A and B.
  Bytes n(100);
  n.Addr(0, a).Text(8, "GE Sysop").Text(44, "PKT").Text(53, "MGR").U32(70, 0x3);
  n.U16(74, flags).U16(77, echo).U16(91, net);
  return n;
}

TEST(GEchoImport, SetupAndNodes) {
  Fixture f;
  ASSERT_TRUE(f.run->AddAka({2, 240, 1, 0}));
  f.run->settings().MaxPktSize = 123000;
  Link* old = f.AddLink({2, 240, 5, 0});
  // A link in all groups must not be narrowed: the record's mask would give "AB", but "*" has to
  // stay.
  old->mutable_record().group = "*";
  Bytes setup(5605);
  setup.U16(0, 2).U16(2, 0x0281).U16(6, 0).Text(612, "C:\\HMB").Text(665, "C:\\NET");
  setup.Text(718, "C:\\IN").Text(771, "C:\\OUT").Text(3648, "C:\\LOC").Text(3807, "C:\\SEM");
  setup.U8(3916, 2).U8(4087, 40).U16(4088, 300).U16(4092, 0x200).U8(5028, 1);
  setup.Text(5499, "C:\\JAM.LOG");
  WriteAll(f.src + "SETUP.GE", setup.str());
  Bytes nodes(4);
  // The file header is 4 bytes: its own size, then the record size. The importer compares the
  // latter with what it knows, so the value has to match the length of GEchoNode's records.
  nodes.U16(0, 4).U16(2, 100);
  nodes.Append(GEchoNode({2, 240, 5, 0}, 0x0068, 3, 0x200));
  nodes.Append(GEchoNode({2, 240, 6, 0}, 0x0110, 2, 2));
  // The 50 zero bytes behind the two records are less than a record. They must not become a third
  // link.
  WriteAll(f.src + "NODEFILE.GE", nodes.str() + std::string(50, '\0'));

  LogCapture log;
  {
    GEchoImporter importer(*f.run, f.src);
    importer.TakeOverGEchoSetup();
    importer.ImportGEchoNodes();
  }
  EXPECT_FALSE(log.ContainsError("nicht gefunden"));
  EXPECT_TRUE(f.run->TestOption(kOptReturnReceipt));  // bit 8 clear
  EXPECT_FALSE(f.run->TestOption(kOptKill0ByteNm));
  EXPECT_TRUE(f.run->TestOption(kOptKillDupes));
  EXPECT_TRUE(f.run->TestOption(kOptKillSentNm));
  EXPECT_TRUE(f.run->TestOption(kOptMultiline));
  EXPECT_FALSE(f.run->TestAreaMgrOption(kMgrKillAreaMgrMsg));  // bit 7 set
  SavedSettings saved = ReadSettings(f.dir);
  EXPECT_EQ(saved.s.MaxPktSize, 123000);  // word 6 = 0 keeps it
  EXPECT_EQ(saved.s.MaxZipSize, 300000);
  EXPECT_EQ(saved.s.MaxFilesOpen, 40);
  EXPECT_EQ(saved.s.MailerType, kMailerBinkley);
  EXPECT_EQ(saved.s.MailboxType, 1);
  EXPECT_EQ(f.run->settings().JamLog, "C:\\");  // the log file's directory
  EXPECT_EQ(f.run->settings().HMBPath, "C:\\HMB");

  EXPECT_EQ(old->record().group, "*");  // '*' is in every group already
  EXPECT_EQ(old->record().packer, 'Z');
  EXPECT_EQ(old->record().sysop, "GE Sysop");
  EXPECT_EQ(ADDRTOADDRSTR(old->record().useaka), "2:240/1");
  // FlowStatus packs two flavours into one value: the low four bits for echomail, from word 77,
  // and the high four bits for netmail, from word 91.
  EXPECT_EQ(old->record().FlowStatus & 0x0F, kFlavourDirect);  // word 77 = 3 keeps it
  EXPECT_EQ(old->record().FlowStatus >> 4, kFlavourHold);
  EXPECT_TRUE(old->TestFlag(LinkFlag::kPackNetmail));
  EXPECT_TRUE(old->TestFlag(LinkFlag::kCheckPktPwd));
  EXPECT_TRUE(old->TestFlag(LinkFlag::kNotify));
  Link* added = f.run->FindLink({2, 240, 6, 0});
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->record().group, "AB");
  EXPECT_EQ(added->record().FlowStatus & 0x0F, kFlavourCrash);
  EXPECT_FALSE(added->TestFlag(LinkFlag::kNotify));
  EXPECT_TRUE(added->TestFlag(LinkFlag::kArcMail060));
  EXPECT_TRUE(log.Contains("2:240/6 hinzugef"));
  EXPECT_EQ(f.run->link_list()->count(), 2);
}

TEST(GEchoImport, DamagedFilesAreRefused) {
  Fixture f;
  // Each of the three files is wrong in another way: a setup shorter than its 5605 bytes, and node
  // and area headers with record sizes that do not fit. Each is refused by itself, and the import
  // still reaches its end.
  WriteAll(f.src + "SETUP.GE", Bytes(5000).U16(0, 2).str());
  Bytes nodes(4);
  nodes.U16(0, 4).U16(2, 80);
  WriteAll(f.src + "NODEFILE.GE", nodes.Append(Bytes(160)).str());
  Bytes areas(6);
  areas.U16(0, 6).U16(2, 100).U16(4, 4);
  WriteAll(f.src + "AREAFILE.GE", areas.str());
  LogCapture log;
  ImportGEcho(*f.run, f.src);
  EXPECT_TRUE(log.Contains("Error reading SETUP.GE"));
  EXPECT_TRUE(log.ContainsError("Incompatible NODEFILE record size"));
  EXPECT_TRUE(log.Contains("Incompatible AREAFILE record size"));
  EXPECT_TRUE(log.Contains("import done"));
  EXPECT_EQ(f.run->link_list()->count(), 0);

  Fixture g;
  // This time the length is right but the revision is 3 instead of 2. The node file has 2 bytes
  // and so not even a whole header, and the area file is absent.
  WriteAll(g.src + "SETUP.GE", Bytes(5605).U16(0, 3).str());
  WriteAll(g.src + "NODEFILE.GE", "ab");
  LogCapture log2;
  ImportGEcho(*g.run, g.src);
  EXPECT_TRUE(log2.Contains("System file revision level mismatch"));
  EXPECT_TRUE(log2.ContainsError("Error reading NODEFILE header"));
  EXPECT_TRUE(log2.Contains("Unable to open AREAFILE.GE"));
}

TEST(GEchoImport, AreasWithConnectionsThroughTheIndex) {
  Fixture f;
  // All six links exist, so when two exports stay unattached below, a missing link cannot be the
  // cause.
  for (uint16_t n = 1; n <= 6; ++n) f.AddLink({2, 240, n, 0});
  const uint16_t rs = 250, maxc = 8;
  Bytes file(6);
  file.U16(0, 6).U16(2, rs).U16(4, maxc);
  Bytes a1(rs), l1(maxc * 9);
  a1.Text(0, "Fido.Ger").Text(51, "German").Text(112, "C:\\JAM\\FG").Text(163, "Orig");
  a1.U16(224, 4).U8(226, 'B').U16(227, 0x0064).U16(235, 100).U16(239, 10).U8(241, 0);
  a1.U8(242, 3).U8(243, 0x4);
  for (uint16_t n = 1; n <= 4; ++n) l1.Addr((n - 1) * 9, {2, 240, n, 0});
  // Entry 4 of the connection list is left empty. The list ends at the first empty entry, so nodes
  // 5 and 6 behind it are not attached and the area gets four links.
  l1.Addr(5 * 9, {2, 240, 5, 0}).Addr(6 * 9, {2, 240, 6, 0});  // after an empty entry
  Bytes a2(rs), l2(maxc * 9);
  a2.Text(0, "PASSTHRU").U16(227, 0x4).U8(241, 7).U8(242, 9);
  file.Append(a1).Append(l1).Append(a2).Append(l2);
  // An area takes rs + maxc * 9 = 250 + 72 = 322 bytes. The first starts behind the 6-byte header,
  // the second at 328, and the file ends at 650.
  const uint32_t pos1 = 6, pos2 = 6 + rs + maxc * 9;
  Bytes gex(40);
  // Index entries are 10 bytes long with the file position at offset 6. Position 338 lies inside
  // the file, but its record would end at 660, past the end at 650. 0xFFFFFFF0 plus 322 would wrap
  // to 306 in 32 bits and seem to fit. Neither may yield an area.
  gex.U32(6, pos1).U32(16, pos2).U32(26, 0xFFFFFFF0u).U32(36, pos2 + 10);  // two past the end
  WriteAll(f.src + "AREAFILE.GE", file.str());
  WriteAll(f.src + "AREAFILE.GEX", gex.str());

  LogCapture log;
  {
    GEchoImporter importer(*f.run, f.src);
    importer.ImportGEchoAreas();
  }
  EXPECT_TRUE(log.Contains("Area Fido.Ger"));
  EXPECT_EQ(log.Count("4 Links angeklemmt"), 1);
  Area* fido = FindAreaByTag("FIDO.GER", f.run.get());
  ASSERT_NE(fido, nullptr);
  EXPECT_EQ(fido->links().count(), 4);
  EXPECT_EQ(fido->record().Typ, kAreaEcho);
  EXPECT_EQ(fido->record().Basetyp, 'P');  // bit 2: passthrough, whatever the base kind
  EXPECT_EQ(fido->record().Nr, 4);
  EXPECT_EQ(fido->record().Group, 'B');
  EXPECT_EQ(fido->record().Maxmsgs, 100);
  EXPECT_TRUE(fido->TestFlag(AreaFlag::kMandatory));
  EXPECT_TRUE(fido->TestFlag(AreaFlag::kKillSeenBy));
  EXPECT_TRUE(fido->TestFlag(AreaFlag::kExcludeBbs));
  Area* pass = FindAreaByTag("PASSTHRU", f.run.get());
  ASSERT_NE(pass, nullptr);
  // Bit 2 is a base kind, never an area type; kind 7 is none of ours.
  EXPECT_EQ(pass->record().Typ, kAreaEcho);
  EXPECT_EQ(pass->record().Basetyp, 'P');
  EXPECT_EQ(pass->links().count(), 0);
  EXPECT_EQ(f.run->area_list()->count(), 2);
}

// --- Several records with empty and full fields ---

// What the area file holds after a reload: no "[]" section, every area with
// its own links, a main AKA of ours.
void ExpectSoundAreaFile(const std::string& dir, const std::vector<std::pair<std::string, int>>& areas) {
  const std::string ini = ReadAll(dir + "zlmarea.ini");
  EXPECT_EQ(ini.find("[]"), std::string::npos);
  // The links must be loaded first, because the area list resolves the links of its areas against
  // this list. The check for the zero address shows that an unused node record did not become a
  // link.
  auto link_list = LinkList::LoadIni(dir + "zlmlink.ini");
  EXPECT_EQ(link_list->FindByAddress({0, 0, 0, 0}), nullptr);
  auto area_list = AreaList::LoadIni(dir + "zlmarea.ini", link_list.get());
  // A failed ASSERT leaves only this helper, not the calling test. It guards the loop, which would
  // otherwise report each area of a wrong list.
  ASSERT_EQ(area_list->count(), static_cast<int>(areas.size()));
  for (const auto& [tag, links] : areas) {
    const Area* a = area_list->FindByTag(tag);
    ASSERT_NE(a, nullptr) << tag;
    EXPECT_EQ(a->links().count(), links) << tag;
    EXPECT_NE(a->record().Mainaka.zone, 0) << tag;
  }
}

TEST(FMailImport, SeveralRecordsWithEmptyAndFullFields) {
  Fixture f;
  ASSERT_TRUE(f.run->AddAka({2, 240, 1, 0}));
  ASSERT_TRUE(f.run->AddAka({21, 1, 1, 0}));
  Bytes nod = FMailHeader(0x202, 4, 192);
  nod.Append(FMailNode(192, {2, 240, 5, 0}, 0x10, 1));
  Bytes unused(192);
  // It has the right signature but no address. It must be logged and skipped without ending the
  // import, since the two records behind it are needed by the areas below.
  unused.Text(0, "NO");  // a record with no address
  nod.Append(unused);
  Bytes full = FMailNode(192, {21, 1, 7, 0}, 0x10, 1);
  // The three texts fill their fields completely, from 32 to 68, 86 and 95, with no zero between
  // them. A reader that waits for a terminator would take the M's into the sysop name. The
  // password is cut from 18 to 15 characters.
  full.Text(32, std::string(36, 'S')).Text(68, std::string(18, 'M')).Text(86, std::string(9, 'P'));
  // All 32 group bits are set, but a link's group text has room for 15 letters, so A to O remain.
  full.U32(26, 0xFFFFFFFF);
  nod.Append(full);
  nod.Append(FMailNode(192, {2, 240, 6, 0}, 0x10, 1));
  WriteAll(f.src + "FMail.Nod", nod.str());

  auto area = [](const std::string& tag, std::initializer_list<FtnAddress> exports) {
    Bytes a(1024);
    // The tag field spans offsets 4 to 54, so a tag of 51 characters touches the description at
    // 55. That both come back unmixed proves the tag is read with its field length as limit.
    a.Text(0, "AE").Text(4, tag).Text(55, "Beschreibung").U16(106, 1).Text(111, "C:\\JAM\\A");
    size_t j = 0;
    for (const FtnAddress& e : exports) a.Addr(247 + 8 * j++, e);
    return a;
  };
  Bytes ar = FMailHeader(0x402, 5, 1024);
  ar.Append(area("FIRST", {{2, 240, 5, 0}, {21, 1, 7, 0}}));
  ar.Append(area("", {{2, 240, 6, 0}}));  // an empty tag, with a link
  ar.Append(area(std::string(51, 'T'), {{2, 240, 6, 0}}));  // a full tag field
  ar.Append(area("NOEXPORT", {}));
  ar.Append(area("ZONE3", {{3, 3, 3, 0}}));  // no link, no AKA in that zone
  WriteAll(f.src + "FMail.AR", ar.str());

  LogCapture log;
  {
    FMail122Importer importer(*f.run, f.src + "FMAIL.CFG");
    importer.ImportFMailNodes(f.src);
    importer.ImportFMailAreas(f.src);
  }
  EXPECT_TRUE(log.ContainsError("Area 2 ohne Tag"));
  EXPECT_TRUE(log.Contains("Node 2 ohne Adresse"));
  EXPECT_EQ(f.run->link_list()->count(), 3);
  const Link* l7 = f.run->FindLink({21, 1, 7, 0});
  ASSERT_NE(l7, nullptr);
  EXPECT_EQ(l7->record().sysop, std::string(36, 'S'));
  EXPECT_EQ(l7->record().mgrpwd, std::string(15, 'M'));
  EXPECT_EQ(l7->record().pktpwd, std::string(9, 'P'));
  EXPECT_EQ(l7->record().group, "ABCDEFGHIJKLMNO");
  ExpectSoundAreaFile(f.dir, {{"FIRST", 2}, {std::string(51, 'T'), 1}, {"NOEXPORT", 0},
                              {"ZONE3", 0}});
  // Without an export there is no zone to choose by, and the first own AKA is used. This keeps the
  // main AKA from being saved as a zero address.
  EXPECT_EQ(ADDRTOADDRSTR(FindAreaByTag("NOEXPORT", f.run.get())->record().Mainaka), "2:240/1");
  EXPECT_EQ(FindAreaByTag(std::string(51, 'T'), f.run.get())->record().Desc, "Beschreibung");
}

TEST(IMailImport, SeveralRecordsWithEmptyAndFullFields) {
  Fixture f;
  Bytes cf(6002);
  cf.U8(2, 4).U8(3, 1);
  // Entries 8 to 15 have a net and a node but zone 0. A zone of 0 makes an address unused whatever
  // else it holds, so 8 AKAs are expected, not 16.
  for (uint16_t i = 0; i < 16; ++i) cf.Addr(41 + 8 * i, {static_cast<uint16_t>(i < 8 ? 2 : 0), 240, static_cast<uint16_t>(i + 1), 0});
  // The JAM log setting takes the directory part of this text. Without a separator there is none,
  // and the result is the current directory, ".\\", rather than an empty path.
  cf.Text(5310, std::string(80, 'J'));  // a full field: no directory part
  WriteAll(f.src + "imail.cf", cf.str());
  Bytes n1(195), n2(195), n3(195);
  n1.Addr(0, {2, 240, 5, 0}).Text(8, "Eins");
  n3.Addr(0, {2, 240, 6, 0}).Text(8, std::string(37, 'S')).Text(46, std::string(21, 'M'));
  // The 26 group letters are cut to the 15 a link can hold. The 9-character packet password fills
  // its field and is kept whole.
  n3.Text(69, std::string(26, 'G')).Text(103, std::string(9, 'P'));
  WriteAll(f.src + "imail.nd", n1.str() + n2.str() + n3.str());
  auto area = [](const std::string& tag, std::initializer_list<FtnAddress> exports) {
    Bytes a(2194);
    a.Text(0, tag).Text(51, std::string(60, 'D')).U8(194, 0x84).Text(196, "C:\\JAM\\A");
    size_t j = 0;
    for (const FtnAddress& e : exports) a.Addr(394 + 9 * j++, e);
    return a;
  };
  WriteAll(f.src + "imail.ar", area("FIRST", {{2, 240, 5, 0}, {2, 240, 6, 0}}).str() +
                                   area("   ", {{2, 240, 6, 0}}).str() +
                                   area(std::string(51, 'T'), {{2, 240, 6, 0}}).str() +
                                   area("NOEXPORT", {}).str());
  LogCapture log;
  ImportIMail(*f.run, f.src);
  EXPECT_EQ(f.run->AkaCount(), 8);
  EXPECT_EQ(f.run->settings().JamLog, ".\\");
  EXPECT_TRUE(log.Contains("Node ohne Adresse"));
  EXPECT_EQ(f.run->link_list()->count(), 2);
  const Link* l6 = f.run->FindLink({2, 240, 6, 0});
  ASSERT_NE(l6, nullptr);
  EXPECT_EQ(l6->record().sysop, std::string(37, 'S'));
  EXPECT_EQ(l6->record().mgrpwd, std::string(15, 'M'));
  EXPECT_EQ(l6->record().group, std::string(15, 'G'));
  EXPECT_EQ(l6->record().pktpwd, std::string(9, 'P'));
  ExpectSoundAreaFile(f.dir, {{"FIRST", 2}, {std::string(51, 'T'), 1}, {"NOEXPORT", 0}});
  const Area* t = FindAreaByTag(std::string(51, 'T'), f.run.get());
  EXPECT_EQ(t->record().Desc, std::string(60, 'D'));
  EXPECT_EQ(ADDRTOADDRSTR(t->record().Mainaka), "2:240/1");
}

TEST(GEchoImport, SeveralRecordsWithEmptyAndFullFields) {
  Fixture f;
  ASSERT_TRUE(f.run->AddAka({2, 240, 1, 0}));
  ASSERT_TRUE(f.run->AddAka({2, 240, 2, 0}));
  Bytes setup(5605);
  setup.U16(0, 2).Text(5499, "C:\\GE\\LOG\\JAM.LOG");
  WriteAll(f.src + "SETUP.GE", setup.str());
  Bytes nodes(4);
  nodes.U16(0, 4).U16(2, 100);
  nodes.Append(GEchoNode({2, 240, 5, 0}, 0, 0, 0));
  nodes.Append(Bytes(100));  // unused
  // Every text filled up to and over its terminator byte.
  Bytes full = GEchoNode({2, 240, 6, 0}, 0, 0, 0);
  // Here the last byte of a text field belongs to the terminator, so a filled field loses a
  // character: 36 becomes 35 and 9 becomes 8. The manager password is cut further, to the limit of
  // 15. The M's end at offset 69, just before the group mask.
  full.Text(8, std::string(36, 'S')).Text(44, std::string(9, 'P')).Text(53, std::string(17, 'M'));
  nodes.Append(full);
  WriteAll(f.src + "NODEFILE.GE", nodes.str());

  // With room for two connections, the area "FIRST" fills its list and leaves no empty entry to
  // end it. The reader has to stop at maxc, or it would run into the next area record.
  const uint16_t rs = 244, maxc = 2;
  Bytes file(6);
  file.U16(0, 6).U16(2, rs).U16(4, maxc);
  std::vector<uint32_t> positions;
  auto area = [&](const std::string& tag, std::initializer_list<FtnAddress> exports) {
    Bytes a(rs), l(maxc * 9);
    a.Text(0, tag).Text(112, "C:\\JAM\\A").U8(241, 0).U8(242, 3);
    size_t j = 0;
    for (const FtnAddress& e : exports) l.Addr(9 * j++, e);
    // Noted before appending, when the size of the file so far is the start of the new record.
    // With 244 + 18 bytes per area the positions are 6, 268, 530 and 792.
    positions.push_back(static_cast<uint32_t>(file.b.size()));
    file.Append(a).Append(l);
    // Points into the vector's own storage. The next append may move that storage, so the pointer
    // is good only until area is called again.
    return &file.b[positions.back()];
  };
  area("FIRST", {{2, 240, 5, 0}, {2, 240, 6, 0}});
  area("", {{2, 240, 6, 0}});
  char* longer = area(std::string(51, 'T'), {{2, 240, 6, 0}});  // over the terminator
  // Fills all 51 bytes of the path field, so no zero is left in it. The last byte is not taken as
  // text, and 50 characters are expected.
  for (size_t i = 112; i < 163; ++i) longer[i] = 'Q';          // the path too
  area("NOEXPORT", {});
  Bytes gex(10 * positions.size());
  for (size_t i = 0; i < positions.size(); ++i) gex.U32(10 * i + 6, positions[i]);
  WriteAll(f.src + "AREAFILE.GE", file.str());
  WriteAll(f.src + "AREAFILE.GEX", gex.str());

  LogCapture log;
  ImportGEcho(*f.run, f.src);
  EXPECT_EQ(f.run->settings().JamLog, "C:\\GE\\LOG\\");
  EXPECT_TRUE(log.Contains("Node ohne Adresse"));
  EXPECT_EQ(f.run->link_list()->count(), 2);
  const Link* l6 = f.run->FindLink({2, 240, 6, 0});
  ASSERT_NE(l6, nullptr);
  EXPECT_EQ(l6->record().sysop, std::string(35, 'S'));
  EXPECT_EQ(l6->record().pktpwd, std::string(8, 'P'));
  EXPECT_EQ(l6->record().mgrpwd, std::string(15, 'M'));
  ExpectSoundAreaFile(f.dir, {{"FIRST", 2}, {std::string(50, 'T'), 1}, {"NOEXPORT", 0}});
  const Area* t = FindAreaByTag(std::string(50, 'T'), f.run.get());
  EXPECT_EQ(t->record().Path, std::string(50, 'Q'));
  EXPECT_EQ(t->record().Typ, kAreaEcho);
  EXPECT_EQ(t->record().Basetyp, 'J');
}

}  // namespace
