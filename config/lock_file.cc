/*
 * Takes a lock by creating a file exclusively and gives it up by erasing that file. The caller
 * keeps the stamp from a successful take and hands it back for the release, which compares it with
 * the file now at the path. A stale lock is erased but not taken, so the caller has to try again.
 */
#include "config/lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/dos_error.h"
#include "platform/path_map.h"

namespace {

// Hours since 1970 in local time.
int64_t LocalHourIndex(int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  int64_t local = t + tm.tm_gmtoff;
  // Rounds down for times before 1970 too: -1 gives hour -1, where plain division would give 0.
  return local >= 0 ? local / 3600 : (local - 3599) / 3600;
}

LockStamp StampOf(const struct stat& st) {
  LockStamp s;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 +
               st.st_mtim.tv_nsec;
  s.mtime = st.st_mtime;
  return s;
}

}  // namespace

// Compares hour numbers, not elapsed time: 10:59 to 13:00 is stale, 10:00 to 12:59 is not.
bool LockIsStale(int64_t lock_mtime, int64_t now) {
  int64_t lock_hour = LocalHourIndex(lock_mtime);
  int64_t now_hour = LocalHourIndex(now);
  return now_hour > lock_hour + 2 || lock_hour > now_hour + 2;
}

LockTake TakeLockFile(std::string_view stored_path, int64_t now,
                      LockStamp* stamp, int* error) {
  *error = 0;
  zelmor::platform::MappedPath mapped = zelmor::platform::MapPath(stored_path);
  if (mapped.error != 0) {
    *error = mapped.error;
    return LockTake::kError;
  }
  int fd = open(mapped.native.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    struct stat st {};
    // Read through the descriptor, so the stamp describes the file just created, whatever happens
    // to the path.
    bool ok = fstat(fd, &st) == 0;
    close(fd);
    if (!ok) {
      unlink(mapped.native.c_str());
      *error = zelmor::platform::kDosAccessDenied;
      return LockTake::kError;
    }
    *stamp = StampOf(st);
    return LockTake::kTaken;
  }
  if (errno != EEXIST) {
    *error = zelmor::platform::DosErrorFromErrno(errno);
    return LockTake::kError;
  }
  struct stat st {};
  if (stat(mapped.native.c_str(), &st) == 0 && LockIsStale(st.st_mtime, now)) {
    unlink(mapped.native.c_str());
    return LockTake::kStaleRemoved;
  }
  return LockTake::kHeld;
}

bool ReleaseLockFile(std::string_view stored_path, const LockStamp& stamp) {
  zelmor::platform::MappedPath mapped = zelmor::platform::MapPath(stored_path);
  if (mapped.error != 0) return false;
  struct stat st {};
  if (stat(mapped.native.c_str(), &st) != 0) return false;
  // The modification time is part of the match, so writing to the lock file would prevent its
  // release.
  if (!(StampOf(st) == stamp)) return false;
  return unlink(mapped.native.c_str()) == 0;
}
