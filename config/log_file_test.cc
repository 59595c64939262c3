/*
 * Checks the text that log events turn into, the choice of console lines that go to the log file,
 * and the opening and appending of that file. Time, counters and status are handed to
 * FormatLogEvent as plain values, so the expected strings depend neither on the clock nor on a run
 * object. The file test alone works on disk, in a temporary directory.
 */
#include "config/log_file.h"

#include <gtest/gtest.h>

#include "config/test_support.h"

namespace {

// std::tm counts months from 0 and years from 1900: 3.2.2026 is stored as month 1, year 126.
std::tm At(int h, int m, int s, int day, int month, int year) {
  std::tm tm{};
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  tm.tm_mday = day;
  tm.tm_mon = month - 1;
  tm.tm_year = year - 1900;
  return tm;
}

LogEventContext Context() {
  LogEventContext c;
  c.program_name = "Zelmor";
  c.program_version = "2.50";
  return c;
}

TEST(LogFileTest, TagFieldIsTwelveCharacters) {
  EXPECT_EQ(LogTagField("BEGIN"), "BEGIN     > ");
  // Eleven letters and the sign fill the field, where BEGIN takes ten columns, the sign and a
  // blank.
  EXPECT_EQ(LogTagField("PKTPWDERROR"), "PKTPWDERROR>");
  EXPECT_EQ(LogTagField("12:34:56"), "12:34:56  > ");
}

TEST(LogFileTest, BeginAndEndLines) {
  std::tm now = At(9, 5, 7, 3, 2, 2026);
  LogEventContext c = Context();
  auto begin = FormatLogEvent(kLogBegin, {}, "", now, c);
  ASSERT_EQ(begin.size(), 2u);
  EXPECT_EQ(begin[0], "> " + std::string(68, '-'));
  EXPECT_EQ(begin[1], "BEGIN     > 09:05:07 03.02.26, Zelmor 2.50 DPMI");
  EXPECT_EQ(FormatLogEvent(kLogBegin, {}, "ZLMCLEAN", now, c)[0],
            "BEGIN     > Subprogram: ZLMCLEAN");
  EXPECT_EQ(FormatLogEvent(kLogEnde, {}, "", now, c)[0],
            "ENDE      > 09:05:07 03.02.26, Zelmor 2.50");
  // A failing status replaces the program name; -777 has no text of its own, so its line ends in a
  // blank.
  c.status = -777;
  EXPECT_EQ(FormatLogEvent(kLogEnde, {}, "", now, c)[0],
            "ENDE      > 09:05:07 03.02.26 Fehlerstatus -777 ");
  c.status = -17;
  EXPECT_EQ(FormatLogEvent(kLogEnde, {}, "", now, c)[0],
            "ENDE      > 09:05:07 03.02.26 Fehlerstatus -17 Path Error");
}

TEST(LogFileTest, StatisticsAndLinkEvents) {
  std::tm now = At(1, 2, 3, 4, 5, 2026);
  LogEventContext c = Context();
  c.msgs_in = 10;
  c.msgs_out = 20;
  c.netmails = 3;
  c.dupes = 2;
  c.bad = 1;
  // The second link has no messages and gets no line, which leaves totals, text and one link.
  c.links = {{"2:240/1", 5}, {"2:240/2", 0}};
  auto lines = FormatLogEvent(kLogStatistik, {}, "schnell", now, c);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "STATISTIK > imported 10  exported 20  Netmail 3  Dupes 2  Bad 1");
  EXPECT_EQ(lines[1], "STATISTIK >  \xC0> schnell");
  EXPECT_EQ(lines[2], "STATISTIK >           5 Msgs to Node 2:240/1");
  // Link 2:240/1 still has its 5 messages, yet at this level its line is left out.
  c.log_level = 5;
  EXPECT_EQ(FormatLogEvent(kLogStatistik, {}, "", now, c).size(), 1u);
  EXPECT_TRUE(FormatLogEvent(kLogEntpacke, {}, "x", now, c).empty());

  LogSubject link;
  link.has_link = true;
  link.link_address = "2:240/1";
  link.link_dupes = 12;
  EXPECT_EQ(FormatLogEvent(kLogDuper, link, "", now, c)[0],
            "DUPER     > 2:240/1     12 Msgs");
  EXPECT_TRUE(FormatLogEvent(kLogDuper, {}, "", now, c).empty());
  EXPECT_EQ(FormatLogEvent(kLogPktPwdError, link, "PW", now, c)[0],
            "PKTPWDERROR>Packet-Passwort-Fehler von 2:240/1 gesendet PW");
  EXPECT_EQ(FormatLogEvent(kLogTime, {}, "text", now, c)[0], "01:02:03  > text");
  EXPECT_EQ(FormatLogEvent(55, {}, "text", now, c)[0], "COMMENT   > text");
}

struct FilterCase {
  int16_t level;
  uint16_t detail;
  bool debug;
  uint16_t log_level;
  uint16_t event;
};

TEST(LogFileTest, WhichConsoleLinesReachTheFile) {
  // A higher log level does not simply let more through: detail 2 passes at 2 and 3 but not at 4,
  // detail 3 passes at 4 but not at 7.
  const FilterCase cases[] = {
      {0, 2, false, 0, 0},         {0, 2, false, 2, kLogComment},
      {0, 2, false, 3, kLogComment}, {0, 2, false, 4, 0},
      {0, 3, false, 4, kLogComment}, {0, 3, false, 7, 0},
      {0, 4, false, 7, kLogComment}, {0, 0, false, 1, kLogComment},
      {-1, 0, false, 7, kLogError}, {1, 0, true, 0, kLogTime},
  };
  for (const FilterCase& c : cases) {
    EXPECT_EQ(LogEventForLine(c.level, c.detail, c.debug, c.log_level), c.event)
        << c.level << " " << c.detail << " " << c.log_level;
  }
}

TEST(LogFileTest, AppendsWithCrLf) {
  cfgtest::TempDir dir;
  LogFile log;
  bool existed = true;
  int64_t mtime = 0;
  ASSERT_TRUE(log.Open(dir.dir() + "ZELMOR.LOG", &existed, &mtime));
  EXPECT_FALSE(existed);
  log.WriteLines({"a", "b"});
  log.Close();
  ASSERT_TRUE(log.Open(dir.dir() + "zelmor.log", &existed, &mtime));
  EXPECT_TRUE(existed);  // found without regard to case
  log.WriteLines({"c"});
  log.Close();
  EXPECT_EQ(cfgtest::ReadFile(dir.dir() + "ZELMOR.LOG"), "a\r\nb\r\nc\r\n");
}

}  // namespace
