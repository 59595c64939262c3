/*
 * Checks the whole-file locks against a lock held by a child process, against a second handle in
 * the same process, and on missing and read-only files. The child locks the file, reports through
 * one pipe, then waits on another until its owner's destructor lets it go.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/test_temp_dir.h"

namespace zelmor::platform {
namespace {

// A child process that holds a classic POSIX lock (as lockf or an older
// mailer would) until it is told to end.
class LockingChild {
 public:
  explicit LockingChild(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(stop_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(path.c_str(), O_RDWR);
      struct flock fl {};
      // l_start and l_len stay 0, which covers the whole file however far it grows.
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      const bool ok = fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0;
      char c = ok ? '1' : '0';
      (void)!write(ready[1], &c, 1);
      (void)!read(stop_[0], &c, 1);
      // _exit skips the exit handlers and buffered output copied from the parent; the lock goes
      // with the process.
      _exit(0);
    }
    char c = 0;
    // Blocks until the child reports, so the test cannot run ahead of the lock.
    locked_ = read(ready[0], &c, 1) == 1 && c == '1';
    close(ready[0]);
    close(ready[1]);
  }
  ~LockingChild() {
    if (pid_ <= 0) return;
    (void)!write(stop_[1], "x", 1);
    // Once the child has been waited for, its lock is gone, which the check after the inner block
    // relies on.
    waitpid(pid_, nullptr, 0);
    close(stop_[0]);
    close(stop_[1]);
  }
  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  int stop_[2] = {-1, -1};
  bool locked_ = false;
};

TEST(FileLockTest, AnotherProcessesLockIsSeenAndNotTaken) {
  TestTempDir dir;
  const std::string file = dir / "a.pkt";
  dir.Write("a.pkt", "packet");
  EXPECT_FALSE(LockedByOther(file));
  {
    LockingChild child(file);
    ASSERT_TRUE(child.locked());
    EXPECT_TRUE(LockedByOther(file));
    HeldFileLock lock;
    EXPECT_EQ(lock.Take(file), HoldResult::kLocked);
    EXPECT_FALSE(lock.held());
  }
  EXPECT_FALSE(LockedByOther(file));
}

TEST(FileLockTest, AHeldLockExcludesEveryOtherHandleUntilReleased) {
  TestTempDir dir;
  const std::string file = dir / "a.pkt";
  dir.Write("a.pkt", "packet");
  HeldFileLock first;
  ASSERT_EQ(first.Take(file), HoldResult::kHeld);
  HeldFileLock second;
  EXPECT_EQ(second.Take(file), HoldResult::kLocked);
  EXPECT_TRUE(LockedByOther(file));
  first.Release();
  EXPECT_FALSE(LockedByOther(file));
  EXPECT_EQ(second.Take(file), HoldResult::kHeld);
}

TEST(FileLockTest, MissingOrReadOnlyFiles) {
  TestTempDir dir;
  HeldFileLock lock;
  EXPECT_EQ(lock.Take(dir / "none.pkt"), HoldResult::kGone);
  EXPECT_FALSE(LockedByOther(dir / "none.pkt"));
  dir.Write("ro.pkt", "packet");
  ASSERT_EQ(chmod((dir / "ro.pkt").c_str(), 0444), 0);
  // Root may open a file for writing whatever its mode, so Take would hold the lock there.
  if (geteuid() != 0) {
    EXPECT_EQ(lock.Take(dir / "ro.pkt"), HoldResult::kUnlocked);
  }
}

}  // namespace
}  // namespace zelmor::platform
