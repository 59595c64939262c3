/*
 * Exercises the file tools through DOS names on drive C, which the fixture maps to a fresh
 * temporary directory, and then checks the outcome with the platform calls on the native path.
 * Failures that a real disk rarely shows are injected by a fault plan that stays armed for one
 * scope, and the pauses between lock attempts are recorded instead of slept. Tests that need no
 * files use plain TEST, the others FileToolsTest. Many DOS names differ in case from the files on
 * disk, so case-blind lookup is checked along the way.
 */
#include "msgstore/file_tools.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "platform/dos_error.h"
#include "platform/env.h"
#include "platform/fault_plan.h"
#include "platform/file_ops.h"
#include "platform/test_temp_dir.h"

namespace pf = zelmor::platform;

namespace {

// Filled by RecordPause once a test has installed it. SetUp empties the list, so a test counts its
// own pauses only.
std::vector<int> g_pauses;
void RecordPause(int ms) { g_pauses.push_back(ms); }

class FileToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 1 overwrites a mapping that is already in the environment.
    setenv("ZELMOR_DRIVE_C", dir_.path().c_str(), 1);
    g_pauses.clear();
  }
  // The environment, the fault plan and the delay hook outlive a test object, so they are reset
  // here. This also runs when a failed ASSERT leaves the test body early.
  void TearDown() override {
    unsetenv("ZELMOR_DRIVE_C");
    pf::DisarmFaultPlan();
    SetFileToolsDelay(nullptr);
  }
  pf::TestTempDir dir_;
};

TEST(DosErrorText, TableAndOthers) {
  // "File not found" has 14 characters, and 14 + 29 blanks make the fixed width of 43.
  EXPECT_EQ(DosErrorText(2), "File not found" + std::string(29, ' '));
  EXPECT_EQ(DosErrorText(999), "DosFehler 999");
  EXPECT_EQ(DosErrorText(0), "DosFehler 0");
  EXPECT_EQ(DosErrorText(40), "DosFehler 40");
  EXPECT_EQ(DosErrorText(81), "DosFehler 81");
  EXPECT_EQ(DosErrorText(-1), "DosFehler -1");
  struct Case {
    int code;
    const char* text;
  } cases[] = {{4, "Too many open files, no file handles left"},
               {33, "Lock violation"},
               {39, "Handle disk full"},
               {72, "Network: print or disk redirection paused"},
               {88, "Network: data fault (write error)"},
               {90, "Comp not loaded"}};
  for (const Case& c : cases) {
    std::string text = DosErrorText(c.code);
    EXPECT_EQ(text.size(), 43u) << c.code;
    // Compares only the leading part, because the returned text is padded with blanks.
    EXPECT_EQ(text.substr(0, std::string(c.text).size()), c.text);
  }
  // Counts the codes from 1 to 90 that have a text of their own. With 71 known, 19 codes fall back
  // to the numbered form, 40 and 81 among them. A text added to or dropped from the table changes
  // this number.
  int known = 0;
  for (int code = 1; code <= 90; ++code) {
    if (DosErrorText(code).rfind("DosFehler ", 0) != 0) ++known;
  }
  EXPECT_EQ(known, 71);
}

TEST(NormalizeDirectory, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"", ".\\"},
               {"  \t", ".\\"},
               {"C:\\MAIL", "C:\\MAIL\\"},
               {"C:\\MAIL\\", "C:\\MAIL\\"},
               {"C:\\MAIL \r\n", "C:\\MAIL\\"},
               {" ..\\IN", " ..\\IN\\"},
               {"/var/spool/ftn", "/var/spool/ftn/"},
               {"/var/spool/ftn/", "/var/spool/ftn/"},
               {"C:/MIXED\\DIR", "C:/MIXED\\DIR\\"}};
  // "C:\MAIL \r\n" loses blank, CR and LF and then gains its separator, while the leading blank of
  // " ..\IN" stays. The path with both kinds of separator gets a backslash.
  for (const Case& c : cases) EXPECT_EQ(NormalizeDirectory(c.in), c.out);
}

TEST_F(FileToolsTest, MakePathCreatesTheDirectoryPartOnly) {
  // The closing separator makes C part of the directory part. Without one, as in the FILE.TXT case
  // below, the last name is not created.
  EXPECT_TRUE(MakePath("C:\\A\\B\\C\\"));
  EXPECT_TRUE(pf::IsDirectory(dir_ / "A/B/C"));
  EXPECT_TRUE(MakePath("C:\\X\\Y\\FILE.TXT"));
  EXPECT_TRUE(pf::IsDirectory(dir_ / "X/Y"));
  EXPECT_FALSE(pf::PathExists(dir_ / "X/Y/FILE.TXT"));
  // Existing directories are reused whatever their case.
  EXPECT_TRUE(MakePath("C:\\a\\b\\NEW\\"));
  EXPECT_TRUE(pf::IsDirectory(dir_ / "A/B/NEW"));
  // An ordinary file stands where a directory is needed, so nothing can be created below it.
  dir_.Write("plain", "");
  EXPECT_FALSE(MakePath("C:\\PLAIN\\SUB\\"));
  EXPECT_FALSE(MakePath("Q:\\UNMAPPED\\"));
}

TEST_F(FileToolsTest, ExistsWithWildcardsAndDirectories) {
  dir_.Write("In/0001.PKT", "x");
  dir_.Write("In/.hidden", "");
  EXPECT_FALSE(FileExists(""));
  EXPECT_TRUE(FileExists("C:\\IN\\0001.pkt"));
  EXPECT_TRUE(FileExists("C:\\in\\*.PKT"));
  EXPECT_TRUE(FileExists("C:\\in\\.HIDDEN"));
  EXPECT_TRUE(FileExists("C:\\IN"));  // a directory counts
  EXPECT_FALSE(FileExists("C:\\IN\\*.ZIP"));
  EXPECT_FALSE(FileExists("Q:\\IN\\0001.PKT"));
  // A closing separator does no harm, and a drive root is accepted with or without one.
  EXPECT_TRUE(DirExists("C:\\IN\\"));
  EXPECT_TRUE(DirExists("C:\\"));
  EXPECT_TRUE(DirExists("C:"));
  EXPECT_FALSE(DirExists("C:\\IN\\0001.PKT"));
  EXPECT_FALSE(DirExists("C:\\OUT"));
  EXPECT_EQ(GetFileSize("C:\\IN\\0001.PKT"), 1);
  EXPECT_EQ(GetFileSize("C:\\IN\\NONE"), -1);
}

TEST_F(FileToolsTest, EraseRenameAndClean) {
  dir_.Write("zlmarea.ini", "new");
  dir_.Write("zlmarea.bak", "old");
  // The backup already exists with the content "old", so this checks that it is replaced and not
  // merely that a free name is taken.
  EXPECT_EQ(RenameToBak("C:\\ZLMAREA.INI"), 0);
  EXPECT_EQ(dir_.Read("zlmarea.bak"), "new");
  EXPECT_FALSE(pf::PathExists(dir_ / "zlmarea.ini"));
  EXPECT_EQ(RenameToBak("C:\\ZLMAREA.INI"), 0);  // missing: nothing to do
  // A name without an extension gets one appended.
  dir_.Write("noext", "n");
  EXPECT_EQ(RenameToBak("C:\\noext"), 0);
  EXPECT_EQ(dir_.Read("noext.bak"), "n");

  EXPECT_TRUE(EraseFile("C:\\missing.txt"));
  dir_.Write("ro.txt", "r");
  ASSERT_EQ(pf::SetReadOnly(dir_ / "ro.txt", true), 0);
  EXPECT_FALSE(EraseFile("C:\\RO.TXT"));
  EXPECT_TRUE(pf::PathExists(dir_ / "ro.txt"));
  dir_.Write("rw.txt", "w");
  EXPECT_TRUE(EraseFile("C:\\RW.TXT"));
  EXPECT_FALSE(pf::PathExists(dir_ / "rw.txt"));

  dir_.Write("a", "a");
  dir_.Write("b", "b");
  // Traces one file through the renames: "b" is taken, so "a" stays; "a" then moves to the free
  // name "c"; and "c" finally replaces "b", which therefore reads "a".
  EXPECT_FALSE(RenameFileIfFree("C:\\a", "C:\\b"));
  EXPECT_FALSE(RenameFileIfFree("C:\\none", "C:\\c"));
  EXPECT_TRUE(RenameFileIfFree("C:\\a", "C:\\c"));
  EXPECT_TRUE(RenameFileReplacing("C:\\c", "C:\\b"));
  EXPECT_EQ(dir_.Read("b"), "a");
  EXPECT_FALSE(RenameFileReplacing("C:\\none", "C:\\b"));

  dir_.Write("tmp/one", "1");
  dir_.Write("tmp/two.pkt", "2");
  dir_.Write("tmp/sub/keep", "k");
  dir_.Write("tmp/locked", "l");
  ASSERT_EQ(pf::SetReadOnly(dir_ / "tmp/locked", true), 0);
  // The directory is named without a closing separator. The read-only file and the content of the
  // subdirectory must survive.
  CleanDirectory("C:\\TMP");
  EXPECT_FALSE(pf::PathExists(dir_ / "tmp/one"));
  EXPECT_FALSE(pf::PathExists(dir_ / "tmp/two.pkt"));
  EXPECT_TRUE(pf::PathExists(dir_ / "tmp/locked"));
  EXPECT_TRUE(pf::PathExists(dir_ / "tmp/sub/keep"));
}

TEST_F(FileToolsTest, CopyFileBuffered) {
  EXPECT_FALSE(CopyFileBuffered("C:\\missing", "C:\\copy"));
  // A missing source must not leave an empty destination behind.
  EXPECT_FALSE(pf::PathExists(dir_ / "copy"));
  dir_.Write("empty", "");
  EXPECT_TRUE(CopyFileBuffered("C:\\EMPTY", "C:\\empty.cpy"));
  EXPECT_TRUE(pf::PathExists(dir_ / "empty.cpy"));
  EXPECT_EQ(GetFileSize("C:\\empty.cpy"), 0);

  std::string big;
  // 20000 bytes make two full blocks of 8192 and a rest of 3616. As 8192 is no multiple of 26, the
  // blocks start with different letters (a, c, e), so a repeated or swapped block would show in
  // the comparison.
  for (int i = 0; i < 20000; ++i) big += static_cast<char>('a' + i % 26);
  dir_.Write("big", big);
  EXPECT_TRUE(CopyFileBuffered("C:\\BIG", "C:\\big.cpy"));
  EXPECT_EQ(dir_.Read("big.cpy"), big);

  // The second 8192-byte block fails to go out: the copy says so.
  pf::FaultPlan plan;
  plan.path_contains = "bad.cpy";
  plan.fail_write_at = 2;
  pf::ScopedFaultPlan armed(plan);
  EXPECT_FALSE(CopyFileBuffered("C:\\BIG", "C:\\bad.cpy"));
}

TEST_F(FileToolsTest, LockHeldByAnotherProcessIsRetriedThenLockViolation) {
  dir_.Write("msgbase.jhr", std::string(64, '\0'));
  // Two pipes keep the processes in step: the child reports on "ready" that it holds the lock and
  // then waits on "done" until the parent lets it go.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pf::File f;
    int rc = f.Open(dir_ / "msgbase.jhr", pf::OpenMode::kReadWrite);
    if (rc == 0) rc = f.Lock(0, 1);
    // 'k' tells the parent that the lock is held, 'e' that the open or the lock failed.
    char c = rc == 0 ? 'k' : 'e';
    (void)!write(ready[1], &c, 1);
    (void)!read(done[0], &c, 1);
    // _exit skips destructors and exit handlers, so the child neither removes the parent's
    // temporary directory nor runs on into the remaining tests.
    _exit(0);
  }
  char c = 0;
  // Blocks until the child has reported; trying the lock earlier could find it still free.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'k');
  SetFileToolsDelay(RecordPause);
  FileVar f;
  ASSERT_TRUE(AssignFileChecked(f, "C:\\MSGBASE.JHR"));
  ASSERT_TRUE(ResetFileRetry(f));
  EXPECT_EQ(LockFileRegionRetry(f.file, 0, 1), pf::kDosLockViolation);
  // Pauses lie between the attempts, with none after the last one.
  EXPECT_EQ(g_pauses, std::vector<int>(4, 100));  // 5 attempts in all
  // The child holds byte 0 only, so bytes 1 to 10 can be locked while it still runs.
  EXPECT_EQ(LockFileRegion(f.file, 1, 10), 0);
  (void)!write(done[1], &c, 1);
  int status = 0;
  // Once the child has ended, its lock is gone, and the next attempt must succeed without a pause.
  waitpid(child, &status, 0);
  g_pauses.clear();
  EXPECT_EQ(LockFileRegionRetry(f.file, 0, 1), 0);
  EXPECT_TRUE(g_pauses.empty());
  // One call releases both neighbouring regions: byte 0 and bytes 1 to 10 are 11 bytes from offset
  // 0.
  EXPECT_EQ(UnlockFileRegion(f.file, 0, 11), 0);
  EXPECT_EQ(CloseFileChecked(f), 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

TEST_F(FileToolsTest, RetriesEndWhenTheOtherSideLetsGo) {
  dir_.Write("f", "abc");
  SetFileToolsDelay(RecordPause);
  FileVar f;
  ASSERT_TRUE(AssignFileChecked(f, "C:\\F"));
  {
    // Access denied four times: the fifth open goes through at once.
    pf::FaultPlan plan;
    plan.open_fail_count = 4;
    pf::ScopedFaultPlan armed(plan);
    EXPECT_TRUE(ResetFileRetry(f));
    EXPECT_EQ(FileToolsError, 0);
  }
  {
    pf::FaultPlan plan;
    plan.open_fail_count = 5;
    pf::ScopedFaultPlan armed(plan);
    EXPECT_FALSE(ResetFileRetry(f));
    EXPECT_EQ(FileToolsError, pf::kDosAccessDenied);
    // Exactly five opens: the routine gives up after the last allowed attempt and does not try a
    // sixth time.
    EXPECT_EQ(pf::FaultPlanCounters().opens, 5);
  }
  {
    pf::FaultPlan plan;
    plan.open_fail_count = 1;
    plan.open_error = pf::kDosFileNotFound;  // not retried
    pf::ScopedFaultPlan armed(plan);
    EXPECT_FALSE(ResetFileRetry(f));
    EXPECT_EQ(pf::FaultPlanCounters().opens, 1);
  }
  // Opened again with no plan armed, because the lock and the read below need a working handle.
  ASSERT_TRUE(ResetFileRetry(f));
  {
    pf::FaultPlan plan;
    plan.lock_fail_count = 2;
    plan.read_fail_count = 2;
    pf::ScopedFaultPlan armed(plan);
    EXPECT_EQ(LockFileRegionRetry(f.file, 0, 3), 0);
    // Two refused locks give two pauses. The list was not cleared since the recorder was
    // installed, so this also shows that the repeated opens above did not pause.
    EXPECT_EQ(g_pauses.size(), 2u);
    char buf[3];
    size_t done = 0;
    EXPECT_EQ(BlockReadRetry(f, buf, 3, &done), 0);
    EXPECT_EQ(std::string(buf, done), "abc");
  }
  EXPECT_EQ(CloseFileChecked(f), 0);
}

TEST_F(FileToolsTest, ReadWriteAtAndZeroFill) {
  char buf[8] = {'.', '.', '.', '.', '.', '.', '.', '.'};
  EXPECT_EQ(ReadFileHead("C:\\NONE", buf, 4), pf::kDosFileNotFound);
  EXPECT_EQ(WriteFileAt("C:\\rec.dat", "ABCDEF", 6, 0), 0);
  // Overwrites in place: "ABCDEF" becomes "ABCDxy" and keeps its length of 6.
  EXPECT_EQ(WriteFileAt("C:\\REC.DAT", "xy", 2, 4), 0);
  size_t done = 0;
  // From offset 2 only "CDxy" is left, so 4 of the 8 bytes arrive and the last four dots stay in
  // the buffer.
  EXPECT_EQ(ReadFileAt("C:\\REC.DAT", buf, 8, 2, &done), 0);
  EXPECT_EQ(done, 4u);  // a short file is no error
  EXPECT_EQ(std::string(buf, 8), "CDxy....");
  // A missing file is created, a missing directory is not.
  EXPECT_EQ(WriteFileHead("C:\\NODIR\\X", "a", 1), pf::kDosPathNotFound);

  EXPECT_EQ(ZeroFillToSize("C:\\REC.DAT", 20000), 0);
  std::string filled = dir_.Read("rec.dat");
  ASSERT_EQ(filled.size(), 20000u);
  EXPECT_EQ(filled.substr(0, 6), "ABCDxy");
  // From byte 6 on, up to the end, there must be nothing but zero bytes.
  EXPECT_EQ(filled.find_first_not_of('\0', 6), std::string::npos);
  EXPECT_EQ(ZeroFillToSize("C:\\REC.DAT", 100), 0);  // longer: unchanged
  // A negative size counts as already reached, like any size below the present one.
  EXPECT_EQ(ZeroFillToSize("C:\\REC.DAT", -5), 0);
  EXPECT_EQ(GetFileSize("C:\\REC.DAT"), 20000);
  EXPECT_EQ(ZeroFillToSize("C:\\new.dat", 10), 0);
  EXPECT_EQ(GetFileSize("C:\\NEW.DAT"), 10);

  pf::FaultPlan plan;
  plan.disk_full = true;
  pf::ScopedFaultPlan armed(plan);
  EXPECT_EQ(ZeroFillToSize("C:\\REC.DAT", 30000), pf::kDosDiskFull);
  // Even a one-byte write over existing data reports the full disk under this plan.
  EXPECT_EQ(WriteFileHead("C:\\REC.DAT", "q", 1), pf::kDosDiskFull);
}

TEST_F(FileToolsTest, DiskFreeSaturatesAndKnowsDrives) {
  int32_t free_c = DiskFreeForPath("C:\\ANY\\FILE");
  EXPECT_GT(free_c, 0);
  EXPECT_EQ(DiskFreeForPath("Q:\\X"), -1);
  // A digit before the colon is treated like an unmapped drive, not like a relative path.
  EXPECT_EQ(DiskFreeForPath("1:\\X"), -1);
  EXPECT_GE(DiskFreeForPath("relative\\x"), 0);
  uint64_t real = 0;
  ASSERT_EQ(pf::DiskFree(dir_.path(), &real), 0);
  // The upper limit can be checked only where the disk really has more free bytes than the 32-bit
  // result can hold.
  if (real > 0x7FFFFFFFu) {
    EXPECT_EQ(free_c, 0x7FFFFFFF);
  }
  pf::FaultPlan plan;
  plan.disk_full = true;
  pf::ScopedFaultPlan armed(plan);
  EXPECT_EQ(DiskFreeForPath("C:\\"), 0);
}

TEST_F(FileToolsTest, FileTimesPackAsDos) {
  dir_.Write("t", "");
  // The fields stand for 2024-06-15 13:45:20, as 1980 + 44 is the year and 10 * 2 the seconds.
  // Going through local time both ways must give the same packed value in any time zone.
  int64_t when =
      UnpackToUnixTime((44u << 25) | (6u << 21) | (15u << 16) | (13u << 11) | (45u << 5) | 10u);
  ASSERT_EQ(pf::SetFileTime(dir_ / "t", when), 0);
  EXPECT_EQ(GetFileTime("C:\\T"),
            (44u << 25) | (6u << 21) | (15u << 16) | (13u << 11) | (45u << 5) | 10u);
  EXPECT_EQ(GetFileTime("C:\\NONE"), 0u);
  // Second 21 is halved to 10, just as second 20 is.
  EXPECT_EQ(PackUnixTime(when + 1), PackUnixTime(when));  // 2-second steps
  // This moment lies in 1966, before the packable range, so year field 0, month 1 and day 1 come
  // back.
  EXPECT_EQ(PackUnixTime(-100000000), (1u << 21) | (1u << 16));
}

TEST_F(FileToolsTest, DosHandleCallsLockTheFirstByte) {
  int h1 = DosCreateFile("C:\\ZELMOR.BSY");
  ASSERT_GE(h1, 0);
  int h2 = DosOpenFile("C:\\zelmor.bsy", 0);
  ASSERT_GE(h2, 0);
  EXPECT_EQ(DosLockFile(h1, true), 0);
  // Both handles belong to this process, and still the lock of one keeps the other out.
  EXPECT_EQ(DosLockFile(h2, true), -1);
  EXPECT_EQ(FileToolsError, pf::kDosLockViolation);
  EXPECT_EQ(DosLockFile(h1, false), 0);
  EXPECT_EQ(DosLockFile(h2, true), 0);
  EXPECT_EQ(DosCloseFile(h1), 0);
  EXPECT_EQ(DosCloseFile(h2), 0);
  // The handle was closed just before, so closing it again must be refused.
  EXPECT_EQ(DosCloseFile(h2), -1);
  EXPECT_EQ(DosOpenFile("C:\\none", 1), -1);
  EXPECT_EQ(FileToolsError, pf::kDosFileNotFound);
}

TEST(SetMaxFileHandles, Thresholds) {
  // 15 and 65531 are the nearest values outside the accepted range, 16 is its lowest member.
  EXPECT_FALSE(SetMaxFileHandles(15));
  EXPECT_FALSE(SetMaxFileHandles(65531));
  EXPECT_TRUE(SetMaxFileHandles(16));
  EXPECT_TRUE(SetMaxFileHandles(40));
}

TEST(GetParamOption, SwitchLookup) {
  struct Case {
    std::vector<std::string> params;
    const char* name;
    bool found;
    const char* value;
  } cases[] = {
      {{"TOSS", "-nozip"}, "NoZip", true, ""},
      {{"TOSS", "nozip"}, "NoZip", false, ""},
      {{"/debug"}, "Debug", true, ""},
      {{"-DEBUG:1"}, "Debug", true, "1"},
      {{"-Debugger"}, "Debug", false, ""},
      {{"-group:AbCD"}, "Group", true, "AbCD"},
      {{"-group:a", "-GROUP: b c ", "-group:"}, "group", true, "b c"},
      {{"/"}, "", false, ""},
      {{"-file:C:\\OUT\\LIST.TXT"}, "file", true, "C:\\OUT\\LIST.TXT"},
      {{"@"}, "@", true, ""},
  };
  for (const Case& c : cases) {
    pf::SetProgramArguments(c.params);
    // A value left from before must not survive: the cases without a match expect an empty string.
    // In the "group" case the last switch has no text after its colon, so "b c" from the one
    // before it stays. In the "file" case only the first colon separates, and the drive colon
    // remains in the value.
    std::string value = "stale";
    EXPECT_EQ(GetParamOption(c.name, &value), c.found) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
  // The arguments are shared by the whole process, so later tests must not find the last case.
  pf::SetProgramArguments(std::vector<std::string>{});
}

TEST(GetEnvironmentValue, NameWithoutCaseValueWhole) {
  setenv("ZlTestVar", "a=b=c", 1);
  EXPECT_EQ(GetEnvironmentValue("ZLTESTVAR"), "a=b=c");
  EXPECT_EQ(GetEnvironmentValue("zltestvar"), "a=b=c");
  setenv("ZLTESTEMPTY", "", 1);
  EXPECT_EQ(GetEnvironmentValue("ZLTESTEMPTY"), "");
  EXPECT_EQ(GetEnvironmentValue("ZLTESTNONE"), "");
  // ZLTEST is only the beginning of the names set above; a comparison by prefix would find one of
  // them.
  EXPECT_EQ(GetEnvironmentValue("ZLTEST"), "");
  unsetenv("ZlTestVar");
  unsetenv("ZLTESTEMPTY");
}

}  // namespace

namespace {

TEST(PackFileTime, FieldsRoundTrip) {
  DateTimeRec dt{2024, 2, 29, 23, 59, 58};
  uint32_t packed = PackFileTime(dt);
  // Second 58 is stored as 29, so an even second survives the round trip below.
  EXPECT_EQ(packed, (44u << 25) | (2u << 21) | (29u << 16) | (23u << 11) | (59u << 5) | 29u);
  DateTimeRec back;
  UnpackFileTime(packed, back);
  EXPECT_EQ(back, dt);
  DateTimeRec odd{1999, 12, 31, 0, 0, 1};  // odd seconds lose their half
  UnpackFileTime(PackFileTime(odd), back);
  EXPECT_EQ(back.second, 0);
  // The top seven bits hold the year; 1970 is raised to 1980, which is stored as 0.
  EXPECT_EQ(PackFileTime(DateTimeRec{1970, 1, 1, 0, 0, 0}) >> 25, 0u);
}

TEST_F(FileToolsTest, CopyOntoItselfKeepsTheFile) {
  dir_.Write("self.txt", "precious");
  // Both names lead to the same file. Truncating the destination before noticing this would
  // destroy the source, so the content is checked as well as the result.
  EXPECT_FALSE(CopyFileBuffered("C:\\SELF.TXT", "C:\\self.txt"));
  EXPECT_EQ(dir_.Read("self.txt"), "precious");
}

}  // namespace
