/*
 * Checks the RemoteAccess, Proboard and Ezycom importers against configuration files built byte by
 * byte in a temporary directory. The builder functions place values at fixed record offsets; a
 * test writes the records to the BBS directory, constructs an importer and can pass it to
 * RunMailboxImport with a run object. Results are read back from the written INI files, so saving
 * and loading are covered too. A LogCapture has to exist before the call whose errors it collects.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "config/area.h"
#include "config/area_list.h"
#include "config/link.h"
#include "config/link_list.h"
#include "config/modes.h"
#include "install/bbs_importers.h"
#include "install/install_test_support.h"
#include "install/mailer_importers.h"
#include "install/record_test_support.h"

namespace {

using namespace insttest;
using namespace rectest;
namespace fs = std::filesystem;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Member order matters: dir and bbs are built from tmp, and run is destroyed before tmp because
// members go in reverse order. The directories are created before MakeRun receives dir.
struct Fixture {
  zelmor::platform::TestTempDir tmp;
  std::string dir = tmp / "cfg/";
  std::string bbs = tmp / "bbs/";
  RunObjectPtr<InstallRunObject> run;
  Fixture() {
    fs::create_directories(dir);
    fs::create_directories(bbs);
    run = MakeRun(dir);
  }
};

// ---- RemoteAccess ---------------------------------------------------------

Record RaConfig(uint16_t version, const std::string& system) {
  Record r(RemoteAccessImporter::kConfigSize);
  U16(r, 0, version);
  Text(r, 995, "C:\\RA\\MSGBASE");
  Text(r, 1056, system);
  Addr(r, 1178, {2, 240, 1, 0});
  Addr(r, 1178 + 8, {2, 240, 2, 0});
  Addr(r, 1178 + 24, {2, 240, 4, 0});  // after an empty third entry
  Text(r, 1374, "Rita Sysop");
  r[1538] = std::byte{1};
  return r;
}

TEST(RemoteAccessImport, TakesPathsNameAkasAndMultilineIntoTheSettings) {
  Fixture f;
  WriteAll(f.bbs + "CONFIG.RA", Bytes(RaConfig(0x250, f.tmp / "ra")));
  RemoteAccess250Importer ra(f.bbs);
  ASSERT_EQ(ra.status(), 0);
  EXPECT_EQ(ra.GetSystemPath(), f.tmp / "ra/");
  EXPECT_EQ(ra.GetHudsonPath(), "C:\\RA\\MSGBASE\\");
  // IndexOfAka looks at all ten slots, so it passes the empty third one and finds the fourth at
  // zero-based index 3.
  EXPECT_EQ(ra.IndexOfAka({2, 240, 4, 0}), 3);
  EXPECT_EQ(ra.IndexOfAka({2, 240, 9, 0}), -1);
  // No semaphore directory: the system directory is looked at.
  EXPECT_FALSE(ra.IsBusy());
  WriteAll(f.tmp / "ra/rabusy.1", "");
  EXPECT_TRUE(ra.IsBusy());

  CaptureStdout();
  ASSERT_TRUE(RunMailboxImport(*f.run, ra, kMailboxRemoteAccess250));
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find(" +2:240/1 +2:240/2"), std::string::npos);
  // TakeOverAkas stops at the first slot that GetMailboxAka rejects, here the empty third, so the
  // fourth AKA is not taken over although IndexOfAka finds it.
  EXPECT_EQ(out.find("2:240/4"), std::string::npos);
  SavedSettings saved = ReadSettings(f.dir);
  EXPECT_EQ(saved.s.MailboxType, kMailboxRemoteAccess250);
  EXPECT_EQ(saved.s.MailboxPath, f.tmp / "ra/");
  EXPECT_EQ(saved.s.HMBPath, "C:\\RA\\MSGBASE\\");
  EXPECT_EQ(saved.main_aka, "2:240/1");
  EXPECT_EQ(saved.akas, std::vector<std::string>{"2:240/2"});
  EXPECT_TRUE(saved.s.OptionFlags & kOptMultiline);
  EXPECT_EQ(ReadAll(f.dir + "zlmalias.cfg"), "Rita Sysop\r\n");
}

// A failure must set its status and leave the run unchanged. The cases are a file of another
// version, a short file, a missing one and no directory.
TEST(RemoteAccessImport, WrongVersionMissingAndCutFilesChangeNothing) {
  Fixture f;
  WriteAll(f.bbs + "Config.RA", Bytes(RaConfig(0x250, "C:\\RA")));
  CaptureStdout();
  RemoteAccess200Importer ra(f.bbs);
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(ra.status(), MailboxImporter::kWrongVersion);
  EXPECT_NE(out.find("*** Fehler ***: das ist nicht RA 2.00\n                sondern RA 2.50\n"),
            std::string::npos);
  EXPECT_FALSE(RunMailboxImport(*f.run, ra, kMailboxRemoteAccess200));
  EXPECT_EQ(ra.ReportImportError(), "falsche Version der Mailboxdateien");

  // The version word is right this time, so the 3000 of 6331 bytes are the sole reason for the
  // refusal.
  Record cut = RaConfig(0x200, "C:\\RA");
  cut.resize(3000);
  WriteAll(f.bbs + "Config.RA", Bytes(cut));
  LogCapture log;
  CaptureStdout();
  RemoteAccess200Importer short_file(f.bbs);
  GetCapturedStdout();
  EXPECT_EQ(short_file.status(), MailboxImporter::kUnreadable);
  EXPECT_TRUE(log.ContainsError("CONFIG.RA nicht lesen"));
  // A null pointer is allowed here because the emptied record yields zone 0 and the method returns
  // false before it writes through address.
  EXPECT_FALSE(short_file.GetMailboxAka(1, nullptr));

  CaptureStdout();
  RemoteAccess200Importer missing(f.tmp / "nix/");
  EXPECT_NE(GetCapturedStdout().find("*** Fehler *** : kann Datei "), std::string::npos);
  EXPECT_EQ(missing.status(), MailboxImporter::kUnreadable);

  // An empty RA keeps a value set on the test machine from supplying a directory, and an empty
  // text is below the minimum of three characters.
  ScopedEnv env("RA", "");
  CaptureStdout();
  RemoteAccess250Importer no_dir("");
  EXPECT_NE(GetCapturedStdout().find("Environment-Variable RA nicht gefunden"), std::string::npos);
  EXPECT_EQ(no_dir.status(), MailboxImporter::kNoDirectory);
  EXPECT_FALSE(fs::exists(f.dir + "zelmor.ini"));
  EXPECT_EQ(f.run->AkaCount(), 0);
}

// ---- Proboard --------------------------------------------------------------

TEST(ProboardImport, FixedFieldsAndAkaFileOfAnyLength) {
  // Twelve records give ten answers because GetMailboxAka ends at 10, three records give three
  // because the table ends there, and with no records the AKA file is not written at all.
  const struct {
    size_t records;
    uint16_t answered;
  } cases[] = {{12, 10}, {3, 3}, {0, 0}};
  for (const auto& c : cases) {
    Fixture f;
    ScopedEnv env("PB", f.bbs);
    Record cfg(ProboardImporter::kConfigSize);
    Fixed(cfg, 81, "Paul Board");
    Fixed(cfg, 239, "C:\\PB\\MSG");
    cfg[1284] = std::byte{0};
    WriteAll(f.bbs + "config.pro", Bytes(cfg));
    if (c.records > 0) {
      // For 12 records the file has 101 bytes; the read loop accepts starts 0 to 88 and drops 96,
      // since 96 + 8 is past the end.
      Record akas(c.records * 8 + 5);  // a cut record at the end
      for (size_t i = 0; i < c.records; ++i) Addr(akas, i * 8, {3, 50, uint16_t(i + 1), 0});
      WriteAll(f.bbs + "AKA.PRO", Bytes(akas));
    }
    ProboardImporter pb("");
    ASSERT_EQ(pb.status(), 0);
    EXPECT_EQ(pb.GetSysopName(), "Paul Board");
    EXPECT_EQ(pb.GetHudsonPath(), "C:\\PB\\MSG\\");
    EXPECT_EQ(pb.GetSystemPath(), f.bbs);
    uint16_t n = 0;
    FtnAddress a{};
    while (pb.GetMailboxAka(uint16_t(n + 1), &a)) ++n;
    EXPECT_EQ(n, c.answered) << c.records;

    f.run->SetOption(kOptMultiline, true);
    CaptureStdout();
    ASSERT_TRUE(RunMailboxImport(*f.run, pb, kMailboxProboard));
    GetCapturedStdout();
    SavedSettings saved = ReadSettings(f.dir);
    EXPECT_EQ(saved.s.MailboxType, kMailboxProboard);
    EXPECT_FALSE(saved.s.OptionFlags & kOptMultiline);  // single line clears it
    // The main AKA is kept apart from the others, so the first case adds up as 9 + 1 = 10 and the
    // last as 0 + 0.
    EXPECT_EQ(saved.akas.size() + !saved.main_aka.empty(), c.answered);
  }
}

TEST(ProboardImport, CutConfigIsRefused) {
  Fixture f;
  WriteAll(f.bbs + "Config.PRO", std::string(1999, '\0'));
  LogCapture log;
  ProboardImporter pb(f.bbs);
  EXPECT_EQ(pb.status(), MailboxImporter::kUnreadable);
  EXPECT_TRUE(log.ContainsError("CONFIG.PRO nicht lesen"));
}

// ---- Ezycom ----------------------------------------------------------------

Record EzyConfig() {
  Record r(EzycomImporter::kConfigSize);
  Text(r, 330, "C:\\EZY\\NET");
  Text(r, 452, "C:\\EZY\\MSG");
  Text(r, 635, "C:\\EZY\\OUT2");
  Text(r, 1306, "C:\\EZY\\IN");
  Text(r, 1367, "C:\\EZY\\OUT1");
  return r;
}

Record EzyConstant(size_t size) {
  Record r(size);
  Text(r, 50, "Ezra Sysop");
  r[158] = std::byte{0};
  U16(r, 181, 0x13);
  // 60000 does not fit a signed 16-bit number, so a sign error would show in MinDiskSpace, which
  // is expected as 60000 * 1024 = 61440000.
  U16(r, 418, 60000);
  Addr(r, 423, {2, 240, 1, 0});
  Addr(r, 423 + 8, {2, 240, 2, 0});
  return r;
}

Record EchoLink(FtnAddress a, uint8_t archiver, uint8_t flags, const std::string& mgr,
                const std::string& pwd) {
  Record r(192);
  Addr(r, 0, a);
  // The groups are a bit map from byte 31 on, lowest bit first: 0x05 sets bits 0 and 2 for A and
  // C, and byte 34 starts at letter 24, so 0x03 gives Y and Z. Together they read back as ACYZ.
  r[31] = std::byte{0x05};  // A, C
  r[34] = std::byte{0x03};  // Y, Z
  r[35] = std::byte{archiver};
  r[36] = std::byte{flags};
  // Used as the manager password when mgr is empty; it comes back trimmed and in capitals as
  // FALLBACK.
  Text(r, 37, "  fallback ");
  Text(r, 58, mgr);
  r[80] = std::byte{1};
  Fixed(r, 150, pwd);
  return r;
}

// Builds one 272-byte area record. In these tests kind 2 is read as echomail, 4 as passive and 0
// as local, and the record's position in the file, counted from 1, becomes the area number.
Record MsgArea(const std::string& name, uint8_t kind, const std::string& echo_tag,
               const std::string& other_tag) {
  Record r(272);
  Text(r, 0, name);
  Text(r, 31, echo_tag);
  Text(r, 107, other_tag);
  r[120] = std::byte{kind};
  r[123] = std::byte{0x04};
  r[125] = std::byte{30};
  U16(r, 127, 500);
  U16(r, 131, 10);
  U16(r, 141, 20);
  Text(r, 162, "Ezy Origin");
  r[213] = std::byte{2};
  r[218] = std::byte{'C'};
  return r;
}

TEST(EzycomImport, LinksAndAreasReachTheListFiles) {
  Fixture f;
  // The run already owns the first AKA of the constants, so TakeOverAkas skips it and adds 2:240/2
  // alone.
  ASSERT_TRUE(f.run->AddAka({2, 240, 1, 0}));
  // An existing echomail area whose tag a local area also names.
  auto echo = std::make_unique<Area>();
  echo->SetAreaName("LOCALTAG");
  echo->mutable_record().Typ = 'E';
  // Insert gets the raw pointer and release follows only on success, so a failed assertion still
  // leaves the unique_ptr to free the area.
  ASSERT_TRUE(f.run->area_list()->Insert(echo.get()));
  Area* old_echo = echo.release();

  WriteAll(f.bbs + "config.ezy", Bytes(EzyConfig()));
  WriteAll(f.bbs + "constant.ezy", Bytes(EzyConstant(1609)));
  std::string links;
  links += Bytes(EchoLink({2, 240, 10, 0}, 3, 0x03, "", "PKT"));   // record 1
  links += Bytes(EchoLink({}, 0, 0, "", ""));                      // 2: empty
  // Same address as record 1: later values replace the earlier ones, including the packet
  // password, which the empty text here clears.
  links += Bytes(EchoLink({2, 240, 10, 0}, 1, 0x45, "geheim", "")); // 3: same link
  links += Bytes(EchoLink({2, 240, 11, 0}, 9, 0x08, "", "P5"));    // 4
  links += Bytes(EchoLink({2, 240, 12, 0}, 0, 0x01, "m5", "P6"));  // 5
  WriteAll(f.bbs + "echomgr.ezy", links + "cut");

  Record ezy_echo = MsgArea("Fido Echo", 2, " fido.ger ", "");
  ezy_echo[223] = std::byte{5};
  // Bit k stands for record k + 1, so 0x10, 0x01 and 0x04 name records 5, 1 and 3. Byte 223
  // already names 5 as the main link, so it occurs twice.
  ezy_echo[224] = std::byte{0x10 | 0x01 | 0x04};  // records 5, 1 and 3
  Record passive = MsgArea("Stilles Echo", 4, "QUIET", "");
  Record local = MsgArea("Lokales", 0, "", "localtag");
  // A record with a blank name is skipped, yet it keeps its place: the next area gets number 3.
  Record empty = MsgArea("   ", 2, "X", "");
  U16(local, 131, 99);
  WriteAll(f.bbs + "messages.ezy",
           Bytes(ezy_echo) + Bytes(empty) + Bytes(passive) + Bytes(local));

  Ezycom148Importer ezy(f.bbs);
  ASSERT_EQ(ezy.status(), 0);
  EXPECT_EQ(ezy.GetEzycomPath(), "C:\\EZY\\MSG");
  EXPECT_EQ(ezy.GetNetmailPath(), "C:\\EZY\\NET\\");
  LogCapture log;
  CaptureStdout();
  ASSERT_TRUE(RunMailboxImport(*f.run, ezy, kMailboxEzycom148));
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("    1 Fido Echo\n"), std::string::npos);
  EXPECT_NE(out.find("    4 Lokales\n"), std::string::npos);
  EXPECT_TRUE(log.ContainsError("echomgr.ezy"));  // the cut sixth record

  SavedSettings saved = ReadSettings(f.dir);
  EXPECT_EQ(saved.s.MailboxType, kMailboxEzycom148);
  EXPECT_EQ(saved.s.Inbound, "C:\\EZY\\IN\\");
  EXPECT_EQ(saved.s.Outbound, "C:\\EZY\\OUT2\\");
  EXPECT_EQ(saved.s.NetmailPath, "C:\\EZY\\NET\\");
  EXPECT_EQ(saved.s.EzyMsgBase, "C:\\EZY\\MSG\\");
  EXPECT_EQ(saved.s.MinDiskSpace, 61440000);
  EXPECT_EQ(saved.s.MailerType, kMailerBinkley);
  EXPECT_TRUE(saved.s.OptionFlags & kOptCrcDupeCheck);
  EXPECT_TRUE(saved.s.OptionFlags & kOptKill0ByteNm);
  EXPECT_EQ(saved.akas, std::vector<std::string>{"2:240/2"});

  ASSERT_EQ(ModeOf(f.dir + "zlmlink.ini"), 0600u);
  auto link_list = LinkList::LoadIni(f.dir + "zlmlink.ini");
  // Five whole records less the empty one and the repeated address leave three links.
  ASSERT_EQ(link_list->count(), 3);
  const Link* l10 = link_list->FindByAddress({2, 240, 10, 0});
  ASSERT_NE(l10, nullptr);
  EXPECT_EQ(l10->record().group, "ACYZ");
  EXPECT_EQ(l10->record().packer, 'L');              // record 3 wins
  EXPECT_EQ(l10->record().mgrpwd, "GEHEIM");
  EXPECT_EQ(l10->record().pktpwd, "");
  EXPECT_EQ(l10->record().FlowStatus & 0x0F, kFlavourDirect);
  EXPECT_TRUE(l10->record().flags & LinkFlag::kActive);
  EXPECT_EQ(f.run->FindLink({2, 240, 10, 0})->record().Capability, 1);  // not in the INI file
  const Link* l11 = link_list->FindByAddress({2, 240, 11, 0});
  ASSERT_NE(l11, nullptr);
  EXPECT_EQ(f.run->FindLink({2, 240, 11, 0})->record().packer, 0);  // unknown archiver: unchanged
  EXPECT_EQ(l11->record().mgrpwd, "FALLBACK");
  EXPECT_EQ(l11->record().pktpwd, "P5");
  EXPECT_FALSE(l11->record().flags & LinkFlag::kActive);
  EXPECT_TRUE(l11->record().flags & LinkFlag::kAutocreate);

  auto area_list = AreaList::LoadIni(f.dir + "zlmarea.ini", link_list.get());
  ASSERT_EQ(area_list->count(), 4);
  const Area* fido = area_list->FindByTag("FIDO.GER");
  ASSERT_NE(fido, nullptr);
  EXPECT_EQ(fido->record().Nr, 1);
  EXPECT_EQ(fido->record().Basetyp, 'E');
  EXPECT_EQ(fido->record().Typ, 'E');
  EXPECT_EQ(fido->record().Path, "C:\\EZY\\MSG\\");
  EXPECT_EQ(fido->record().Daysold, 30);
  EXPECT_EQ(fido->record().Daysold2, 0);
  EXPECT_EQ(fido->record().Maxmsgs, 500);
  EXPECT_EQ(fido->record().ReadLevel, 0);  // a new area keeps its levels
  EXPECT_EQ(fido->record().Origin, "Ezy Origin");
  EXPECT_EQ(fido->record().Group, 'C');
  EXPECT_EQ(ADDRTOADDRSTR(fido->record().Mainaka), "2:240/2");
  EXPECT_EQ(ADDRTOADDRSTR(fido->record().Uplink), "2:240/12");
  EXPECT_TRUE(fido->record().Flags & AreaFlag::kKillSeenBy);
  EXPECT_FALSE(fido->record().Flags & AreaFlag::kImportSeenBy);
  EXPECT_EQ(fido->links().count(), 2);  // link 5 once, links 1 and 3 are one
  const Area* quiet = area_list->FindByTag("QUIET");
  ASSERT_NE(quiet, nullptr);
  EXPECT_EQ(quiet->record().Nr, 3);
  EXPECT_EQ(quiet->record().Basetyp, 'P');
  EXPECT_EQ(quiet->record().Typ, '*');
  EXPECT_TRUE(quiet->record().Flags & AreaFlag::kPassive);
  // The local area does not merge into the echomail area of its tag.
  const Area* local_area = area_list->FindByTag("LOKALES");
  // The local area is found under its name in capitals, not under localtag, which the echomail
  // area already uses.
  ASSERT_NE(local_area, nullptr);
  EXPECT_EQ(local_area->record().Typ, 'L');
  EXPECT_EQ(local_area->record().Group, '0');
  EXPECT_EQ(old_echo->record().Nr, 0);
}

// An echo area without its tag would be written as "[]" and read back into
// the area before it.
TEST(EzycomImport, AnEchoAreaWithoutTagIsSkipped) {
  Fixture f;
  WriteAll(f.bbs + "config.ezy", Bytes(EzyConfig()));
  WriteAll(f.bbs + "constant.ezy", Bytes(EzyConstant(1609)));
  WriteAll(f.bbs + "echomgr.ezy", Bytes(EchoLink({2, 240, 10, 0}, 3, 0x03, "", "PKT")));
  Record first = MsgArea("Erstes Echo", 2, "FIRST", "");
  Record tagless = MsgArea("Ohne Tag", 2, "   ", "");
  // If the area were written without a tag, this link would end up in FIRST when the file is read,
  // which the check for zero links below would catch.
  tagless[223] = std::byte{1};  // its main link
  Record last = MsgArea("Letztes Echo", 2, "LAST", "");
  WriteAll(f.bbs + "messages.ezy", Bytes(first) + Bytes(tagless) + Bytes(last));
  Ezycom148Importer ezy(f.bbs);
  ASSERT_EQ(ezy.status(), 0);
  LogCapture log;
  CaptureStdout();
  ASSERT_TRUE(RunMailboxImport(*f.run, ezy, kMailboxEzycom148));
  (void)GetCapturedStdout();
  EXPECT_TRUE(log.ContainsError("Area 2 Ohne Tag ohne Tag"));
  const std::string ini = ReadAll(f.dir + "zlmarea.ini");
  EXPECT_EQ(ini.find("[]"), std::string::npos);
  auto link_list = LinkList::LoadIni(f.dir + "zlmlink.ini");
  auto area_list = AreaList::LoadIni(f.dir + "zlmarea.ini", link_list.get());
  ASSERT_EQ(area_list->count(), 2);
  EXPECT_EQ(area_list->FindByTag("FIRST")->links().count(), 0);
  EXPECT_EQ(area_list->FindByTag("LAST")->record().Nr, 3);
}

// The files differ in weight: without a whole config.ezy the importer fails, while a cut
// constant.ezy or absent echomgr.ezy and messages.ezy still allow an import of the settings.
TEST(EzycomImport, MissingOrCutFilesStopOrSkip) {
  Fixture f;
  ScopedEnv env("EZY", "");
  EXPECT_EQ(Ezycom110Importer("").status(), MailboxImporter::kNoDirectory);
  EXPECT_EQ(Ezycom110Importer(f.bbs).status(), MailboxImporter::kUnreadable);

  Record cut = EzyConfig();
  cut.resize(2000);
  WriteAll(f.bbs + "config.ezy", Bytes(cut));
  LogCapture log;
  Ezycom120Importer short_cfg(f.bbs);
  EXPECT_EQ(short_cfg.status(), MailboxImporter::kUnreadable);
  EXPECT_TRUE(log.ContainsError("config.ezy"));
  EXPECT_FALSE(RunMailboxImport(*f.run, short_cfg, kMailboxEzycom120));
  EXPECT_FALSE(fs::exists(f.dir + "zelmor.ini"));

  // A cut constant record reads as zero; no echomgr or messages file.
  WriteAll(f.bbs + "config.ezy", Bytes(EzyConfig()));
  Record constant = EzyConstant(1607);
  // The sysop name at offset 50 lies within the 1500 bytes left, so the empty answer shows that a
  // short record is dropped as a whole.
  constant.resize(1500);
  WriteAll(f.bbs + "constant.ezy", Bytes(constant));
  Ezycom120Importer ezy(f.bbs);
  ASSERT_EQ(ezy.status(), 0);
  EXPECT_EQ(ezy.GetSysopName(), "");
  CaptureStdout();
  ASSERT_TRUE(RunMailboxImport(*f.run, ezy, kMailboxEzycom120));
  EXPECT_EQ(GetCapturedStdout(), "");
  SavedSettings saved = ReadSettings(f.dir);
  EXPECT_EQ(saved.s.MailboxType, kMailboxEzycom120);
  EXPECT_EQ(saved.s.MinDiskSpace, 0);
  // The lists are written only if the import changed them, and here there was nothing to import.
  EXPECT_FALSE(fs::exists(f.dir + "zlmlink.ini"));
  EXPECT_FALSE(fs::exists(f.dir + "zlmarea.ini"));
}

}  // namespace
