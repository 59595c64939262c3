#pragma once

// The multi-line lock file "zelmor.bsy": created with O_CREAT|O_EXCL, so two
// lines never both believe they hold it, and erased by its owner only while
// it is still the file that owner created.

#include <cstdint>
#include <string>
#include <string_view>

// Identity of the lock file this run created.
struct LockStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t mtime_ns = 0;
  int64_t mtime = 0;  // seconds since 1970
  bool operator==(const LockStamp&) const = default;
};

enum class LockTake {
  kTaken,         // created; stamp filled
  kHeld,          // another line holds it
  kStaleRemoved,  // a stale lock was erased; this start still fails
  kError,         // could not be created (DOS error in *error)
};

// A lock counts as stale when more than 2 hours lie between the hour it was
// stamped in and the current hour (full local date and time); a stamp more
// than 2 hours in the future (a clock set back) is stale too.
bool LockIsStale(int64_t lock_mtime, int64_t now);

LockTake TakeLockFile(std::string_view stored_path, int64_t now,
                      LockStamp* stamp, int* error);
// Erases the lock when it is still the file of the stamp; true then.
bool ReleaseLockFile(std::string_view stored_path, const LockStamp& stamp);
