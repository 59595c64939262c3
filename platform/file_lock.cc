#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/path_map.h"

namespace zelmor::platform {
namespace {

struct flock WholeFile(short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;  // to the end, however far it grows
  fl.l_pid = 0;  // must be 0 for OFD locks
  return fl;
}

bool TestFd(int fd) {
  struct flock fl = WholeFile(F_WRLCK);
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

int OpenNoFollow(const std::string& native, int flags) {
  int fd;
  do {
    fd = open(native.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The descriptor still names the file the path names.
bool StillThere(int fd, const std::string& native) {
  struct stat a, b;
  if (fstat(fd, &a) != 0 || stat(native.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool LockedByOther(std::string_view stored_path) {
  MappedPath mapped = MapPath(stored_path);
  if (mapped.error != 0) return false;
  const int fd = OpenNoFollow(mapped.native, O_RDONLY);
  if (fd < 0) return false;
  const bool locked = TestFd(fd);
  close(fd);
  return locked;
}

HeldFileLock::~HeldFileLock() { Release(); }

void HeldFileLock::Release() {
  if (fd_ < 0) return;
  close(fd_);  // closing the description drops its lock
  fd_ = -1;
}

HoldResult HeldFileLock::Take(std::string_view stored_path) {
  Release();
  MappedPath mapped = MapPath(stored_path);
  if (mapped.error != 0) return HoldResult::kGone;
  int fd = OpenNoFollow(mapped.native, O_RDWR);
  if (fd < 0) {
    if (errno == ENOENT) return HoldResult::kGone;
    // A read-only file: its lock can be tested, not taken.
    fd = OpenNoFollow(mapped.native, O_RDONLY);
    if (fd < 0) return errno == ENOENT ? HoldResult::kGone : HoldResult::kUnlocked;
    const bool locked = TestFd(fd);
    close(fd);
    return locked ? HoldResult::kLocked : HoldResult::kUnlocked;
  }
  struct flock fl = WholeFile(F_WRLCK);
  int rc;
  do {
    rc = fcntl(fd, F_OFD_SETLK, &fl);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    close(fd);
    if (err == EAGAIN || err == EACCES) return HoldResult::kLocked;
    return HoldResult::kUnlocked;
  }
  // Another process may have tossed and erased (or renamed) the file while
  // we waited for it to be listed and opened.
  if (!StillThere(fd, mapped.native)) {
    close(fd);
    return HoldResult::kGone;
  }
  fd_ = fd;
  return HoldResult::kHeld;
}

}  // namespace zelmor::platform
