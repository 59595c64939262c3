/*
 * Wraps one Linux file descriptor and reports results as DOS error numbers. Open maps the stored
 * path, lets the fault hook answer first, and keeps the descriptor together with the native path,
 * which later reads, writes and locks pass to their own hooks. Operations on a file that is not
 * open give kDosInvalidHandle. Read, Write and the seeks share the kernel's file position, while
 * ReadAt and WriteAt carry their own offset.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/dos_error.h"
#include "platform/fault_plan.h"
#include "platform/path_map.h"

namespace zelmor::platform {
namespace {

int LastError() { return DosErrorFromErrno(errno); }

int OpenFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kReadOnly:
      return O_RDONLY;
    case OpenMode::kReadWrite:
      return O_RDWR;
    case OpenMode::kCreate:
      return O_RDWR | O_CREAT | O_TRUNC;
    case OpenMode::kCreateExclusive:
      return O_RDWR | O_CREAT | O_EXCL;
    case OpenMode::kOpenOrCreate:
      return O_RDWR | O_CREAT;
  }
  return O_RDONLY;
}

// A missing file in a missing directory is "path not found" on DOS.
int OpenError(const std::string& native) {
  // Saved first, because the stat below may overwrite errno.
  int err = errno;
  if (err == ENOENT) {
    std::string dir = native;
    size_t cut = dir.find_last_of('/');
    // The directory part: "a/b.txt" gives "a", "b.txt" gives "." and "/b.txt" gives "/".
    dir = cut == std::string::npos ? "." : (cut == 0 ? "/" : dir.substr(0, cut));
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return kDosPathNotFound;
    }
  }
  return DosErrorFromErrno(err);
}

}  // namespace

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so only one object ever closes the descriptor.
File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), native_(std::move(other.native_)) {}

File& File::operator=(File&& other) noexcept {
  // Without this check a self-move would close the descriptor and then keep its dead number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    native_ = std::move(other.native_);
  }
  return *this;
}

int File::Open(std::string_view stored_path, OpenMode mode, unsigned permissions) {
  // A reused object gives up its old file first. If that close reports an error, the new file is
  // not opened and the object is left closed.
  if (fd_ >= 0) {
    int err = Close();
    if (err != 0) return err;
  }
  MappedPath mapped = MapPath(stored_path);
  if (mapped.error != 0) return mapped.error;
  if (int err = fault::BeforeOpen(mapped.native); err != 0) return err;
  // O_CLOEXEC keeps the descriptor out of programs started with exec; an inherited copy would also
  // keep this file's locks alive after Close.
  int fd =
      ::open(mapped.native.c_str(), OpenFlags(mode) | O_CLOEXEC, static_cast<mode_t>(permissions));
  if (fd < 0) return OpenError(mapped.native);
  // Linux lets a directory be opened read-only, so the type is checked here, on the descriptor
  // rather than on the path, which could name something else by now.
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kDosAccessDenied;  // a directory is not a file on DOS either
  }
  fd_ = fd;
  native_ = std::move(mapped.native);
  return 0;
}

int File::Close() {
  if (fd_ < 0) return kDosInvalidHandle;
  // The handle is given up before the call: Linux frees the descriptor even when close reports an
  // error, so a second try could close an unrelated file that got the same number.
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return LastError();
  return 0;
}

int File::Read(void* buffer, size_t count, size_t* done) {
  *done = 0;
  if (fd_ < 0) return kDosInvalidHandle;
  // The hook may lower count; the loop then stops early with success, as it does at the end of the
  // file.
  if (int err = fault::BeforeRead(native_, &count); err != 0) return err;
  char* out = static_cast<char*>(buffer);
  // One read may return less than asked. With count 100 and a first result of 60, the next call
  // asks for 40 bytes at out + 60. After a read fault *done still tells how many bytes arrived.
  while (*done < count) {
    ssize_t n = ::read(fd_, out + *done, count - *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return kDosReadFault;
    }
    if (n == 0) break;
    *done += static_cast<size_t>(n);
  }
  return 0;
}

int File::Write(const void* buffer, size_t count) {
  if (fd_ < 0) return kDosInvalidHandle;
  if (int err = fault::BeforeWrite(native_); err != 0) return err;
  const char* in = static_cast<const char*>(buffer);
  size_t written = 0;
  // Bytes written before an error stay in the file, and the position has moved past them; the
  // caller gets only the error, not how many there were.
  while (written < count) {
    ssize_t n = ::write(fd_, in + written, count - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? kDosDiskFull : kDosWriteFault;
    }
    // Taking no bytes without an error would make this loop spin forever, so it ends as a full
    // disk.
    if (n == 0) return kDosDiskFull;
    written += static_cast<size_t>(n);
  }
  return 0;
}

int File::ReadAt(int64_t offset, void* buffer, size_t count, size_t* done) {
  *done = 0;
  if (fd_ < 0) return kDosInvalidHandle;
  if (offset < 0) return kDosSeekError;
  // Uses the same read counter as Read, so short_read_at counts both forms in one sequence.
  if (int err = fault::BeforeRead(native_, &count); err != 0) return err;
  char* out = static_cast<char*>(buffer);
  while (*done < count) {
    // pread does not move the position, so the offset must advance with *done: from 512, after 100
    // bytes, it goes on at 612.
    ssize_t n = ::pread(fd_, out + *done, count - *done, static_cast<off_t>(offset + *done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return kDosReadFault;
    }
    if (n == 0) break;
    *done += static_cast<size_t>(n);
  }
  return 0;
}

int File::WriteAt(int64_t offset, const void* buffer, size_t count) {
  if (fd_ < 0) return kDosInvalidHandle;
  if (offset < 0) return kDosSeekError;
  if (int err = fault::BeforeWrite(native_); err != 0) return err;
  const char* in = static_cast<const char*>(buffer);
  size_t written = 0;
  while (written < count) {
    // On Linux pwrite ignores its offset for a file opened with O_APPEND; OpenFlags does not set
    // that flag, and must not if this is to work.
    ssize_t n = ::pwrite(fd_, in + written, count - written, static_cast<off_t>(offset + written));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? kDosDiskFull : kDosWriteFault;
    }
    if (n == 0) return kDosDiskFull;
    written += static_cast<size_t>(n);
  }
  return 0;
}

int File::Seek(int64_t offset) {
  if (fd_ < 0) return kDosInvalidHandle;
  if (offset < 0) return kDosSeekError;
  // A position past the end is accepted and leaves the size alone; a later write there makes a gap
  // that reads as zeros.
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return kDosSeekError;
  }
  return 0;
}

int File::SeekEnd() {
  if (fd_ < 0) return kDosInvalidHandle;
  if (::lseek(fd_, 0, SEEK_END) < 0) return kDosSeekError;
  return 0;
}

int File::Tell(int64_t* position) const {
  *position = 0;
  if (fd_ < 0) return kDosInvalidHandle;
  off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  if (pos < 0) return kDosSeekError;
  *position = static_cast<int64_t>(pos);
  return 0;
}

int File::Identity(int64_t* size, uint64_t* inode, uint64_t* links) const {
  *size = 0;
  *inode = *links = 0;
  if (fd_ < 0) return kDosInvalidHandle;
  struct stat st;
  if (fstat(fd_, &st) != 0) return LastError();
  *size = static_cast<int64_t>(st.st_size);
  *inode = static_cast<uint64_t>(st.st_ino);
  *links = static_cast<uint64_t>(st.st_nlink);
  return 0;
}

int File::Size(int64_t* size) const {
  *size = 0;
  if (fd_ < 0) return kDosInvalidHandle;
  struct stat st;
  if (fstat(fd_, &st) != 0) return LastError();
  *size = static_cast<int64_t>(st.st_size);
  return 0;
}

int File::Truncate(int64_t size) {
  if (fd_ < 0) return kDosInvalidHandle;
  if (size < 0) return kDosInvalidParameter;
  // Under a simulated full disk only growth is refused: cutting 1000 bytes to 500 still goes
  // through.
  if (fault::DiskFull()) {
    int64_t current = 0;
    if (Size(&current) == 0 && size > current) return kDosDiskFull;
  }
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return LastError();
  return 0;
}

int File::Flush() {
  if (fd_ < 0) return kDosInvalidHandle;
  // EINVAL and EROFS come from files that cannot be synced, such as pipes, and count as success.
  if (::fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    return errno == ENOSPC || errno == EDQUOT ? kDosDiskFull : kDosWriteFault;
  }
  return 0;
}

namespace {

int SetLock(int fd, short type, int64_t offset, int64_t length) {
  // To fcntl a length of 0 means "to the end of the file" and a negative one means the bytes
  // before offset, so neither is let through as a plain range.
  if (offset < 0 || length <= 0) return kDosInvalidParameter;
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;  // required by open file description locks
  while (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return kDosLockViolation;
    // A read-only handle cannot hold a write lock; a read lock still keeps
    // writers out, which is what a reader's lock is for.
    if (errno == EBADF && fl.l_type == F_WRLCK) {
      // This happens at most once: the type is now F_RDLCK, so another EBADF falls through to the
      // general mapping below.
      fl.l_type = F_RDLCK;
      continue;
    }
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) {
      return kDosInvalidFunction;  // no locking support
    }
    return DosErrorFromErrno(errno);
  }
  return 0;
}

}  // namespace

int File::Lock(int64_t offset, int64_t length) {
  if (fd_ < 0) return kDosInvalidHandle;
  if (int err = fault::BeforeLock(native_); err != 0) return err;
  return SetLock(fd_, F_WRLCK, offset, length);
}

// Does not ask the fault hook, so simulated lock failures hit Lock alone. Freeing part of a locked
// range leaves the rest locked.
int File::Unlock(int64_t offset, int64_t length) {
  if (fd_ < 0) return kDosInvalidHandle;
  return SetLock(fd_, F_UNLCK, offset, length);
}

int File::GetTime(int64_t* mtime) const {
  *mtime = 0;
  if (fd_ < 0) return kDosInvalidHandle;
  struct stat st;
  if (fstat(fd_, &st) != 0) return LastError();
  *mtime = static_cast<int64_t>(st.st_mtime);
  return 0;
}

int File::SetTime(int64_t mtime) {
  if (fd_ < 0) return kDosInvalidHandle;
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time as it is; only the modification time is set, in whole seconds.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(mtime);
  times[1].tv_nsec = 0;
  if (futimens(fd_, times) != 0) return LastError();
  return 0;
}

}  // namespace zelmor::platform
