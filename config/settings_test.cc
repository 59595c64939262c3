/*
 * Checks the settings code through real INI files in temporary directories: text is written to
 * disk, loaded and applied to a fresh or prepared record, whose fields are then compared. The
 * cases cover number bounds, table rows, flag values, keys handled beside the table, word lookups,
 * and writing followed by reading. Most reading tests go through one loader that first sets the
 * size defaults; tests that need other starting values or an empty record call the reader
 * directly.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

#include "config/modes.h"
#include "config/test_support.h"
#include "msgstore/ini_file.h"

namespace {

using cfgtest::TempDir;
using cfgtest::WriteFile;

// Holds all that a read can change: both records, and whether the debug callback ran.
struct Loaded {
  GlobalSettings s;
  ExportDefinition def;
  bool debug_switched = false;
};

Loaded LoadFrom(const std::string& text, const TempDir& dir) {
  WriteFile(dir.dir() + "zelmor.ini", text);
  IniFile ini = IniFile::Load(dir.dir() + "zelmor.ini");
  Loaded out;
  // Set to nonzero values first, so that a test can tell a field the reader overwrote with 0 from
  // one it never touched.
  out.s.MaxPktSize = kDefaultMaxPktSize;
  out.s.MaxZipSize = kDefaultMaxZipSize;
  out.s.MinDiskSpace = kDefaultMinDiskSpace;
  // The callback refers to the local result, which works because it is called only during the
  // ApplySettingsIni call below.
  SettingsReadContext context{"/cfg/", [&] { out.debug_switched = true; }};
  ApplySettingsIni(ini, context, &out.s, &out.def);
  return out;
}

// One input line and the three limits expected after it. The two limits that the line does not
// name are expected to be 0, since their keys are missing.
struct LimitCase {
  const char* line;  // a line of [ZLMLIMITS], or "" for none
  int32_t pkt, zip, disk;
};

TEST(SettingsTest, LimitsAreClampedAndMissingKeysReadAsZero) {
  // The cases sit on both sides of each bound: 50000 is raised to 100000, 0 and -5 are not raised,
  // 64000 equals its minimum and stays, and 300000000 is cut to 200000000. "$FF" shows that the
  // conversion also takes hexadecimal with a dollar sign.
  const LimitCase cases[] = {
      {"", 0, 0, 0},  // the constructor's defaults do not survive a read
      {"MAXPKTSIZE=50000", 100000, 0, 0},
      {"MAXPKTSIZE=0", 0, 0, 0},
      {"MAXPKTSIZE=-5", -5, 0, 0},
      {"MAXPKTSIZE=250000", 250000, 0, 0},
      {"MAXPKTSIZE=12abc", 0, 0, 0},
      {"MAXZIPSIZE=1000", 0, 64000, 0},
      {"MAXZIPSIZE=64000", 0, 64000, 0},
      {"MINDISKSPACE=300000000", 0, 0, 200000000},
      {"MINDISKSPACE=$FF", 0, 0, 255},
  };
  for (const LimitCase& c : cases) {
    TempDir dir;
    Loaded l = LoadFrom(std::string("[ZLMLIMITS]\n") + c.line + "\n", dir);
    EXPECT_EQ(l.s.MaxPktSize, c.pkt) << c.line;
    EXPECT_EQ(l.s.MaxZipSize, c.zip) << c.line;
    EXPECT_EQ(l.s.MinDiskSpace, c.disk) << c.line;
  }
}

// Walks the live table, so a new row is tested without a change here, as long as it uses one of
// the existing parsers.
TEST(SettingsTest, EveryRowOfTheTableReadsItsKey) {
  // Each number row gets its own value; each option row turns its bit on.
  for (const SettingRow& row : SettingRows()) {
    TempDir dir;
    // Chosen above the table's minimums, so only an upper bound could change it, and above 65535,
    // so the 16-bit fields show their truncation.
    std::string value = row.parser == SettingParser::kNumber ? "1234567" : "1";
    if (row.parser == SettingParser::kDirectory ||
        row.parser == SettingParser::kDirectoryOrConfig ||
        row.parser == SettingParser::kText) {
      value = "/x/y";
    }
    Loaded l = LoadFrom("[" + std::string(row.section) + "]\n" +
                            std::string(row.key) + "=" + value + "\n",
                        dir);
    switch (row.parser) {
      case SettingParser::kNumber:
        if (row.number != nullptr) {
          int32_t expected = 1234567;
          if (row.max > 0 && expected > row.max) expected = row.max;
          EXPECT_EQ(l.s.*row.number, expected) << row.key;
        } else {
          // The expected value is 1234567 modulo 65536, which is 54919.
          EXPECT_EQ(l.s.*row.word, static_cast<uint16_t>(1234567)) << row.key;
        }
        break;
      case SettingParser::kOption:
        // Compares the whole flag word and not just the bit, so a row that also switched on
        // another option would fail.
        EXPECT_EQ(l.s.OptionFlags, row.mask) << row.key;
        break;
      case SettingParser::kAreaMgrOption:
        EXPECT_EQ(l.s.AreaMgrFlags, row.mask) << row.key;
        break;
      case SettingParser::kText:
        EXPECT_EQ(l.s.*row.text, "/x/y") << row.key;
        break;
      case SettingParser::kDirectory:
      case SettingParser::kDirectoryOrConfig:
        // The separator added at the end follows the slashes of the input.
        EXPECT_EQ(l.s.*row.text, "/x/y/") << row.key;
        break;
    }
  }
}

TEST(SettingsTest, FlagValuesSetClearOrLeave) {
  TempDir dir;
  // "1" sets, any other text clears, an empty value leaves the bit alone.
  Loaded l = LoadFrom(
      "[ZLMFLAGS]\nMULTILINE=1\nKILLDUPES=yes\nTWOPASSTOSS=\nPATHDUPECHECK=0\n",
      dir);
  EXPECT_TRUE(l.s.OptionFlags & kOptMultiline);
  EXPECT_FALSE(l.s.OptionFlags & kOptKillDupes);
  EXPECT_FALSE(l.s.OptionFlags & kOptPathDupeCheck);

  // The first half started from cleared flags, where clearing and leaving alone look the same.
  // Here both bits are set beforehand, so KILLDUPES=yes must visibly clear one and the empty
  // TWOPASSTOSS must keep the other.
  GlobalSettings pre;
  pre.OptionFlags = kOptTwoPassToss | kOptKillDupes;
  WriteFile(dir.dir() + "zelmor.ini", "[ZLMFLAGS]\nKILLDUPES=yes\nTWOPASSTOSS=\n");
  IniFile ini = IniFile::Load(dir.dir() + "zelmor.ini");
  ExportDefinition def;
  // The empty callback is allowed because the reader tests it before calling.
  ApplySettingsIni(ini, {"/cfg/", {}}, &pre, &def);
  EXPECT_TRUE(pre.OptionFlags & kOptTwoPassToss);
  EXPECT_FALSE(pre.OptionFlags & kOptKillDupes);
}

// Puts competing keys in one file to check which wins: MSGDIR replaces both the path and the base
// type J from NETMAILFOLDER, and KILLAREAMGRREQ=0 takes back one of the two bits set by
// KILLAREAMGRNM=1.
TEST(SettingsTest, SpecialKeys) {
  TempDir dir;
  Loaded l = LoadFrom(
      "[MAILER]\nMAILER=bt\n"
      "[NETMAILFOLDER]\nBASETYP=J\nPATH=/net/mail\nDEFAULTZONE=abc\n"
      "SENTAREA=sent.mail\n"
      "[ZLMPATH]\nMSGDIR=C:\\MAIL\\NET\n"
      "[ZLMFLAGS]\nDEBUG=0\nKILLAREAMGRNM=1\n"
      "[AREAMGR]\nKILLAREAMGRREQ=0\n",
      dir);
  EXPECT_EQ(l.s.MailerType, 0x202);
  EXPECT_EQ(l.s.NetmailBaseType, 'N');
  EXPECT_EQ(l.s.NetmailPath, "C:\\MAIL\\NET\\");
  // "abc" is no number, so the zone keeps its initial 0.
  EXPECT_EQ(l.s.DefaultZone, 0);
  EXPECT_EQ(l.s.SentArea, "SENT.MAIL");
  EXPECT_TRUE(l.s.Debug);
  EXPECT_TRUE(l.debug_switched);
  EXPECT_EQ(l.s.AreaMgrFlags, kMgrKillAreaMgrMsg);
  // Empty directory keys take the configuration directory.
  EXPECT_EQ(l.s.WorkPath, "/cfg/");
  EXPECT_EQ(l.s.LogPath, "/cfg/");
  EXPECT_EQ(l.s.SemaphorePath, "/cfg/");
  EXPECT_EQ(l.s.ImportLog, "/cfg/import.log");
  EXPECT_EQ(l.s.AreaMgrMsgFrom, "");
}

TEST(SettingsTest, WordTables) {
  EXPECT_EQ(MailerTypeFromWord("frontdoor"), 0x100);
  EXPECT_EQ(MailerTypeFromWord("TMAIL_BINKLEYMODE"), 0x205);
  EXPECT_FALSE(MailerTypeFromWord("dbridge"));
  EXPECT_EQ(MailerTypeWord(0x202), "BINKLEY");
  EXPECT_EQ(MailboxTypeFromWord("ra_250"), 6);
  EXPECT_EQ(MailboxTypeFromWord("TELEGARD310"), 11);
  // The same word is accepted one line above, where the flag has its default of true.
  EXPECT_FALSE(MailboxTypeFromWord("TELEGARD310", false));
  EXPECT_EQ(MailboxTypeWord(1), "REMOTE_ACCESS");
  EXPECT_EQ(MailboxTypeWord(99), "");
}

// The values are picked to survive the trip unchanged: directories already end in a separator, and
// the packet and zip sizes lie above their minimums.
TEST(SettingsTest, WriteThenReadGivesTheSameSettings) {
  GlobalSettings s;
  s.Inbound = "/in/";
  s.WorkPath = "/work/";
  s.LogPath = "/log/";
  s.SemaphorePath = "/sem/";
  s.ImportLog = "/cfg/import.log";
  s.NetmailBaseType = 'J';
  s.NetmailPath = "/net/netmail";
  s.DefaultZone = 2;
  s.MailerType = 0x204;
  s.MailboxType = 10;
  s.OptionFlags = kOptMultiline | kOptUnzipUnsecureInbound | kOptReturnReceipt;
  s.AreaMgrFlags = kMgrSendStartMsg | kMgrKillAreaMgrReq;
  s.LogLevel = 3;
  s.MaxPktSize = 250000;
  s.MaxZipSize = 500000;
  s.MinDiskSpace = 7000000;
  s.MaxMsgSize = 65000;
  s.MaxFilesOpen = 13;
  s.DupeDays = 40;
  s.HoldDays = 9;
  s.AreaMgrMsgFrom = "Areafix";
  TempDir dir;
  {
    // The writer's object lives in its own block, so it is finished and gone before the file is
    // loaded again.
    IniFile ini = IniFile::Init(dir.dir() + "zelmor.ini");
    ExportDefinition def;
    WriteSettingsIni(s, def, &ini);
    ASSERT_TRUE(ini.Done());
  }
  IniFile ini = IniFile::Load(dir.dir() + "zelmor.ini");
  // Checks the written spelling itself; the comparison of codes further down would also pass with
  // another accepted spelling.
  EXPECT_EQ(ini.ReadString("MAILER", "MAILER", ""), "Xenia");
  EXPECT_FALSE(ini.SectionExists("AREAEXPORTDEF1"));
  GlobalSettings back;
  ExportDefinition def;
  ApplySettingsIni(ini, {"/cfg/", {}}, &back, &def);
  EXPECT_EQ(back.Inbound, s.Inbound);
  EXPECT_EQ(back.WorkPath, s.WorkPath);
  EXPECT_EQ(back.NetmailBaseType, 'J');
  // Comes back without a trailing slash, since the netmail path is not normalised in either
  // direction.
  EXPECT_EQ(back.NetmailPath, s.NetmailPath);
  EXPECT_EQ(back.DefaultZone, 2);
  EXPECT_EQ(back.MailerType, 0x204);
  EXPECT_EQ(back.MailboxType, 10);
  EXPECT_EQ(back.OptionFlags, s.OptionFlags);
  EXPECT_EQ(back.AreaMgrFlags, s.AreaMgrFlags);
  EXPECT_EQ(back.LogLevel, 3);
  EXPECT_EQ(back.MaxPktSize, 250000);
  EXPECT_EQ(back.MaxFilesOpen, 13);
  EXPECT_EQ(back.DupeDays, 40);
  EXPECT_EQ(back.HoldDays, 9);
  EXPECT_EQ(back.AreaMgrMsgFrom, "Areafix");
}

TEST(SettingsTest, MaxFilesOpenOfTwelveIsNotWritten) {
  for (uint16_t n : {12, 13}) {
    GlobalSettings s;
    s.MaxFilesOpen = n;
    TempDir dir;
    {
      IniFile ini = IniFile::Init(dir.dir() + "zelmor.ini");
      WriteSettingsIni(s, ExportDefinition{}, &ini);
      ASSERT_TRUE(ini.Done());
    }
    IniFile ini = IniFile::Load(dir.dir() + "zelmor.ini");
    // The default 0 stands for a missing key, so 12 must yield 0 while 13 is found in the file.
    // The raw file is queried, which keeps the reader's own handling out of the result.
    EXPECT_EQ(ini.ReadLong("ZLMLIMITS", "MaxFilesOpen", 0), n == 12 ? 0 : 13);
  }
}

}  // namespace
