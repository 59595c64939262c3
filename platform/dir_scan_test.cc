/*
 * Checks wildcard matching from a table of names, then scans a temporary directory with entries of
 * several kinds. The directory tests share one fixture, and the expected lists depend on its exact
 * contents, so a new entry there can change several of them. Patterns spell the directory in
 * another case than on disk, which tests path mapping along with the scan.
 */
#include "platform/dir_scan.h"

#include <gtest/gtest.h>

#include "platform/dos_error.h"
#include "platform/file_ops.h"
#include "platform/test_temp_dir.h"

namespace zelmor::platform {
namespace {

TEST(MatchDosPattern, Table) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"00010002.PKT", "*.PKT", true},
      {"00010002.pkt", "*.PKT", true},
      {"00010002.pkt", "*.pk?", true},
      {"00010002.PK", "*.PK?", false},
      {"bundle.mo0", "*.MO?", true},
      {"bundle.mo10", "*.MO?", false},
      {"README", "*.*", true},
      {"README", "READ*.*", true},
      {"README", "*.", true},
      {"READ.ME", "*.", false},
      {"a.b.pkt", "*.pkt", true},
      {"pkt", "*.pkt", false},
      {"ZELMOR.BSY", "zelmor.bsy", true},
      {"zelmor.bsyx", "zelmor.bsy", false},
      {"x", "?", true},
      {"xy", "?", false},
      {"anything", "*", true},
      {"abc.def", "a*c.d*f", true},
  };
  // The message names the pair that failed, since every case shares this one line.
  for (const Case& c : cases) {
    EXPECT_EQ(MatchDosPattern(c.name, c.pattern), c.match) << c.name << " vs " << c.pattern;
  }
}

class DirScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("In/b.PKT", "12345");
    dir_.Write("In/A.pkt", "1");
    dir_.Write("In/c.txt", "");
    dir_.Write("In/.hidden.pkt", "");
    // The file inside makes "Sub.pkt" a directory whose name still fits "*.pkt".
    dir_.Write("In/Sub.pkt/x", "");
    dir_.Write("In/ro.pkt", "");
    ASSERT_EQ(SetReadOnly(dir_ / "In/ro.pkt", true), 0);
  }
  std::vector<std::string> Names(const ScanResult& r) {
    std::vector<std::string> names;
    for (const DirEntry& e : r.entries) names.push_back(e.name);
    return names;
  }
  TestTempDir dir_;
};

TEST_F(DirScanTest, PatternAndAttributeMaskSortedWithoutCase) {
  // Upper-case directory name in the pattern finds "In".
  ScanResult files = ScanDirectory(dir_.path() + "\\IN\\*.PKT", 0);
  ASSERT_EQ(files.error, 0);
  // Mask 0 leaves out ".hidden.pkt" and the directory "Sub.pkt", although both names match. Byte
  // order would put "ro.pkt" and "b.PKT" after any capital, but here case plays no part.
  EXPECT_EQ(Names(files), (std::vector<std::string>{"A.pkt", "b.PKT", "ro.pkt"}));
  // The entries are addressed by their sorted position: 1 is "b.PKT" with its five bytes, 2 is
  // "ro.pkt".
  EXPECT_EQ(files.entries[1].size, 5);
  EXPECT_EQ(files.entries[1].attr, kAttrArchive);
  EXPECT_EQ(files.entries[2].attr, kAttrArchive | kAttrReadOnly);

  ScanResult all = ScanDirectory(dir_ / "in/*.pkt", kAttrAnyFile);
  // The dot sorts before the letters, and "Sub.pkt" comes after "ro.pkt" because it is compared as
  // "sub.pkt".
  EXPECT_EQ(Names(all),
            (std::vector<std::string>{".hidden.pkt", "A.pkt", "b.PKT", "ro.pkt", "Sub.pkt"}));
  EXPECT_EQ(all.entries[4].attr, kAttrDirectory);

  ScanResult dirs = ScanDirectory(dir_ / "in/*.*", kAttrDirectory);
  // The directory bit adds "Sub.pkt", but the hidden file stays out without its own bit.
  EXPECT_EQ(Names(dirs),
            (std::vector<std::string>{"A.pkt", "b.PKT", "c.txt", "ro.pkt", "Sub.pkt"}));
}

TEST_F(DirScanTest, EmptyAndMissingDirectories) {
  // The directory exists and merely has no match, which gives another error than the missing
  // directory below.
  EXPECT_EQ(ScanDirectory(dir_ / "in/*.zip", kAttrAnyFile).error, kDosNoMoreFiles);
  EXPECT_EQ(ScanDirectory(dir_ / "nothere/*.*", kAttrAnyFile).error, kDosPathNotFound);
  // A directory part alone scans everything in it.
  EXPECT_EQ(ScanDirectory(dir_ / "in/", 0).entries.size(), 4u);
}

}  // namespace
}  // namespace zelmor::platform
