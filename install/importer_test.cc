/*
 * Feeds the mailbox and mailer importers small hand-made inputs and checks what they leave in the
 * run object, in the log and in zelmor.ini. FakeMailbox answers the mailbox tests from its fields;
 * the mailer tests write a configuration file into the scratch directory and import it. Where
 * saved settings matter, ReadSettings loads them again from the fixture's directory, so a value
 * that reached only memory does not pass. A LogCapture has to exist before the import whose
 * messages it is to see.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "config/link_list.h"
#include "config/modes.h"
#include "install/config_importer.h"
#include "install/install_test_support.h"
#include "install/mailer_importers.h"

namespace {

using namespace insttest;
namespace fs = std::filesystem;

// The member order matters. dir is built from tmp, and run, declared last, is destroyed first, so
// that lists written when the run ends still find their directory.
struct Fixture {
  zelmor::platform::TestTempDir tmp;
  std::string dir = tmp / "cfg/";
  RunObjectPtr<InstallRunObject> run;
  Fixture() {
    fs::create_directories(dir);
    run = MakeRun(dir);
  }
};

// A BBS answering from tables.
class FakeMailbox : public MailboxImporter {
 public:
  // The defaults answer the system path but leave the Hudson path empty; the path test relies on
  // that difference.
  std::string system = "C:\\RA\\";
  std::string hudson;
  std::string sysop = "Hans Sysop";
  std::vector<FtnAddress> akas;  // zone 0: an empty entry
  uint8_t multiline = 0;
  std::string GetSystemPath() override { return system; }
  std::string GetHudsonPath() override { return hudson; }
  std::string GetSysopName() override { return sysop; }
  // n counts from 1. Zero, a number past the end and an entry with zone 0 return false and leave
  // *a as it was. With four entries of which the third is empty, n = 3 fails although n = 4 would
  // succeed.
  bool GetMailboxAka(uint16_t n, FtnAddress* a) override {
    if (n == 0 || n > akas.size() || akas[n - 1].zone == 0) return false;
    *a = akas[n - 1];
    return true;
  }
  uint8_t GetMultiline() override { return multiline; }
  bool IsBusy() override { return false; }
  // status_ belongs to the base class; this lets a test choose the code that ReportImportError
  // turns into text.
  void set_status(uint16_t s) { status_ = s; }
};

// 2:240/1 is known already and is not added twice, 2:240/2 is new, and the empty third entry ends
// the loop. So 2:240/4 is not reached and the count is 2, not 3.
TEST(MailboxTakeOver, AkasStopAtTheFirstGap) {
  Fixture f;
  ASSERT_TRUE(f.run->AddAka({2, 240, 1, 0}));
  FakeMailbox bbs;
  bbs.akas = {{2, 240, 1, 0}, {2, 240, 2, 0}, {}, {2, 240, 4, 0}};
  TakeOverAkas(*f.run, bbs);
  ASSERT_EQ(f.run->AkaCount(), 2);
  EXPECT_EQ(ADDRTOADDRSTR(f.run->akas()[1]), "2:240/2");
}

TEST(MailboxTakeOver, PathsMultilineAndAliasFile) {
  Fixture f;
  f.run->settings().HMBPath = "C:\\HMB\\";
  // Set beforehand, so that the mailbox's answer of 0 has to clear it; otherwise the check below
  // could pass without any work done.
  f.run->SetOption(kOptMultiline, true);
  FakeMailbox bbs;
  TakeOverPaths(*f.run, bbs);
  EXPECT_EQ(f.run->settings().MailboxPath, "C:\\RA\\");
  EXPECT_EQ(f.run->settings().HMBPath, "C:\\HMB\\");  // empty answer: unchanged
  TakeOverMultiline(*f.run, bbs);
  EXPECT_FALSE(f.run->TestOption(kOptMultiline));

  // No alias file exists yet, so the sysop name is written as its one line, ended by CR LF, and
  // also becomes the name of the run.
  TakeOverAliasFile(*f.run, bbs);
  EXPECT_EQ(ReadAll(f.dir + "zlmalias.cfg"), "Hans Sysop\r\n");
  EXPECT_EQ(f.run->sysop_name(), "Hans Sysop");

  // An existing file is never touched, and the name stays.
  FakeMailbox other;
  other.sysop = "Otto";
  TakeOverAliasFile(*f.run, other);
  EXPECT_EQ(ReadAll(f.dir + "zlmalias.cfg"), "Hans Sysop\r\n");
  EXPECT_EQ(f.run->sysop_name(), "Hans Sysop");

  FakeMailbox bad;
  bad.set_status(MailboxImporter::kWrongVersion);
  EXPECT_EQ(bad.ReportImportError(), "falsche Version der Mailboxdateien");
  // A code without a message gives an empty string.
  bad.set_status(9);
  EXPECT_EQ(bad.ReportImportError(), "");
}

// The constructor alone sets the status and logs the error; no read call is needed. The capture is
// therefore created before the importer.
TEST(ConfigImporter, MissingFileIsReported) {
  Fixture f;
  LogCapture log;
  ConfigImporter importer(*f.run, f.tmp / "nope.ctl");
  EXPECT_EQ(importer.status(), ConfigImporter::kFileNotFound);
  EXPECT_TRUE(log.ContainsError("nope.ctl nicht gefunden"));
}

TEST(BinkleyImport, TakesKeysIntoTheSettingsFile) {
  Fixture f;
  const std::string cfg = f.tmp / "bt/binkley.cfg";
  // The lines cover the parser's variants: a key in lower case, a domain after the address, point
  // 0, which is dropped when printed, and a remark after a semicolon. The directories come without
  // a final separator and are saved with one.
  WriteAll(cfg,
           "; Binkley\r\nAddress 2:240/5853.0@fidonet\r\nSysop Hans Meier\r\n"
           "Address 21:100/7\r\naddress=242:1/1.5 ; Punkt\r\n"
           "Hold C:\\BT\\OUT\r\nKnownSec C:\\BT\\KNOWN\r\nProtInbound C:\\BT\\PROT\r\n"
           "NetFile C:\\BT\\IN\r\nFlags C:\\BT\\FLAGS\r\nNetmail C:\\BT\\NETMAIL\r\n");
  LogCapture log;
  ImportBinkley(*f.run, cfg);
  EXPECT_TRUE(log.Contains("setze Mailer \"Binkley\""));
  EXPECT_TRUE(log.Contains("add   Aka 2:240/5853"));
  // Hold and KnownSec name different directories, but there is a single Outbound setting. The
  // import reports this and keeps the KnownSec directory.
  EXPECT_TRUE(log.ContainsError("Zelmor unterscheidet nicht zwischen HOLD und KNOWN Outbound"));
  EXPECT_EQ(f.run->sysop_name(), "Hans Meier");
  ASSERT_EQ(f.run->AliasCount(), 1);

  SavedSettings saved = ReadSettings(f.dir);
  // Every address line, in file order, the first as the main one.
  EXPECT_EQ(saved.main_aka, "2:240/5853");
  EXPECT_EQ(saved.akas, (std::vector<std::string>{"21:100/7", "242:1/1.5"}));
  EXPECT_EQ(saved.s.MailerType, kMailerBinkley);
  // No key gives the mailer's own directory; it is taken from the location of the configuration
  // file.
  EXPECT_EQ(saved.s.MailerPath, f.tmp / "bt/");
  EXPECT_EQ(saved.s.Outbound, "C:\\BT\\KNOWN\\");
  EXPECT_EQ(saved.s.Inbound, "C:\\BT\\PROT\\");
  EXPECT_EQ(saved.s.UnsecInbound, "C:\\BT\\IN\\");
  EXPECT_EQ(saved.s.SemaphorePath, "C:\\BT\\FLAGS\\");
  EXPECT_EQ(saved.s.NetmailPath, "C:\\BT\\NETMAIL\\");
  EXPECT_EQ(saved.s.NetmailBaseType, 'N');
}

// The two outbound paths differ only in case and count as the same directory, so no message
// appears. The file has no Sysop line either, so the name set beforehand does not produce an
// alias.
TEST(BinkleyImport, SameOutboundWarnsNotAndMissingFileSavesNothing) {
  Fixture f;
  const std::string cfg = f.tmp / "binkley.cfg";
  WriteAll(cfg, "Hold C:\\BT\\OUT\r\nKnownSec c:\\bt\\out\r\n");
  f.run->set_sysop_name("Schon Da");
  LogCapture log;
  ImportBinkley(*f.run, cfg);
  EXPECT_FALSE(log.Contains("unterscheidet"));
  EXPECT_EQ(f.run->AliasCount(), 0);

  // A second fixture gives an empty directory, where a zelmor.ini could come only from the import
  // of the missing file.
  Fixture g;
  ImportBinkley(*g.run, g.tmp / "fehlt.cfg");
  EXPECT_FALSE(fs::exists(g.dir + "zelmor.ini"));
}

// 240/5853 lacks a zone and is passed over, so the second address line, 2:240/1, becomes the main
// address and 2:240/2.3 the only further one.
TEST(XeniaImport, EveryFullAddressIsTaken) {
  Fixture f;
  const std::string cfg = f.tmp / "xenia.cfg";
  WriteAll(cfg, "ADDRESS 240/5853\r\nHUDSONPATH C:\\HMB\r\nSAFENETFILE C:\\X\\SEC\r\n"
                "ADDRESS 2:240/1\r\nADDRESS 2:240/2.3\r\n");
  ImportXenia(*f.run, cfg);
  SavedSettings saved = ReadSettings(f.dir);
  EXPECT_EQ(saved.main_aka, "2:240/1");
  EXPECT_EQ(saved.akas, std::vector<std::string>{"2:240/2.3"});
  EXPECT_EQ(saved.s.MailerType, kMailerXenia);
  EXPECT_EQ(saved.s.HMBPath, "C:\\HMB\\");
  EXPECT_EQ(saved.s.Inbound, "C:\\X\\SEC\\");
}

// 999/7 has no zone and takes 9 from the Address line, giving 9:999/7, while 2:240/9 keeps its
// own. The loop runs the same file with both values of Bink_Mode, which alone decides between the
// two mailer types.
TEST(TMailImport, AkaInheritsZoneAndBinkModeSetsType) {
  const struct {
    const char* bink;
    uint16_t type;
  } cases[] = {{"yes", kMailerTMailBink}, {"No", kMailerTMail}};
  for (const auto& c : cases) {
    Fixture f;
    const std::string ctl = f.tmp / "t-mail.ctl";
    WriteAll(ctl, std::string("Address 9:999/5\r\nAKA 999/7\r\nAKA 2:240/9\r\nSysOp Ivan\r\nBink_Mode ") + c.bink +
                      "\r\nKill_Empty Yes\r\nPackets C:\\TM\\OUT\r\n");
    {
      // The inner block ends the importer's life before the settings are read back.
      TMailImporter importer(*f.run, ctl);
      importer.Read();
    }
    SavedSettings saved = ReadSettings(f.dir);
    EXPECT_EQ(saved.main_aka, "9:999/5");
    EXPECT_EQ(saved.akas, (std::vector<std::string>{"9:999/7", "2:240/9"}));
    EXPECT_EQ(saved.s.MailerType, c.type);
    EXPECT_TRUE(saved.s.OptionFlags & kOptKill0ByteNm);
    // Kill_Empty must set the option for empty netmails only and leave the one for sent netmails
    // clear.
    EXPECT_FALSE(saved.s.OptionFlags & kOptKillSentNm);
    EXPECT_EQ(saved.s.Outbound, "C:\\TM\\OUT\\");
    EXPECT_EQ(f.run->sysop_name(), "Ivan");
  }
}

// Stores the low byte first: 0x0101 gives 01 01, and 999 (0x03E7) gives E7 03. Both at and at + 1
// must lie inside the record.
void PutU16(std::vector<std::byte>& r, size_t at, uint16_t v) {
  r[at] = std::byte(v & 0xFF);
  r[at + 1] = std::byte(v >> 8);
}
// Copies the text without a terminating zero. The records start zero-filled, so the byte after the
// text ends it; the caller keeps the text within the record.
void PutText(std::vector<std::byte>& r, size_t at, const std::string& t) {
  std::memcpy(r.data() + at, t.data(), t.size());
}

TEST(FrontDoorImport, SetupAndRouteFileMakeLinksInA0600File) {
  Fixture f;
  const std::string fd = f.tmp / "FD/";
  std::vector<std::byte> rec(FrontDoorImporter::kSetupSize);
  // This value is accepted here; the next test writes 0x101 to the same place and is refused.
  PutU16(rec, 5, 0x100);
  // Maps drive C to the scratch directory, so that C:\FD in the record and fd mean the same place
  // and route.fd is found there.
  ScopedEnv drive("ZELMOR_DRIVE_C", f.tmp.path());
  PutText(rec, 9406, "C:\\FD");  // no separator at the end
  PutText(rec, 9477, "C:\\FD\\NETMAIL");
  PutText(rec, 9832, "C:\\FD\\OUT");
  // Address entries are 8 bytes apart, with zone, net and node as the first three words. The third
  // starts at 9976 + 2 * 8 = 9992, which is 9984 + 8. Unlike the mailbox addresses, a zone of 0
  // skips one entry and does not end the list.
  PutU16(rec, 9976, 9);
  PutU16(rec, 9978, 999);
  PutU16(rec, 9980, 1);
  PutU16(rec, 9984 + 8, 9);  // the third entry; the second has zone 0
  PutU16(rec, 9986 + 8, 999);
  PutU16(rec, 9988 + 8, 2);
  PutText(rec, 11287, "Fred Sysop");
  rec[11538] = std::byte{1};
  WriteAll(fd + "SETUP.FD", std::string(reinterpret_cast<const char*>(rec.data()), rec.size()));
  WriteAll(fd + "route.fd",
           "; Routing\r\nROUTE-TO 9:999/5 9:999/*\r\nPOLL 9:999/7\r\nroute-to all\r\n"
           "ROUTE-TO 9:999/5\r\nROUTE-TO 9:999/2 9:999/*\r\n");
  LogCapture log;
  {
    FrontDoorImporter importer(*f.run, fd);
    importer.ImportSetup();
  }
  EXPECT_EQ(f.run->sysop_name(), "Fred Sysop");
  EXPECT_TRUE(f.run->TestOption(kOptMultiline));
  ASSERT_EQ(f.run->AkaCount(), 2);
  EXPECT_EQ(ADDRTOADDRSTR(f.run->akas()[1]), "9:999/2");
  // The links are 9:999/5 and 9:999/7. The repeated ROUTE-TO line finds its link already there,
  // "all" is no address, and 9:999/2 is our own.
  EXPECT_EQ(log.Count("Erstelle Link "), 2);
  ASSERT_NE(f.run->FindLink({9, 999, 7, 0}), nullptr);
  // A routing line carries no name, so the new link gets this placeholder.
  EXPECT_EQ(f.run->FindLink({9, 999, 7, 0})->record().sysop, "?????");
  // Routing to our own AKA makes no link to ourselves.
  EXPECT_EQ(f.run->FindLink({9, 999, 2, 0}), nullptr);

  SavedSettings saved = ReadSettings(f.dir);
  EXPECT_EQ(saved.s.MailerType, kMailerFrontDoor);
  EXPECT_EQ(saved.s.MailerPath, "C:\\FD\\");
  EXPECT_EQ(saved.s.NetmailPath, "C:\\FD\\NETMAIL\\");
  // An empty field stays empty (the settings' default applies), never ".\".
  EXPECT_EQ(f.run->settings().SemaphorePath, "");
  // A value of ".\" would stand directly before the CR that ends its line, which is what this
  // search looks for.
  EXPECT_EQ(ReadAll(f.dir + "zelmor.ini").find(".\\\r"), std::string::npos);

  // The links reach zlmlink.ini when the run ends; a file of passwords.
  f.run.reset();
  ASSERT_TRUE(fs::exists(f.dir + "zlmlink.ini"));
  EXPECT_EQ(ModeOf(f.dir + "zlmlink.ini"), 0600u);
  EXPECT_NE(ReadAll(f.dir + "zlmlink.ini").find("9:999/5"), std::string::npos);
}

TEST(FrontDoorImport, WrongVersionAndShortFileStop) {
  Fixture f;
  const std::string fd = f.tmp / "fd/";
  std::vector<std::byte> rec(FrontDoorImporter::kSetupSize);
  PutU16(rec, 5, 0x101);
  WriteAll(fd + "SETUP.FD", std::string(reinterpret_cast<const char*>(rec.data()), rec.size()));
  LogCapture log;
  FrontDoorImporter(*f.run, fd).ImportSetup();
  EXPECT_TRUE(log.ContainsError("False Frontdoor Version"));
  EXPECT_FALSE(fs::exists(f.dir + "zelmor.ini"));

  // Replaces the file with four bytes, far fewer than the fields of a setup record reach.
  WriteAll(fd + "SETUP.FD", "kurz");
  FrontDoorImporter(*f.run, fd).ImportSetup();
  // The mailer type is set in memory although the import stops; as nothing is saved, it does not
  // reach zelmor.ini.
  EXPECT_EQ(f.run->settings().MailerType, kMailerFrontDoor);
  EXPECT_FALSE(fs::exists(f.dir + "zelmor.ini"));
}

}  // namespace
