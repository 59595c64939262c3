/*
 * Calls each path function with drive-letter names and Linux paths and compares the whole result,
 * or just its length where a limit is tested. Tables of input and expected text drive the simpler
 * functions, printing the input when a row fails. The test for absolute names depends on the
 * working directory of the process, so it builds one expected value from it.
 */
#include "baselib/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

struct PathCase {
  const char* in;
  const char* want;
};

TEST(Paths, ForceExtension) {
  EXPECT_EQ(FORCEEXTENSION("A.TXT", "BAK"), "A.BAK");
  EXPECT_EQ(FORCEEXTENSION("A", "BAK"), "A.BAK");
  EXPECT_EQ(FORCEEXTENSION("C:\\DIR.X\\FILE", "BAK"), "C:\\DIR.X\\FILE.BAK");
  EXPECT_EQ(FORCEEXTENSION("/var/in.d/file", "pkt"), "/var/in.d/file.pkt");
  EXPECT_EQ(FORCEEXTENSION("name.", "x"), "name.x");
  // The name already fills the 255 characters, so only the length is checked.
  EXPECT_EQ(FORCEEXTENSION(std::string(255, 'a'), "BAK").size(), 255u);
}

TEST(Paths, JustExtension) {
  // "dot." and "FILE" both give an empty text: the result does not tell an empty extension from a
  // missing one.
  const PathCase kCases[] = {
      {"ARCHIVE.MO0", "MO0"}, {"C:\\DIR.X\\FILE", ""}, {"FILE", ""},
      {"a.b.c", "c"},         {"/x/y.tar.gz", "gz"},   {"dot.", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(JUSTEXTENSION(c.in), c.want) << c.in;
}

TEST(Paths, JustFileName) {
  const PathCase kCases[] = {
      {"C:\\DIR\\FILE.PKT", "FILE.PKT"}, {"C:FILE", "FILE"}, {"FILE", "FILE"}, {"C:\\DIR\\", ""},
      {"/var/spool/in/x.pkt", "x.pkt"},  {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(JUSTFILENAME(c.in), c.want) << c.in;
  // The limit applies to the name alone; the drive and separator are removed first.
  EXPECT_EQ(JUSTFILENAME("C:\\" + std::string(100, 'n')).size(), 64u);
}

TEST(Paths, JustPathName) {
  const PathCase kCases[] = {
      {"C:\\DIR\\FILE", "C:\\DIR"},
      {"C:\\FILE", "C:\\"},
      {"C:FILE", "C:"},
      {"FILE", ""},
      {"\\FILE", "\\"},
      {"C:", "C:"},
      {"/var/in/f", "/var/in"},
      {"/f", "/"},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(JUSTPATHNAME(c.in), c.want) << c.in;
}

TEST(Paths, CleanPathName) {
  // Two backslashes in a row enclose empty components, which stay empty while both separators are
  // kept.
  const PathCase kCases[] = {
      {"C:\\LONGDIRNAME\\FILENAME.TEXT", "C:\\LONGDIRN\\FILENAME.TEX"},
      {".profile", ".pro"},
      {"averyverylongname.c", "averyver.c"},
      {"C:\\..\\A.B", "C:\\..\\A.B"},
      {"", ""},
      {"\\\\", "\\\\"},
  };
  for (const auto& c : kCases) EXPECT_EQ(CLEANPATHNAME(c.in), c.want) << c.in;
}

TEST(Paths, FullPathName) {
  std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(FULLPATHNAME("C:\\X\\Y"), "C:\\X\\Y");
  EXPECT_EQ(FULLPATHNAME("c:Y.TXT"), "C:\\Y.TXT");
  EXPECT_EQ(FULLPATHNAME("/var/in"), "/var/in");
  // A leading backslash counts as absolute, and no drive letter is added.
  EXPECT_EQ(FULLPATHNAME("\\IN"), "\\IN");
  // In the root directory no second slash may appear.
  EXPECT_EQ(FULLPATHNAME("file.pkt"), (cwd == "/" ? cwd : cwd + "/") + "file.pkt");
}

}  // namespace
