/*
 * Builds a small mixed-case tree, points drive C at it through the environment and compares mapped
 * paths with the spelling on disk. The lexical test stands outside the fixture because it looks at
 * no files.
 */
#include "platform/path_map.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/dos_error.h"
#include "platform/test_temp_dir.h"

namespace zelmor::platform {
namespace {

class PathMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("Fido/InBound/Test.PKT", "x");
    dir_.Write("Fido/OutBound/a.pkt", "y");
    setenv("ZELMOR_DRIVE_C", dir_.path().c_str(), 1);
    // Keeps a value from the surrounding environment from mapping the drive that the tests need
    // unmapped.
    unsetenv("ZELMOR_DRIVE_Q");
  }
  void TearDown() override { unsetenv("ZELMOR_DRIVE_C"); }
  TestTempDir dir_;
};

TEST_F(PathMapTest, DriveLetterMapsAndComponentsIgnoreCase) {
  // Three spellings of one file come first, then a directory whose trailing separator must
  // survive, names that do not exist yet, and the bare drive.
  struct Case {
    const char* stored;
    std::string native;
  } cases[] = {
      {"C:\\FIDO\\INBOUND\\TEST.PKT", dir_ / "Fido/InBound/Test.PKT"},
      {"c:\\fido\\inbound\\test.pkt", dir_ / "Fido/InBound/Test.PKT"},
      {"C:/fido/inbound/test.pkt", dir_ / "Fido/InBound/Test.PKT"},
      {"C:\\fido\\inbound\\", dir_ / "Fido/InBound/"},
      // The missing tail keeps the spelling as written.
      {"C:\\FIDO\\INBOUND\\New.Pkt", dir_ / "Fido/InBound/New.Pkt"},
      {"C:\\FIDO\\NewDir\\X.TXT", dir_ / "Fido/NewDir/X.TXT"},
      {"C:\\", dir_.path() + "/"},
  };
  for (const Case& c : cases) {
    MappedPath mapped = MapPath(c.stored);
    EXPECT_EQ(mapped.error, 0) << c.stored;
    EXPECT_EQ(mapped.native, c.native) << c.stored;
  }
}

TEST_F(PathMapTest, LinuxPathsAndBackslashesInThem) {
  std::string linux_path = dir_ / "fido/outbound/A.PKT";
  MappedPath mapped = MapPath(linux_path);
  ASSERT_EQ(mapped.error, 0);
  EXPECT_EQ(mapped.native, dir_ / "Fido/OutBound/a.pkt");

  // A backslash separates even in a path that begins with a slash.
  std::string mixed = dir_.path() + "\\FIDO\\outbound\\a.pkt";
  EXPECT_EQ(MapPath(mixed).native, dir_ / "Fido/OutBound/a.pkt");
}

TEST_F(PathMapTest, UnmappedDriveAndUncArePathNotFound) {
  EXPECT_EQ(MapPath("Q:\\MAIL\\X").error, kDosPathNotFound);
  EXPECT_EQ(MapPath("\\\\SERVER\\SHARE\\X").error, kDosPathNotFound);
  EXPECT_EQ(MapPathLexically("Q:\\X").error, kDosPathNotFound);
  // A variable that is set but empty counts as unmapped. It stays set here, and SetUp() clears it
  // before the next test of this fixture.
  setenv("ZELMOR_DRIVE_Q", "", 1);
  EXPECT_EQ(MapPath("Q:\\MAIL\\X").error, kDosPathNotFound);
}

TEST_F(PathMapTest, ExactSpellingWinsOverOtherCase) {
  // Needs a file system that tells the two names apart. Asked for File, the mapping gives FILE,
  // because capitals sort before small letters in ASCII.
  dir_.Write("two/file", "lower");
  dir_.Write("two/FILE", "upper");
  EXPECT_EQ(MapPath(dir_ / "two/FILE").native, dir_ / "two/FILE");
  EXPECT_EQ(MapPath(dir_ / "two/file").native, dir_ / "two/file");
  // Neither spelling exact: a stable choice among the two.
  EXPECT_EQ(MapPath(dir_ / "two/File").native, dir_ / "two/FILE");
}

TEST(PathMapLexical, RewritesSeparatorsOnly) {
  // The directory need not exist, since the lexical mapping only reads the variable.
  setenv("ZELMOR_DRIVE_D", "/srv/fido", 1);
  EXPECT_EQ(MapPathLexically("D:\\OUT\\00010002.FLO").native, "/srv/fido/OUT/00010002.FLO");
  EXPECT_EQ(MapPathLexically("..\\out\\").native, "../out/");
  EXPECT_EQ(MapPathLexically(".\\").native, "./");
  unsetenv("ZELMOR_DRIVE_D");
  EXPECT_TRUE(HasDriveLetter("x:foo"));
  // A digit before the colon is no drive, nor is a letter with its colon in third place.
  EXPECT_FALSE(HasDriveLetter("1:foo"));
  EXPECT_FALSE(HasDriveLetter("/a:"));
}

}  // namespace
}  // namespace zelmor::platform
