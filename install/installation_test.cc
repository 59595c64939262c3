/*
 * Installs into throwaway directory trees and checks the settings, files, modes and log lines that
 * are left behind. The RunInstall cases build a Fixture, which holds a started run object and a
 * small program directory, install into a target below the same temporary root and read the result
 * back from disk. Where log lines are checked, the capture is set up before the call. A table test
 * covers the FILES= value on its own, without a run object.
 */
#include "install/installation.h"

#include <gtest/gtest.h>

#include "config/modes.h"
#include "install/install_test_support.h"

namespace {

using namespace insttest;
namespace fs = std::filesystem;

// tmp must stay the first member: the paths are built from it, and being destroyed last it
// outlives the run object that works in start_dir. The target is only named here, not created, so
// a test can see RunInstall make it.
struct Fixture {
  zelmor::platform::TestTempDir tmp;
  std::string start_dir = tmp / "start/";
  std::string target = tmp / "zelmor/";
  RunObjectPtr<InstallRunObject> run;
  InstallSources sources;
  Fixture() {
    fs::create_directories(start_dir);
    run = MakeRun(start_dir);
    sources.config_sys = tmp / "config.sys";
    sources.program_dir = tmp / "bin/";
    // Two groups, so that one can be skipped while the other is still copied.
    sources.groups = {{{"kopiere Sprachdatei"}, {"zlmlng.cfg"}},
                      {{"kopiere Tosser", "kopiere Areamgr Helpfile"}, {"zlm", "areafix.hlp"}}};
    WriteAll(tmp / "bin/zlmlng.cfg", "1 Text\n");
    WriteAll(tmp / "bin/zlm", "#!/bin/sh\n");
    // An executable mode, so the copy in the target shows whether permissions are carried over.
    fs::permissions(tmp / "bin/zlm", fs::perms(0755));
    WriteAll(tmp / "bin/areafix.hlp", "Hilfe\n");
  }
};

TEST(MaxFilesFromConfigSys, TakesTheValueMinusFive) {
  zelmor::platform::TestTempDir tmp;
  // 19 and 20 are the two sides of the limit: 19 gives the fixed 14, 20 gives 20 - 5 = 15. Text
  // after the number makes it no number, hence 14 for "40 ; viele", while "60=7" counts as 60 and
  // gives 55.
  const struct {
    const char* text;
    uint16_t expected;
  } cases[] = {
      {"DEVICE=HIMEM.SYS\r\nFILES=40\r\n", 35},
      {"FILES=19\r\n", 14},
      {"FILES=20\r\n", 15},
      {"files = 30\r\n", 25},
      {"FILES=40 ; viele\r\n", 14},
      {"BUFFERS=20\r\n", 14},
      {"FILES=abc\r\n", 14},
      {"FILES=60=7\r\n", 55},
  };
  for (const auto& c : cases) {
    WriteAll(tmp / "config.sys", c.text);
    EXPECT_EQ(MaxFilesFromConfigSys(tmp / "config.sys"), c.expected) << c.text;
  }
  EXPECT_EQ(MaxFilesFromConfigSys(tmp / "missing.sys"), 14);
  // An unmapped drive letter is no file.
  EXPECT_EQ(MaxFilesFromConfigSys("q:\\config.sys"), 14);
}

TEST(RunInstall, BuildsTheTreeAndWritesTheSettings) {
  Fixture f;
  WriteAll(f.sources.config_sys, "FILES=40\r\n");
  LogCapture log;
  ASSERT_TRUE(RunInstall(*f.run, f.target, f.sources));

  EXPECT_TRUE(log.Contains("erstelle Verzeichnis " + f.target));
  EXPECT_TRUE(fs::is_directory(f.target + "work"));
  EXPECT_TRUE(fs::is_directory(f.target + "tmpout"));
  EXPECT_EQ(f.run->target_dir(), f.target);
  EXPECT_TRUE(log.Contains("Setze max. gleichzeitig offene Dateien zu 35"));

  // What the other programs read back.
  SavedSettings saved = ReadSettings(f.target);
  EXPECT_EQ(saved.s.WorkPath, f.target + "work/");
  EXPECT_EQ(saved.s.TmpOutbound, f.target + "tmpout/");
  EXPECT_EQ(saved.s.LogPath, f.target);
  EXPECT_EQ(saved.s.MaxFilesOpen, 35);
  // Only these four bits are required. The mask below lets other option bits be set without
  // failing the test.
  const uint32_t want = kOptKill0ByteNm | kOptStrictAkaCheck | kOptPathDupeCheck | kOptCrcDupeCheck;
  EXPECT_EQ(saved.s.OptionFlags & want, want);
  EXPECT_TRUE(fs::exists(f.target + "zlmzip.ini"));
  // Nothing lands in the directory the run object started in.
  EXPECT_FALSE(fs::exists(f.start_dir + "zelmor.ini"));

  // Unchanged (empty) lists: the log line, but no file.
  EXPECT_TRUE(log.Contains("erstelle " + f.target + "zlmlink.ini"));
  EXPECT_FALSE(fs::exists(f.target + "zlmlink.ini"));
  EXPECT_FALSE(fs::exists(f.target + "zlmarea.ini"));

  EXPECT_EQ(ReadAll(f.target + "zlmlng.cfg"), "1 Text\n");
  EXPECT_EQ(ReadAll(f.target + "areafix.hlp"), "Hilfe\n");
  EXPECT_EQ(ModeOf(f.target + "zlm"), 0755u);
  EXPECT_TRUE(log.Contains("kopieren durchgef\x81hrt"));
}

TEST(RunInstall, LeavesExistingFilesAlone) {
  Fixture f;
  const char* names[] = {"zelmor.ini", "zlmlink.ini", "zlmarea.ini", "zlmzip.ini"};
  for (const char* n : names) WriteAll(f.target + n, "; alt\r\n");
  // Only the first file of the second group is put there. areafix.hlp is absent, so finding it
  // afterwards would mean the group was copied in part.
  WriteAll(f.target + "zlm", "alt");
  LogCapture log;
  ASSERT_TRUE(RunInstall(*f.run, f.target, f.sources));
  for (const char* n : names) {
    EXPECT_TRUE(log.Contains(std::string(n) + " bereits vorhanden")) << n;
    EXPECT_EQ(ReadAll(f.target + n), "; alt\r\n") << n;
  }
  // The group whose first file exists is skipped whole.
  EXPECT_EQ(ReadAll(f.target + "zlm"), "alt");
  EXPECT_FALSE(fs::exists(f.target + "areafix.hlp"));
  EXPECT_FALSE(log.Contains("kopiere Tosser"));
  // No file of the first group is in the target, so it is still copied: skipping is decided for
  // each group by itself.
  EXPECT_TRUE(log.Contains("kopiere Sprachdatei"));
}

TEST(RunInstall, FromTheTargetItselfCopiesNothing) {
  Fixture f;
  // Source and target are one directory, and it holds neither program file. No copy line may
  // appear, yet the closing line must.
  f.sources.program_dir = f.target;
  LogCapture log;
  ASSERT_TRUE(RunInstall(*f.run, f.target, f.sources));
  EXPECT_FALSE(log.Contains("kopiere "));
  EXPECT_TRUE(log.Contains("kopieren durchgef\x81hrt"));
  EXPECT_FALSE(fs::exists(f.target + "zlmlng.cfg"));
}

TEST(RunInstall, ADirectoryThatCannotBeMadeChangesNothing) {
  Fixture f;
  // A plain file stands where a parent directory is needed, so creating "afile/sub/" fails
  // whatever rights the user has.
  WriteAll(f.tmp / "afile", "x");
  const std::string before = f.run->settings().LogPath;
  LogCapture log;
  EXPECT_FALSE(RunInstall(*f.run, f.tmp / "afile/sub/", f.sources));
  EXPECT_TRUE(log.ContainsError("Verzeichnist konnte nicht erstellt werden"));
  EXPECT_EQ(f.run->settings().LogPath, before);
  EXPECT_EQ(f.run->target_dir(), f.start_dir);
}

TEST(RunInstall, ADosPathIsUpperCasedAndMapped) {
  Fixture f;
  // The variable maps drive Q: to the temporary root, so the files land in FIDO below it, while
  // the stored settings keep the DOS spelling with backslashes.
  ScopedEnv drive("ZELMOR_DRIVE_Q", f.tmp.path());
  ASSERT_TRUE(RunInstall(*f.run, "q:\\fido\\", f.sources));
  EXPECT_EQ(f.run->target_dir(), "Q:\\FIDO\\");
  EXPECT_TRUE(fs::exists(f.tmp / "FIDO/zelmor.ini"));
  EXPECT_EQ(ReadSettings(f.tmp / "FIDO/").s.WorkPath, "Q:\\FIDO\\work\\");
}

// The default table against what the build lays out beside the programs:
// a fresh installation copies every file without an error.
TEST(RunInstall, TheDefaultTableNamesOnlyFilesTheBuildMakes) {
  Fixture f;
  f.sources.groups = InstallSources::DefaultProgramFiles();
  f.sources.program_dir = std::string(ZELMOR_BINARY_DIR) + "/bin/";
  LogCapture log;
  ASSERT_TRUE(RunInstall(*f.run, f.target, f.sources));
  EXPECT_FALSE(log.ContainsError("Fehler beim Kopieren"));
  for (const ProgramFileGroup& group : f.sources.groups) {
    for (const std::string& name : group.files) EXPECT_TRUE(fs::exists(f.target + name)) << name;
  }
  // Looks for real help text, so that an empty copy would not pass.
  EXPECT_NE(ReadAll(f.target + "areafix.hlp").find("%HELP"), std::string::npos);
}

}  // namespace
