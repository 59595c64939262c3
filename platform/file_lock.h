#pragma once

#include <string>
#include <string_view>

// Whole-file locks that tell our files apart from those another program is
// still writing. Locks are open-file-description locks (F_OFD_*); a test
// with F_OFD_GETLK also sees classic POSIX and lockf locks. A file that is
// written without any lock cannot be recognised: Linux has no share modes.

namespace zelmor::platform {

// True when another open file description (another process, or another
// handle of ours) holds a lock on any byte of the file. A missing file is
// not locked.
bool LockedByOther(std::string_view stored_path);

enum class HoldResult {
  kHeld,      // the lock is ours until Release() or destruction
  kLocked,    // another program holds a lock: leave the file alone
  kGone,      // the file vanished or was replaced meanwhile
  kUnlocked,  // could not be opened for writing: tested, but not held
};

// Holds a write lock on a whole file, so that a second process never takes
// the same inbound file. The lock is taken on the file the path names when
// the lock is granted; a file erased or renamed by another process between
// the listing and the lock reports kGone.
class HeldFileLock {
 public:
  HeldFileLock() = default;
  ~HeldFileLock();
  HeldFileLock(const HeldFileLock&) = delete;
  HeldFileLock& operator=(const HeldFileLock&) = delete;

  HoldResult Take(std::string_view stored_path);
  void Release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace zelmor::platform
