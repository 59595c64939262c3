/*
 * Runs the run object through its public calls and checks the resulting fields, log lines and
 * files. Tests without files build TosserBase(0) and never call Start. Those with files first
 * write them to a temporary directory and point the ZELMOR variable there, because Start takes the
 * configuration directory from it. The debug flag and the library version sources are global, so
 * tests that change them put them back.
 */
#include "config/tosser_base.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "baselib/zllib.h"
#include "config/modes.h"
#include "config/test_support.h"
#include "msgstore/ini_file.h"

namespace {

// The unit's own hook is installed once, before any test captures lines.
const bool kUnitReady = (InitTosserBaseUnit(), true);

using cfgtest::LogCapture;
using cfgtest::ReadFile;
using cfgtest::ScopedEnv;
using cfgtest::TempDir;
using cfgtest::WriteFile;

// A run object that only finds its directories and reads the settings, so
// that the settings code can be tested without the rest of the start-up.
class SettingsOnly : public TosserBase {
 public:
  // Construction alone loads nothing. Tests call Start() afterwards, since a virtual call from the
  // base constructor would not reach the StartUp below.
  SettingsOnly() : TosserBase(kQuietStart) {}

 protected:
  void StartUp() override {
    // The directories come first because LoadSettings looks for zelmor.ini in the configuration
    // directory found here.
    SetDirectories();
    LoadSettings();
  }
};

// The parse result is dropped, so a mistyped address in a test shows up only in a later
// expectation.
FtnAddress A(const char* text) {
  FtnAddress a{};
  (void)PARSEADDR(text, FtnAddress{}, a);
  return a;
}

TEST(ModeTest, AddModeTurnsTheDebugRequestIntoTheFlag) {
  TosserBase run(0);
  // The flag is global: it is cleared here to prove that AddMode sets it, and again at the end so
  // later tests do not log debug lines.
  g_debug = false;
  run.AddMode(kModeDebugRequest | kModeToss);
  EXPECT_TRUE(g_debug);
  // The debug bit has been filtered out and does not remain among the modes.
  EXPECT_EQ(run.mode(), kModeToss);
  g_debug = false;
}

TEST(ModeTest, TakeModeTakesTheLowestOfTheSixteenLowBits) {
  TosserBase run(0);
  // 0xA00 is 0x200 plus 0x800. The lower bit is taken first, each take removes its bit, and an
  // empty set gives 0.
  run.AddMode(0xA00);
  EXPECT_EQ(run.TakeMode(), 0x200u);
  EXPECT_EQ(run.mode(), 0x800u);
  EXPECT_EQ(run.TakeMode(), 0x800u);
  EXPECT_EQ(run.TakeMode(), 0u);

  // This is bit 16, just above the range TakeMode looks at, so it is not taken and stays in
  // mode().
  run.AddMode(0x10000);
  EXPECT_EQ(run.TakeMode(), 0u);
  EXPECT_EQ(run.mode(), 0x10000u);
  run.ClearModes();

  // Every command bit, added in reverse: taken in the fixed order.
  const uint32_t order[] = {kModeUnzip, kModeToss,  kModeSayErr, kModeScan,
                            kModeMgr,   kModeNotify, kModeRelink, kModePack,
                            kModeBad,   kModeZip,   kModeImport, kModeTossII,
                            kModeClean, kModeDailyStats};
  // Adding from the last entry to the first shows that the order of the calls has no influence on
  // the order of taking.
  for (int i = 13; i >= 0; --i) run.AddMode(order[i]);
  for (uint32_t bit : order) EXPECT_EQ(run.TakeMode(), bit);
  EXPECT_EQ(run.TakeMode(), 0u);
}

TEST(ModeTest, OptionsTestAnyBitAndClearExactlyTheMask) {
  TosserBase run(0);
  run.SetOption(kOptAutoExportTimEdCfg | kOptMultiline, true);
  // Only one of the two bits in the mask is set, and that is enough. After clearing it the same
  // mask fails, while kOptMultiline is untouched.
  EXPECT_TRUE(run.TestOption(kOptAutoExportAreasBbs | kOptAutoExportTimEdCfg));
  run.SetOption(kOptAutoExportTimEdCfg, false);
  EXPECT_FALSE(run.TestOption(kOptAutoExportAreasBbs | kOptAutoExportTimEdCfg));
  EXPECT_TRUE(run.TestOption(kOptMultiline));
  run.SetAreaMgrOption(kMgrSendStartMsg, true);
  EXPECT_TRUE(run.TestAreaMgrOption(kMgrSendStartMsg | kMgrKillAreaMgrReq));
}

TEST(AkaTest, SelectAkaPrefersZoneAndNet) {
  TosserBase run(0);
  ASSERT_TRUE(run.AddAka(A("99:1/1")));
  ASSERT_TRUE(run.AddAka(A("99:2/5")));
  ASSERT_TRUE(run.AddAka(A("98:1/1")));
  FtnAddress r{};
  // Two own addresses share zone 99, and net 2 decides for 99:2/5. For 99:3/1 no net fits, so the
  // first address of the zone is taken.
  EXPECT_TRUE(run.SelectAka(A("99:2/7"), &r));
  EXPECT_EQ(ADDRTOADDRSTR(r), "99:2/5");
  EXPECT_TRUE(run.SelectAka(A("99:3/1"), &r));
  EXPECT_EQ(ADDRTOADDRSTR(r), "99:1/1");
  EXPECT_FALSE(run.SelectAka(A("97:1/1"), &r));
  // A failed selection resets the result to zero; 99:1/1 from the call before does not linger.
  EXPECT_EQ(r, FtnAddress{});
}

TEST(AkaTest, AddAkaRefusesZoneZeroAndDuplicates) {
  TosserBase run(0);
  EXPECT_FALSE(run.AddAka(A("0:1/1")));
  EXPECT_EQ(run.AkaCount(), 0);
  EXPECT_TRUE(run.AddAka(A("2:240/5810")));
  EXPECT_FALSE(run.AddAka(A("2:240/5810")));
  // The point is part of the comparison, so 2:240/5810.1 is a different address from 2:240/5810.
  EXPECT_TRUE(run.AddAka(A("2:240/5810.1")));
  EXPECT_EQ(run.AkaCount(), 2);
  FtnAddress a{};
  EXPECT_TRUE(run.GetAka(0, &a));  // below 1 counts as 1
  EXPECT_EQ(ADDRTOADDRSTR(a), "2:240/5810");
  EXPECT_FALSE(run.GetAka(3, &a));
  EXPECT_TRUE(run.IsOwnAka(A("2:240/5810.1")));
}

TEST(AliasTest, HundredAliasesAndTheLaterOfTwoNamesWins) {
  TosserBase run(0);
  LogCapture log;
  // Fills the list exactly to its limit, so the next call must be refused. The names come back in
  // upper case and count from 1.
  for (int i = 1; i <= 100; ++i) {
    ASSERT_TRUE(run.AddAlias("name" + std::to_string(i), ""));
  }
  EXPECT_FALSE(run.AddAlias("one-too-many", ""));
  EXPECT_EQ(run.AliasName(100), "NAME100");
  EXPECT_EQ(run.AliasName(101), "");

  // A fresh object is needed because the first one is full.
  TosserBase other(0);
  ASSERT_TRUE(other.AddAlias("Sysop", ""));
  ASSERT_TRUE(other.AddAlias("SYSOP", "NO.SUCH.AREA"));
  // No area list: the target is reported and left out.
  EXPECT_TRUE(log.Contains("Alias-Area nicht vorhanden :NO.SUCH.AREA"));
  // The "x" shows that the lookup clears the target. Both names fold to SYSOP, and the later alias
  // has lost its unknown area, so the result is empty.
  std::string target = "x";
  other.LookupAlias("sysop", &target);
  EXPECT_EQ(target, "");
}

TEST(SettingsFileTest, AkaSectionAndOldAkaFile) {
  TempDir dir;
  ScopedEnv env("ZELMOR", dir.path());
  WriteFile(dir.dir() + "zelmor.ini",
            "[ZLMAKA]\nAka=2:240/1\nAka=garbage\nAka=2:240/2\n");
  LogCapture log;
  SettingsOnly run;
  run.Start();
  EXPECT_EQ(run.config_dir(), dir.dir());
  // Without MainAka the first Aka is the main address and appears twice.
  ASSERT_EQ(run.akas().size(), 3u);
  EXPECT_EQ(ADDRTOADDRSTR(run.akas()[1]), "2:240/1");
  EXPECT_TRUE(log.Contains("No Mainaka Statement in ZELMOR.INI"));
  EXPECT_TRUE(log.Contains("Fehler in zelmor.ini Line: garbage"));

  TempDir dir2;
  ScopedEnv env2("ZELMOR", dir2.path());
  // This INI file has no address section, so the addresses come from ZLMAKA.CFG.
  WriteFile(dir2.dir() + "zelmor.ini", "[ZLMPATH]\nINBOUND=/in\n");
  WriteFile(dir2.dir() + "ZLMAKA.CFG",
            "; own addresses\r\n2:240/5810 ; main\r\n1:2/3,x\r\n"
            "abc\r\nnonsense-line\r\n");
  SettingsOnly old;
  old.Start();
  // Of the five lines, the comment, "abc" and "nonsense-line" give no address. The rest of a line
  // after the blank or comma is ignored.
  ASSERT_EQ(old.akas().size(), 2u);
  EXPECT_EQ(ADDRTOADDRSTR(old.akas()[1]), "1:2/3");
  // The directory setting gets its trailing separator while loading.
  EXPECT_EQ(old.settings().Inbound, "/in/");
}

TEST(SettingsFileTest, SaveSettingsWritesAkasAndDropsUnknownKeys) {
  TempDir dir;
  ScopedEnv env("ZELMOR", dir.path());
  WriteFile(dir.dir() + "zelmor.ini",
            "[ZLMAKA]\nMainAka=2:240/5810\nAka=2:240/5810.1\nAka=21:1/100\n"
            "[HANDMADE]\nKey=Value\n[ZLMFLAGS]\nNOZIP=1\n");
  SettingsOnly run;
  run.Start();
  ASSERT_EQ(run.akas().size(), 3u);
  run.SaveSettings();
  std::string text = ReadFile(dir.dir() + "zelmor.ini");
  EXPECT_EQ(text.rfind("; created ", 0), 0u);
  // The file is written from the settings in memory, so a section the program does not know is
  // lost on saving.
  EXPECT_EQ(text.find("HANDMADE"), std::string::npos);
  EXPECT_EQ(text.find("NoZip"), std::string::npos);
  IniFile ini = IniFile::Load(dir.dir() + "zelmor.ini");
  std::string v;
  // Entries count from 1, and the main address is stored under its own key. The second Aka is
  // therefore 21:1/100 and there is no third.
  EXPECT_TRUE(ini.ReadNth("ZLMAKA", "Aka", 2, v));
  EXPECT_EQ(v, "21:1/100");
  EXPECT_FALSE(ini.ReadNth("ZLMAKA", "Aka", 3, v));
}

TEST(OldConfigTest, ConvertsZelmorCfgOnce) {
  TempDir dir;
  ScopedEnv env("ZELMOR", dir.path());
  // The lines mix a blank and an equals sign between key and value, and several values lie outside
  // their range to show how each is corrected.
  WriteFile(dir.dir() + "zelmor.cfg",
            "; old settings\r\n"
            "MultiLine\r\n"
            "inbounddir C:\\FIDO\\IN\r\n"
            "secpktdir=C:\\IN\\LOCAL\r\n"
            "localinbound C:\\LOCAL\r\n"
            "hmbdir C:\\HMB\r\n"
            "msgdir C:\\NET\r\n"
            "KillAreaMgrNM\r\n"
            "crcdupe\r\n"
            "MaxPktSize 5000\r\n"
            "MinDiskSpace 300000000\r\n"
            "DupeDays 10\r\n"
            "MaxTime 2\r\n"
            "HoldDays abc\r\n");
  LogCapture log;
  SettingsOnly run;
  run.Start();
  const GlobalSettings& s = run.settings();
  EXPECT_TRUE(s.OptionFlags & kOptMultiline);
  EXPECT_TRUE(s.OptionFlags & kOptCrcDupeCheck);
  EXPECT_EQ(s.MailerType, 0x100);  // no mailer key
  EXPECT_EQ(s.Inbound, "C:\\FIDO\\IN\\");
  // Both secpktdir and localinbound fill this setting; the later line wins.
  EXPECT_EQ(s.LocalInbound, "C:\\LOCAL\\");
  EXPECT_EQ(s.JamLog, "C:\\HMB\\");
  // The msgdir line sets the type of the netmail base as well as its path.
  EXPECT_EQ(s.NetmailBaseType, 'N');
  EXPECT_EQ(s.NetmailPath, "C:\\NET\\");
  EXPECT_EQ(s.AreaMgrFlags, kMgrKillAreaMgrReq);
  // Values outside the range are moved to its edge or switched off: 5000 rises to 100000,
  // 300000000 drops to 200000000, 10 dupe days become 0 and a time of 2 becomes 5.
  EXPECT_EQ(s.MaxPktSize, 100000);
  EXPECT_EQ(s.MaxZipSize, kDefaultMaxZipSize);
  EXPECT_EQ(s.MinDiskSpace, 200000000);
  EXPECT_EQ(s.DupeDays, 0);
  EXPECT_EQ(s.MaxTime, 5);
  EXPECT_EQ(s.HoldDays, 0);
  // The old file names neither of these two, so they default to the configuration directory.
  EXPECT_EQ(s.WorkPath, dir.dir());
  EXPECT_EQ(s.EchoTossLog, dir.dir() + "ECHOTOSS.LOG");
  EXPECT_TRUE(log.Contains("convert zelmor.cfg -> zelmor.ini"));
  // The rename is what prevents a second conversion.
  EXPECT_FALSE(std::filesystem::exists(dir.dir() + "zelmor.cfg"));
  EXPECT_TRUE(std::filesystem::exists(dir.dir() + "zlm_cfg.old"));

  // The next start reads the INI file and finds the same values.
  SettingsOnly again;
  // No zelmor.cfg is left, so these values can only come from the INI file that the conversion
  // saved.
  again.Start();
  EXPECT_EQ(again.settings().MaxPktSize, 100000);
  EXPECT_EQ(again.settings().LocalInbound, "C:\\LOCAL\\");
  EXPECT_EQ(again.settings().AreaMgrFlags, kMgrKillAreaMgrReq);
  EXPECT_TRUE(again.TestOption(kOptMultiline));
}

TEST(OldConfigTest, DupeDaysAndHoldDaysEdges) {
  TempDir dir;
  ScopedEnv env("ZELMOR", dir.path());
  WriteFile(dir.dir() + "zelmor.cfg",
            "DupeDays 20\r\nHoldDays 1\r\nMaxTime abc\r\nmailer bt\r\n");
  SettingsOnly run;
  run.Start();
  // Counterpart of the test above: 20 days are kept, where 10 became 0. One hold day rises to 3,
  // and a time that is no number gives 0, not the minimum of 5.
  EXPECT_EQ(run.settings().DupeDays, 20);
  EXPECT_EQ(run.settings().HoldDays, 3);
  EXPECT_EQ(run.settings().MaxTime, 0);
  EXPECT_EQ(run.settings().MailerType, 0x202);
}

TEST(ListFileTest, GroupsUplinksAndTheirRewrite) {
  TempDir dir;
  ScopedEnv env("ZELMOR", dir.path());
  WriteFile(dir.dir() + "zelmor.ini", "[ZLMPATH]\n");
  // Tag B stands before A, and A occurs twice, to test both sorting and duplicates.
  WriteFile(dir.dir() + "zlmgroup.ini",
            "[G1]\nTag=B\nDesc=Bee\n[G2]\nTag=A\nDesc=Aye\nAreaPath=/bases\n"
            "StatArea=stats\nRulePath=/rules\n[G3]\nTag=A\nDesc=Second A\n");
  WriteFile(dir.dir() + "zlmuplnk.ini",
            "[A]\nZONE=2\nAKA=2:240/5800\nGROUP=A\n[B]\nZONE=1\nAKA=1:1/1\n"
            "MGR=\n[C]\nAKA=3:3/3\n[D]\nZONE=abc\n");
  LogCapture log;
  SettingsOnly run;
  run.Start();
  run.LoadGroups();
  run.LoadUplinks();
  EXPECT_TRUE(log.Contains("Doppelte Gruppe in ZLMGROUP.INI ->A"));
  ASSERT_TRUE(run.groups().has_value());
  ASSERT_EQ(run.groups()->size(), 2u);
  // The groups are sorted by tag, so A leads although B came first in the file. Of the two A
  // sections the first one is kept.
  EXPECT_EQ(run.groups()->items()[0].Tag, 'A');
  EXPECT_EQ(run.GetGroupDesc('A'), "Aye");
  EXPECT_EQ(run.GetGroupDesc('Z'), "");
  EXPECT_EQ(run.groups()->items()[0].AreaPath, "/bases/");
  EXPECT_EQ(run.groups()->items()[0].StatArea, "STATS");

  ASSERT_TRUE(run.uplinks().has_value());
  ASSERT_EQ(run.uplinks()->size(), 2u);  // C and D have no zone
  // A missing Mgr key gives the default name, while a key that is present without a value stays
  // empty.
  EXPECT_EQ(run.uplinks()->at(0).Mgr, "AreaMgr");
  EXPECT_EQ(run.uplinks()->at(0).Group, 'A');
  EXPECT_EQ(run.uplinks()->at(1).Mgr, "");  // present but empty
  EXPECT_EQ(run.uplinks()->at(1).Group, ' ');

  // Read before saving, because SaveUplinks replaces the file and this text must then be found in
  // the .bak copy.
  const std::string old_uplinks = ReadFile(dir.dir() + "zlmuplnk.ini");
  run.SaveUplinks();
  run.SaveGroups();
  EXPECT_EQ(ReadFile(dir.dir() + "zlmuplnk.bak"), old_uplinks);
  IniFile up = IniFile::Load(dir.dir() + "zlmuplnk.ini");
  // Saving numbers the sections anew, so A and B become UpLink1 and UpLink2. Section numbers start
  // at 1.
  EXPECT_EQ(up.SectionName(1), "UpLink1");
  EXPECT_EQ(up.SectionName(2), "UpLink2");
  EXPECT_EQ(up.ReadString("UpLink2", "AKA", ""), "1:1/1");
  IniFile groups = IniFile::Load(dir.dir() + "zlmgroup.ini");
  // The groups are written in sorted order, which makes A the first section.
  EXPECT_EQ(groups.ReadString("Group1", "Tag", ""), "A");
  EXPECT_EQ(groups.ReadString("Group2", "Desc", ""), "Bee");
  EXPECT_EQ(groups.ReadString("Group1", "RulePath", ""), "/rules/");
}

TEST(ListFileTest, OldUplinkFileIsConvertedOnce) {
  TempDir dir;
  ScopedEnv env("ZELMOR", dir.path());
  WriteFile(dir.dir() + "zelmor.ini", "[ZLMPATH]\n");
  // There is no zlmuplnk.ini here, so LoadUplinks falls back to this file. Fields are split by
  // commas or blanks.
  WriteFile(dir.dir() + "ZLMUPLNK.CFG",
            "; zone aka group mgr file read write\r\n"
            "2,2:240/5800,A,AreaFix,fido.na,5,7\r\n"
            "x 2:2/2 B\r\n"
            "0 1:1/1 C\r\n");
  SettingsOnly run;
  run.Start();
  run.LoadUplinks();
  // The line with zone "x" is dropped, but a zone of 0 is accepted.
  ASSERT_EQ(run.uplinks()->size(), 2u);
  EXPECT_EQ(run.uplinks()->at(0).Mgr, "AreaFix");
  EXPECT_EQ(run.uplinks()->at(0).EchoListFile, "fido.na");
  EXPECT_EQ(run.uplinks()->at(0).WriteLevel, 7);
  EXPECT_EQ(run.uplinks()->at(1).Zone, 0);
  EXPECT_EQ(ADDRTOADDRSTR(run.uplinks()->at(1).Aka), "1:1/1");
  EXPECT_EQ(run.uplinks()->at(1).Group, 'C');
  // The reader of the old file has its own default, spelled differently from the "AreaMgr" of the
  // INI reader.
  EXPECT_EQ(run.uplinks()->at(1).Mgr, "Areamgr");
  // The converted list was saved at once, so the next start reads the new file.
  EXPECT_TRUE(std::filesystem::exists(dir.dir() + "zlmuplnk.ini"));
}

TEST(ListFileTest, AliasFileLines) {
  TempDir dir;
  ScopedEnv env("ZELMOR", dir.path());
  WriteFile(dir.dir() + "zelmor.ini", "[ZLMPATH]\n");
  WriteFile(dir.dir() + "zlmalias.cfg",
            "; aliases\r\nJoe Sysop , local.mail ; comment\r\nab, x\r\nBill\r\n");
  SettingsOnly run;
  run.Start();
  run.LoadAliases();
  // The comment and the "ab, x" line give no alias.
  ASSERT_EQ(run.AliasCount(), 2);
  EXPECT_EQ(run.AliasName(1), "JOE SYSOP");
  EXPECT_EQ(run.AliasName(2), "BILL");
  run.SaveAliases();
  // No area list is loaded, so local.mail was dropped as a target and only the names are written
  // back.
  EXPECT_EQ(ReadFile(dir.dir() + "zlmalias.cfg"), "JOE SYSOP\r\nBILL\r\n");
}

TEST(LockTest, MultilineLockIsTakenOnceAndReleasedOnlyByItsOwner) {
  TempDir dir;
  ScopedEnv env("ZELMOR", dir.path());
  WriteFile(dir.dir() + "zelmor.ini", "[ZLMFLAGS]\nMULTILINE=1\n");
  SettingsOnly first;
  first.Start();
  SettingsOnly second;
  second.Start();
  ASSERT_TRUE(first.LockFile(true));
  EXPECT_TRUE(std::filesystem::exists(dir.dir() + "zelmor.bsy"));
  EXPECT_FALSE(second.LockFile(true));
  // Releasing fails for an object that does not hold the lock, and the file of the first object
  // stays.
  EXPECT_FALSE(second.LockFile(false));  // not its lock
  EXPECT_TRUE(std::filesystem::exists(dir.dir() + "zelmor.bsy"));
  EXPECT_TRUE(first.LockFile(false));
  EXPECT_FALSE(std::filesystem::exists(dir.dir() + "zelmor.bsy"));

  // Re-created by someone else: the old owner leaves it alone.
  ASSERT_TRUE(first.LockFile(true));
  // The new file has the same name but was not created by the first object, so the name alone does
  // not prove ownership.
  std::filesystem::remove(dir.dir() + "zelmor.bsy");
  WriteFile(dir.dir() + "zelmor.bsy", "");
  EXPECT_FALSE(first.LockFile(false));
  EXPECT_TRUE(std::filesystem::exists(dir.dir() + "zelmor.bsy"));
}

TEST(LockTest, WithoutMultilineNoLockFile) {
  TempDir dir;
  ScopedEnv env("ZELMOR", dir.path());
  WriteFile(dir.dir() + "zelmor.ini", "[ZLMPATH]\n");
  SettingsOnly run;
  run.Start();
  // With MULTILINE off, locking and unlocking report success without touching the disk.
  EXPECT_TRUE(run.LockFile(true));
  EXPECT_FALSE(std::filesystem::exists(dir.dir() + "zelmor.bsy"));
  EXPECT_TRUE(run.LockFile(false));
}

TEST(DirectoryTest, ZelmorVariableGetsATrailingSeparator) {
  TempDir dir;
  {
    ScopedEnv env("ZELMOR", dir.path());
    SettingsOnly run;
    run.Start();
    EXPECT_EQ(run.config_dir(), dir.path() + "/");
  }
  {
    // A variable made up of blanks gives the current directory. It is not treated like an unset
    // one, which leads to the program directory below.
    ScopedEnv env("ZELMOR", "   ");
    SettingsOnly run;
    run.Start();
    EXPECT_EQ(run.config_dir(), ".\\");
  }
  unsetenv("ZELMOR");
  SettingsOnly run;
  run.Start();
  EXPECT_EQ(run.config_dir(), run.program_dir());
  EXPECT_FALSE(run.program_dir().empty());
}

// Two directory settings clash when they name one directory, however each
// is spelled.
TEST(DirectoryTest, ClashesAreFoundByTheDirectoryNamed) {
  TempDir dir;
  ScopedEnv env("ZELMOR", dir.path());
  const std::string root = dir.path() + "/";
  for (const char* d : {"work", "in", "out"}) std::filesystem::create_directories(root + d);
  // Gives the directory "in" a second name, which a comparison of the path texts alone would not
  // notice.
  std::filesystem::create_directory_symlink(root + "in", root + "alias");
  struct Case {
    std::string outbound;
    // The clashing spellings differ from "in/" by a missing separator, letter case, a detour
    // through ".." or the link.
    bool clash;
  } cases[] = {
      {root + "out/", false}, {root + "in/", true},       {root + "in", true},
      {root + "IN/", true},   {root + "out/../in", true}, {root + "alias/", true},
  };
  for (const Case& c : cases) {
    // Each case gets its own object, because a path error would stay in the status and spoil the
    // next case.
    SettingsOnly run;
    run.Start();
    GlobalSettings& s = run.settings();
    s.WorkPath = root + "work/";
    s.Inbound = root + "in/";
    s.Outbound = c.outbound;
    // The other directories are emptied so that a clash can only come from the three set above.
    s.UnsecInbound = s.LocalInbound = s.TmpInbound = s.TmpOutbound = "";
    run.CheckPathSetup();
    EXPECT_EQ(run.status() == kStatusPathError, c.clash) << c.outbound;
  }
}

TEST(VersionTest, OldLibraryFailsTheStart) {
  TempDir dir;
  ScopedEnv env("ZELMOR", dir.path());
  WriteFile(dir.dir() + "zelmor.ini", "[ZLMPATH]\n");
  SetLibraryVersionSources([]() -> int32_t { return 101; }, nullptr);
  LogCapture log;
  {
    // Uses TosserBase itself, since SettingsOnly replaces the start-up in which the library
    // versions are checked.
    TosserBase run(kQuietStart);
    run.Start();
    EXPECT_EQ(run.status(), kStatusFatal);
    run.Done();
  }
  EXPECT_TRUE(log.Contains("Wrong library version ZLLIB.DLL"));
  // A null source puts the normal one back, so this time only the second library reports too low a
  // number.
  SetLibraryVersionSources(nullptr, []() { return 50; });
  {
    TosserBase run(kQuietStart);
    run.Start();
    EXPECT_EQ(run.status(), kStatusFatal);
  }
  EXPECT_TRUE(log.Contains("Wrong library version ZLMLIB.DLL"));
  SetLibraryVersionSources(nullptr, nullptr);
  // Both objects are gone by now, including the one that never called Done(), and neither may
  // leave the global pointer set.
  EXPECT_EQ(g_current_instance, nullptr);
}

}  // namespace
