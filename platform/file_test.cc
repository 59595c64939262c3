/*
 * Exercises the File class and the free file functions against a real temporary directory,
 * checking both the DOS error code an operation returns and its effect on disk. The fault tests
 * arm a plan that holds for a scope and steers reads, writes and locks of matching files. Locking
 * is tried between two handles of one process and again between a parent and a forked child, which
 * pipes keep in step. The last test needs no files and pins the errno translation.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/dos_error.h"
#include "platform/fault_plan.h"
#include "platform/file_ops.h"
#include "platform/test_temp_dir.h"

namespace zelmor::platform {
namespace {

class FileTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves a test early, so an armed plan cannot carry over into the next
  // test.
  void TearDown() override { DisarmFaultPlan(); }
  TestTempDir dir_;
};

TEST_F(FileTest, OpenModesAndTheirErrors) {
  File f;
  EXPECT_EQ(f.Open(dir_ / "missing", OpenMode::kReadOnly), kDosFileNotFound);
  // A missing directory before the last component is path not found, while a missing last
  // component alone is file not found.
  EXPECT_EQ(f.Open(dir_ / "nodir/x", OpenMode::kCreate), kDosPathNotFound);
  EXPECT_EQ(f.Open(dir_.path(), OpenMode::kReadOnly), kDosAccessDenied);
  ASSERT_EQ(f.Open(dir_ / "New.Dat", OpenMode::kCreateExclusive), 0);
  EXPECT_EQ(f.Write("hello", 5), 0);
  EXPECT_EQ(f.Close(), 0);
  File g;
  // Exclusive creation ignores case as well: new.dat collides with the New.Dat made above.
  EXPECT_EQ(g.Open(dir_ / "new.dat", OpenMode::kCreateExclusive), kDosFileExists);
  // The case-insensitive lookup finds the file as it was created.
  ASSERT_EQ(g.Open(dir_ / "NEW.DAT", OpenMode::kReadWrite), 0);
  EXPECT_EQ(g.native_path(), dir_ / "New.Dat");
  int64_t size = 0;
  EXPECT_EQ(g.Size(&size), 0);
  EXPECT_EQ(size, 5);
}

TEST_F(FileTest, ReadWriteSeekTruncate) {
  File f;
  ASSERT_EQ(f.Open(dir_ / "data", OpenMode::kCreate), 0);
  ASSERT_EQ(f.Write("0123456789", 10), 0);
  // From offset 4 only 6 of the 10 bytes are left, so the 16-byte read returns 0 with done at 6:
  // reaching the end is not an error.
  ASSERT_EQ(f.Seek(4), 0);
  char buf[16] = {};
  size_t done = 0;
  ASSERT_EQ(f.Read(buf, sizeof buf, &done), 0);
  EXPECT_EQ(done, 6u);
  EXPECT_EQ(std::string(buf, done), "456789");
  // Turns 0123456789 into 01ab456789, which the ReadAt below sees as 01ab.
  ASSERT_EQ(f.WriteAt(2, "ab", 2), 0);
  int64_t pos = 0;
  EXPECT_EQ(f.Tell(&pos), 0);
  EXPECT_EQ(pos, 10);  // positioned write leaves the position
  ASSERT_EQ(f.ReadAt(0, buf, 4, &done), 0);
  EXPECT_EQ(std::string(buf, done), "01ab");
  ASSERT_EQ(f.Truncate(3), 0);
  int64_t size = 0;
  ASSERT_EQ(f.Size(&size), 0);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(f.Flush(), 0);
  EXPECT_EQ(f.SetTime(1000000000), 0);
  int64_t mtime = 0;
  EXPECT_EQ(f.GetTime(&mtime), 0);
  EXPECT_EQ(mtime, 1000000000);
  EXPECT_EQ(f.Seek(-1), kDosSeekError);
  EXPECT_EQ(f.Close(), 0);
  // A second Close and a Write after it report an invalid handle instead of passing silently.
  EXPECT_EQ(f.Close(), kDosInvalidHandle);
  EXPECT_EQ(f.Write("x", 1), kDosInvalidHandle);
}

// Classic POSIX record locks belong to the process and would let both handles lock the same bytes.
// This pins that exclusion works per handle.
TEST_F(FileTest, TwoHandlesOfOneProcessExcludeEachOther) {
  dir_.Write("base.jdx", std::string(100, 'x'));
  File a, b;
  ASSERT_EQ(a.Open(dir_ / "base.jdx", OpenMode::kReadWrite), 0);
  ASSERT_EQ(b.Open(dir_ / "base.jdx", OpenMode::kReadOnly), 0);
  // Arguments are offset and length, so this covers bytes 10 to 29; byte 30 is the first free one
  // after it.
  ASSERT_EQ(a.Lock(10, 20), 0);
  EXPECT_EQ(b.Lock(0, 11), kDosLockViolation);  // overlaps byte 10
  EXPECT_EQ(b.Lock(30, 5), 0);                  // beside it
  ASSERT_EQ(a.Unlock(10, 20), 0);
  EXPECT_EQ(b.Lock(0, 11), 0);
  // Closing a handle drops its locks (and only its own).
  ASSERT_EQ(b.Close(), 0);
  // Bytes 0 to 39 span both ranges b held, 0 to 10 and 30 to 34, so this fails if either survived
  // the close.
  EXPECT_EQ(a.Lock(0, 40), 0);
}

TEST_F(FileTest, LockExcludesAnotherProcess) {
  dir_.Write("shared", "0123456789");
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    File f;
    int rc = f.Open(dir_ / "shared", OpenMode::kReadWrite);
    if (rc == 0) rc = f.Lock(0, 4);
    // The result travels over the pipe because a gtest failure recorded in the child would not
    // reach the parent's report.
    char c = rc == 0 ? 'k' : 'e';
    (void)!write(ready[1], &c, 1);
    (void)!read(done[0], &c, 1);
    // _exit runs no destructors, so the lock goes because the process ends, not because File
    // closes it.
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'k');
  File f;
  ASSERT_EQ(f.Open(dir_ / "shared", OpenMode::kReadWrite), 0);
  // Byte 2 lies within the child's bytes 0 to 3, while bytes 4 to 9 start right behind them.
  EXPECT_EQ(f.Lock(2, 1), kDosLockViolation);
  EXPECT_EQ(f.Lock(4, 6), 0);
  (void)!write(done[1], &c, 1);
  int status = 0;
  // Waiting here makes sure the child has ended before the range is tried again.
  waitpid(child, &status, 0);
  EXPECT_EQ(f.Lock(0, 4), 0);  // the child's lock went with it
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

TEST_F(FileTest, FaultPlanFailsTheNthWriteShortReadsAndLocks) {
  FaultPlan plan;
  plan.path_contains = "victim";
  plan.fail_write_at = 3;
  plan.short_read_at = 1;
  plan.short_read_bytes = 2;
  plan.lock_fail_count = 1;
  ScopedFaultPlan armed(plan);
  File other;
  ASSERT_EQ(other.Open(dir_ / "other", OpenMode::kCreate), 0);
  // Five writes would run past fail_write_at if they counted, but this path does not match the
  // plan.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(other.Write("z", 1), 0);

  File f;
  ASSERT_EQ(f.Open(dir_ / "victim", OpenMode::kCreate), 0);
  EXPECT_EQ(f.Write("a", 1), 0);
  EXPECT_EQ(f.Write("b", 1), 0);
  // The third matching write fails and leaves neither bytes nor a gap, so the file ends up as abd.
  EXPECT_EQ(f.Write("c", 1), kDosDiskFull);
  EXPECT_EQ(f.Write("d", 1), 0);
  char buf[8];
  size_t done = 0;
  ASSERT_EQ(f.ReadAt(0, buf, 8, &done), 0);
  // The file holds 3 bytes, but the first read is cut to short_read_bytes and still returns 0. A
  // caller has to look at done.
  EXPECT_EQ(done, 2u);
  ASSERT_EQ(f.ReadAt(0, buf, 8, &done), 0);
  EXPECT_EQ(std::string(buf, done), "abd");
  EXPECT_EQ(f.Lock(0, 1), kDosLockViolation);
  EXPECT_EQ(f.Lock(0, 1), 0);
  // The failed write is counted, the five writes to the other file are not.
  EXPECT_EQ(FaultPlanCounters().writes, 4);
}

TEST_F(FileTest, DiskFullPlanStopsWritesAndReportsNoSpace) {
  FaultPlan plan;
  plan.disk_full = true;
  ScopedFaultPlan armed(plan);
  File f;
  ASSERT_EQ(f.Open(dir_ / "big", OpenMode::kCreate), 0);
  EXPECT_EQ(f.Write("x", 1), kDosDiskFull);
  // The file is empty, so this would grow it, and growing needs space just as writing does.
  EXPECT_EQ(f.Truncate(100), kDosDiskFull);
  // Starts at 1 so that the 0 checked below must come from the call.
  uint64_t free_bytes = 1;
  EXPECT_EQ(DiskFree(dir_.path(), &free_bytes), 0);
  EXPECT_EQ(free_bytes, 0u);
}

TEST_F(FileTest, EraseRenameAndDirectories) {
  dir_.Write("a.txt", "a");
  dir_.Write("b.txt", "b");
  dir_.Write("ro.txt", "r");
  ASSERT_EQ(SetReadOnly(dir_ / "ro.txt", true), 0);
  // Linux lets the owner of a directory unlink a read-only file in it; the DOS rule tested here
  // refuses.
  EXPECT_EQ(EraseFile(dir_ / "RO.TXT"), kDosAccessDenied);
  EXPECT_TRUE(PathExists(dir_ / "ro.txt"));
  EXPECT_EQ(EraseFile(dir_ / "gone"), kDosFileNotFound);
  EXPECT_EQ(EraseFile(dir_ / "nodir/gone"), kDosPathNotFound);

  EXPECT_EQ(RenameNoReplace(dir_ / "a.txt", dir_ / "b.txt"), kDosFileExists);
  EXPECT_EQ(dir_.Read("b.txt"), "b");
  EXPECT_EQ(RenameNoReplace(dir_ / "A.TXT", dir_ / "c.txt"), 0);
  // RenameFile replaces an existing target, unlike RenameNoReplace above, so b.txt then holds the
  // text that began in a.txt.
  EXPECT_EQ(RenameFile(dir_ / "c.txt", dir_ / "b.txt"), 0);
  EXPECT_EQ(dir_.Read("b.txt"), "a");
  EXPECT_EQ(RenameFile(dir_ / "gone", dir_ / "x"), kDosFileNotFound);

  EXPECT_EQ(MakeDirectoryPath(dir_ / "x/Y/z/"), 0);
  EXPECT_TRUE(IsDirectory(dir_ / "X/y/Z"));
  EXPECT_EQ(MakeDirectoryPath(dir_ / "b.txt/sub"), kDosPathNotFound);
  // Making a single directory that exists is an error.
  EXPECT_EQ(MakeDirectory(dir_ / "x"), kDosAccessDenied);
  EXPECT_EQ(RemoveDirectory(dir_ / "x/y/z"), 0);

  std::string old_cwd;
  ASSERT_EQ(GetCurrentDirectory(&old_cwd), 0);
  ASSERT_EQ(SetCurrentDirectory(dir_ / "X/Y"), 0);
  std::string now;
  ASSERT_EQ(GetCurrentDirectory(&now), 0);
  // The directory comes back as spelled on disk, not as X/Y was passed in.
  EXPECT_EQ(now, dir_ / "x/Y");
  // The current directory belongs to the whole process, so it is put back before later steps and
  // tests.
  ASSERT_EQ(SetCurrentDirectory(old_cwd), 0);
  EXPECT_EQ(SetCurrentDirectory(dir_ / "none"), kDosPathNotFound);

  ASSERT_EQ(SetFileTime(dir_ / "B.TXT", 946684800), 0);
  int64_t mtime = 0;
  EXPECT_EQ(GetFileTime(dir_ / "b.txt", &mtime), 0);
  EXPECT_EQ(mtime, 946684800);
  EXPECT_TRUE(RaiseFileHandleLimit(64));
}

TEST(DosErrorFromErrno, CommonCodes) {
  EXPECT_EQ(DosErrorFromErrno(ENOENT), kDosFileNotFound);
  EXPECT_EQ(DosErrorFromErrno(ENOTDIR), kDosPathNotFound);
  EXPECT_EQ(DosErrorFromErrno(EMFILE), kDosTooManyOpenFiles);
  EXPECT_EQ(DosErrorFromErrno(EACCES), kDosAccessDenied);
  EXPECT_EQ(DosErrorFromErrno(EAGAIN), kDosLockViolation);
  EXPECT_EQ(DosErrorFromErrno(ENOSPC), kDosDiskFull);
  EXPECT_EQ(DosErrorFromErrno(EEXIST), kDosFileExists);
}

}  // namespace
}  // namespace zelmor::platform
