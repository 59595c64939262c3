// The batch commands of the real zlmcfg on temporary configuration
// directories.

#include <gtest/gtest.h>

#include <string>

#include "cfgprog/cfg_test_support.h"

namespace {

using cfgtest::CfgSetup;
using cfgtest::Result;

// Pads with blanks up to n characters and leaves a longer string whole, because the target length
// is the larger of the two. Pad("FIDO.TEST", 35) gives 9 characters and 26 blanks, the
// left-aligned name column of the lists.
std::string Pad(std::string s, size_t n) {
  s.resize(std::max(s.size(), n), ' ');
  return s;
}

// Run captures output and exit code, so the usage text is checked word by word. The missing
// ZELMOR.LOG shows that "?" ends before the log is opened.
TEST(ZlmcfgBatch, QuestionMarkPrintsUsageWithoutTouchingTheConfiguration) {
  CfgSetup setup;
  Result r = setup.Run({"?"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("Setup-Programm f"), std::string::npos) << r.out;
  for (const char* word : {"Parameter:", "LINKSTAT", "RESETSTAT", "COMPILE", "MAILBOX"}) {
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "no escape codes without a terminal";
  EXPECT_FALSE(cfgtest::fs::exists(setup.cfg() + "ZELMOR.LOG"));
}

// Without arguments the program wants its screen. With no terminal it must give up with exit code
// 1 and a plain message, not write escape codes into the captured output.
TEST(ZlmcfgBatch, WithoutTerminalTheScreenIsNotStarted) {
  CfgSetup setup;
  Result r = setup.Run({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Terminal"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

// Runs STAT twice: first with its defaults, then limited to group A with a list name of its own.
TEST(ZlmcfgBatch, StatWritesTheAreaStatisticsOfTheChosenGroups) {
  CfgSetup setup;
  Result r = setup.Run({"stat"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Export Area Statistik (" + setup.cfg() + "areastat.lst)"),
            std::string::npos)
      << r.out;
  const std::string list = setup.Read("areastat.lst");
  // rfind with start position 0 can match only at the very beginning, so this checks that the list
  // starts with the rule and title.
  EXPECT_EQ(
      list.rfind(std::string(51, '-') + "\r\nEchomail-Statistik   generiert by ZLMCFG 2.50\r\n", 0),
      0u)
      << list;
  // The columns are today's flow, the average and (total / days). Todayflow=3 and Flow=10 over 1
  // day give 3, then 10 / 1 = 10.0.
  EXPECT_NE(list.find("\r\n" + Pad("FIDO.TEST", 35) + "      3 |    10.0   (    10 / 1)\r\n"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find("\r\n" + Pad("OTHER.ECHO", 35) + "      0 |     4.0   (     4 / 1)\r\n"),
            std::string::npos);
  EXPECT_EQ(list.find("BADMAIL"), std::string::npos) << "bad and dupe areas are left out";

  // Option names are accepted in either case, here -GROUP in capitals and /file in small letters.
  r = setup.Run({"STAT", "-GROUP:A", "/file:" + setup.cfg() + "a.lst"});
  ASSERT_EQ(r.exit_code, 0);
  const std::string only_a = setup.Read("a.lst");
  EXPECT_NE(only_a.find("FIDO.TEST"), std::string::npos);
  EXPECT_EQ(only_a.find("OTHER.ECHO"), std::string::npos);
  // The log joins the parameters without blanks and keeps their case, hence "STAT-GROUP:A/file:".
  EXPECT_NE(setup.Log().find("Command Line Parameter: STAT-GROUP:A/file:"), std::string::npos)
      << setup.Log();
}

// The percentages refer to the total of the listed links, so choosing a group changes them even
// where the count stays the same.
TEST(ZlmcfgBatch, LinkStatTakesOnlyTheFirstGroupLetter) {
  CfgSetup setup;
  ASSERT_EQ(setup.Run({"LINKSTAT"}).exit_code, 0);
  const std::string all = setup.Read("linkstat.lst");
  EXPECT_NE(all.find("Link-EchoMail-Statistik   generiert by ZLMCFG 2.50"), std::string::npos);
  // 30 of the total of 40 is 75.0%, and 9 of 40 is 22.5%.
  EXPECT_NE(
      all.find("\r\n" + Pad("2:240/5", 24) + Pad("Hans Meier", 25) + "        30  ( 75.0%)\r\n"),
      std::string::npos)
      << all;
  // The sysop column holds 25 characters and a longer name is cut there. The cut text is written
  // out because Pad would not shorten it.
  EXPECT_NE(all.find("\r\n" + Pad("2:240/6", 24) + "Eva Bauer mit einem sehr " +
                     "         9  ( 22.5%)\r\n"),
            std::string::npos)
      << all;
  EXPECT_NE(
      all.find(std::string(69, '-') + "\r\n" + std::string(50, ' ') + "       40  (100.0%)\r\n"),
      std::string::npos);

  // Of "Bxyz" just the B counts. The total falls to 10, so the same 9 mails now make 90.0%.
  ASSERT_EQ(setup.Run({"linkstat", "-group:Bxyz"}).exit_code, 0);
  const std::string b = setup.Read("linkstat.lst");
  EXPECT_EQ(b.find("2:240/5"), std::string::npos) << b;
  EXPECT_NE(b.find("         9  ( 90.0%)"), std::string::npos) << b;
}

TEST(ZlmcfgBatch, ResetStatZeroesTheCountersInFilesAndCaches) {
  CfgSetup setup;
  ASSERT_EQ(setup.Run({"STAT"}).exit_code, 0);  // compiles the caches first
  Result r = setup.Run({"RESETSTAT"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string areas = setup.Read("zlmarea.ini");
  EXPECT_EQ(areas.find("Flow=10"), std::string::npos) << areas;
  EXPECT_EQ(areas.find("Todayflow=3"), std::string::npos);
  // The search is case-sensitive: "Todayflow=0" does not contain "Flow=0", so this finds the total
  // counter itself.
  EXPECT_NE(areas.find("Flow=0"), std::string::npos);
  const std::string links = setup.Read("zlmlink.ini");
  EXPECT_EQ(links.find("flow=30"), std::string::npos) << links;
  // The flowkb key must be gone from the link file altogether, while the area file keeps its Flow
  // key with the value 0.
  EXPECT_EQ(links.find("flowkb"), std::string::npos);
  EXPECT_NE(links.find("Hans Meier"), std::string::npos) << "nothing else is lost";

  // The next run reads the caches: they must hold the zeroed counters.
  ASSERT_EQ(setup.Run({"STAT"}).exit_code, 0);
  EXPECT_NE(setup.Read("areastat.lst").find(Pad("FIDO.TEST", 35) + "      0 |     0.0"),
            std::string::npos)
      << setup.Read("areastat.lst");
  ASSERT_EQ(setup.Run({"LINKSTAT"}).exit_code, 0);
  EXPECT_NE(setup.Read("linkstat.lst").find(Pad("Hans Meier", 25) + "         0"),
            std::string::npos);
}

TEST(ZlmcfgBatch, CompileRebuildsCachesEvenWhenTheyLookNewer) {
  CfgSetup setup;
  ASSERT_EQ(setup.Run({"STAT"}).exit_code, 0);
  // The cache has to exist here, since its file time is the reference for the ageing below.
  ASSERT_TRUE(cfgtest::fs::exists(setup.cfg() + "zlmarea.zlm"));
  // A changed INI file that is older than its cache is not compiled on
  // its own; COMPILE forces it.
  std::string ini = setup.Read("zlmarea.ini");
  const size_t at = ini.find("Todayflow=3");
  ASSERT_NE(at, std::string::npos);
  // 11 is the length of "Todayflow=3". The new value has the same length, so the rest of the file
  // stays as it was.
  ini.replace(at, 11, "Todayflow=8");
  cfgtest::WriteFile(setup.cfg() + "zlmarea.ini", ini);
  const auto old_time =
      cfgtest::fs::last_write_time(setup.cfg() + "zlmarea.zlm") - std::chrono::hours(1);
  // The time is set after the write, because writing would make the INI file newer than its cache
  // and the next run would compile it unasked.
  cfgtest::fs::last_write_time(setup.cfg() + "zlmarea.ini", old_time);
  ASSERT_EQ(setup.Run({"STAT"}).exit_code, 0);
  // Still 3: this run took the counters from the cache. After COMPILE the same column must show 8.
  EXPECT_NE(setup.Read("areastat.lst").find(Pad("FIDO.TEST", 35) + "      3 |"), std::string::npos);

  ASSERT_EQ(setup.Run({"COMPILE"}).exit_code, 0);
  ASSERT_EQ(setup.Run({"STAT"}).exit_code, 0);
  EXPECT_NE(setup.Read("areastat.lst").find(Pad("FIDO.TEST", 35) + "      8 |"), std::string::npos)
      << setup.Read("areastat.lst");
}

// Both words are logged and end with exit code 0, but the area file stays unchanged and neither a
// list nor zelmor.bsy is left behind.
TEST(ZlmcfgBatch, UnknownWordAndMailboxWithoutTypeDoNothing) {
  CfgSetup setup;
  const std::string areas = setup.Read("zlmarea.ini");
  for (const char* word : {"FOO", "MAILBOX"}) {
    Result r = setup.Run({word});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(setup.Log().find(std::string("Command Line Parameter: ") + word), std::string::npos);
  }
  EXPECT_EQ(setup.Read("zlmarea.ini"), areas);
  EXPECT_FALSE(cfgtest::fs::exists(setup.cfg() + "areastat.lst"));
  EXPECT_FALSE(cfgtest::fs::exists(setup.cfg() + "zelmor.bsy"));
}

// The address check belongs to the start and not to a command, so the unknown word FOO is enough
// to trigger it. One area and one link with foreign addresses are appended; the existing entries
// must not be reported.
TEST(ZlmcfgBatch, StartReportsForeignAkas) {
  CfgSetup setup;
  cfgtest::WriteFile(setup.cfg() + "zlmarea.ini",
                     setup.Read("zlmarea.ini") +
                         "\n[WRONG.AKA]\nBasetyp=P\nTyp=E\nGroup=A\nMainaka=2:240/9999\n"
                         "Linkcount=0\n");
  cfgtest::WriteFile(setup.cfg() + "zlmlink.ini",
                     setup.Read("zlmlink.ini") + "\n[2:240/7]\nsysop=Fremd\nuseaka=2:999/1\n");
  Result r = setup.Run({"FOO"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string log = setup.Log();
  EXPECT_NE(log.find("falsche MainAKA im Area WRONG.AKA"), std::string::npos) << log;
  EXPECT_NE(log.find("Falsche AbsenderAKA beim Link 2:240/7"), std::string::npos) << log;
  EXPECT_EQ(log.find("im Area FIDO.TEST"), std::string::npos);
  EXPECT_EQ(log.find("beim Link 2:240/5"), std::string::npos) << "no sender address chosen";
}

}  // namespace
