/*
 * Carries out operations on files and directories by name and returns DOS error numbers. The usual
 * path is that Map turns the stored path into a native one or yields its error, a system call does
 * the work, and errno is translated, with ENOENT often split into a missing file or a missing
 * directory. Nothing is remembered between calls, so a name may stand for another file by the next
 * one. Setting the current directory and raising the handle limit affect the whole process.
 */
#include "platform/file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/dos_error.h"
#include "platform/fault_plan.h"
#include "platform/path_map.h"

namespace zelmor::platform {
namespace {

int LastError() { return DosErrorFromErrno(errno); }

// Maps a path or returns its error through *error.
bool Map(std::string_view stored, std::string* native, int* error) {
  MappedPath mapped = MapPath(stored);
  *error = mapped.error;
  if (mapped.error != 0) return false;
  *native = std::move(mapped.native);
  return true;
}

// The directory a native path lives in.
std::string ParentOf(const std::string& native) {
  // Trailing slashes go first, so "a/b/" gives "a". A bare "b" gives ".", "/b" gives "/", and "/"
  // and "." give themselves, which tells the climbing loops below to stop.
  std::string path = native;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  if (cut == 0) return "/";
  return path.substr(0, cut);
}

// ENOENT from a name in a missing directory is "path not found".
int MissingError(const std::string& native) {
  struct stat st;
  std::string dir = ParentOf(native);
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return kDosPathNotFound;
  }
  return kDosFileNotFound;
}

// Reads errno, so call it straight after the failing call, with nothing between that could change
// it.
int ErrorFor(const std::string& native) {
  if (errno == ENOENT) return MissingError(native);
  return LastError();
}

}  // namespace

int GetFileInfo(std::string_view path, FileInfo* info) {
  *info = FileInfo{};
  std::string native;
  int error = 0;
  if (!Map(path, &native, &error)) return error;
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return ErrorFor(native);
  info->is_directory = S_ISDIR(st.st_mode);
  // Only the owner's write bit counts: 0444 and 0464 are read-only, 0644 is not.
  info->read_only = (st.st_mode & S_IWUSR) == 0;
  // Linux gives a directory a size of its own; callers see 0 instead.
  info->size = info->is_directory ? 0 : static_cast<int64_t>(st.st_size);
  info->mtime = static_cast<int64_t>(st.st_mtime);
  // For example, 5 seconds and 250 nanoseconds give 5000000250.
  info->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return 0;
}

// Any error counts as absent, including a path that cannot be mapped. stat follows symbolic links,
// so a link whose target is gone is absent too.
bool PathExists(std::string_view path) {
  FileInfo info;
  return GetFileInfo(path, &info) == 0;
}

bool IsDirectory(std::string_view path) {
  FileInfo info;
  return GetFileInfo(path, &info) == 0 && info.is_directory;
}

bool SameFile(std::string_view a, std::string_view b) {
  std::string na, nb;
  int error = 0;
  if (!Map(a, &na, &error) || !Map(b, &nb, &error)) return false;
  struct stat sa, sb;
  if (stat(na.c_str(), &sa) != 0 || stat(nb.c_str(), &sb) != 0) return false;
  // Inode numbers are unique only within one device, so both must match. Two hard links to one
  // file compare equal.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int GetFileTime(std::string_view path, int64_t* mtime) {
  FileInfo info;
  // On an error info holds its defaults, so *mtime becomes 0.
  int error = GetFileInfo(path, &info);
  *mtime = info.mtime;
  return error;
}

int SetFileTime(std::string_view path, int64_t mtime) {
  std::string native;
  int error = 0;
  if (!Map(path, &native, &error)) return error;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(mtime);
  times[1].tv_nsec = 0;
  if (utimensat(AT_FDCWD, native.c_str(), times, 0) != 0) {
    return ErrorFor(native);
  }
  return 0;
}

int SetReadOnly(std::string_view path, bool read_only) {
  std::string native;
  int error = 0;
  if (!Map(path, &native, &error)) return error;
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return ErrorFor(native);
  mode_t mode = st.st_mode & 07777;
  // Setting takes write permission from everyone, but clearing gives it back to the owner alone:
  // 0664 becomes 0444, and then 0644.
  mode = read_only ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
  if (chmod(native.c_str(), mode) != 0) return LastError();
  return 0;
}

int EraseFile(std::string_view path) {
  std::string native;
  int error = 0;
  if (!Map(path, &native, &error)) return error;
  struct stat st;
  // lstat looks at the name itself, so a symbolic link is erased as a link, whatever the mode of
  // its target.
  if (lstat(native.c_str(), &st) != 0) return ErrorFor(native);
  if (S_ISDIR(st.st_mode)) return kDosAccessDenied;
  // Linux would unlink a read-only file; DOS refuses, and so do we.
  if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
    return kDosAccessDenied;
  }
  if (unlink(native.c_str()) != 0) return ErrorFor(native);
  return 0;
}

int RenameFile(std::string_view from, std::string_view to) {
  std::string src, dst;
  int error = 0;
  if (!Map(from, &src, &error)) return error;
  if (!Map(to, &dst, &error)) return error;
  if (::rename(src.c_str(), dst.c_str()) != 0) {
    // rename gives ENOENT for either side. When the source name is still there, the target's
    // directory is taken to be the missing part.
    if (errno == ENOENT) {
      struct stat st;
      if (lstat(src.c_str(), &st) != 0) return MissingError(src);
      return kDosPathNotFound;
    }
    return LastError();
  }
  return 0;
}

int RenameNoReplace(std::string_view from, std::string_view to) {
  std::string src, dst;
  int error = 0;
  if (!Map(from, &src, &error)) return error;
  if (!Map(to, &dst, &error)) return error;
  if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno == EEXIST) return kDosFileExists;
  if (errno == ENOENT) {
    struct stat st;
    if (lstat(src.c_str(), &st) != 0) return MissingError(src);
    return kDosPathNotFound;
  }
  // Only these two errors lead to the fallback; any other is final. link does not take directories
  // on Linux, so the fallback serves files.
  if (errno != EINVAL && errno != ENOSYS) return LastError();
  // File systems without RENAME_NOREPLACE: a hard link fails on an existing
  // target just as atomically; then the old name goes.
  if (::link(src.c_str(), dst.c_str()) != 0) {
    return errno == EEXIST ? kDosFileExists : LastError();
  }
  ::unlink(src.c_str());
  return 0;
}

int MakeDirectory(std::string_view path) {
  std::string native;
  int error = 0;
  if (!Map(path, &native, &error)) return error;
  if (mkdir(native.c_str(), 0755) != 0) {
    if (errno == EEXIST) return kDosAccessDenied;  // as DOS answers
    return ErrorFor(native);
  }
  return 0;
}

int MakeDirectoryPath(std::string_view path) {
  std::string native;
  int error = 0;
  if (!Map(path, &native, &error)) return error;
  // The mapped path already uses existing spellings; create the rest.
  std::vector<std::string> missing;
  std::string current = native;
  while (current.size() > 1 && current.back() == '/') current.pop_back();
  struct stat st;
  // Climbs to the nearest ancestor that exists, collecting the missing ones deepest first. With
  // only /a present, /a/b/c collects /a/b/c and then /a/b; the loop below walks the list
  // backwards, so each parent is made before its child.
  while (!current.empty() && current != "/" && current != "." && stat(current.c_str(), &st) != 0) {
    missing.push_back(current);
    std::string parent = ParentOf(current);
    if (parent == current) break;
    current = parent;
  }
  // The climb may have stopped at a plain file, which cannot hold directories; nothing has been
  // created at this point.
  if (!current.empty() && stat(current.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    return kDosPathNotFound;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is accepted because another process may have made the directory since the climb
    // looked.
    if (mkdir(it->c_str(), 0755) != 0 && errno != EEXIST) {
      return errno == ENOENT || errno == ENOTDIR ? kDosPathNotFound : LastError();
    }
  }
  return 0;
}

int RemoveDirectory(std::string_view path) {
  std::string native;
  int error = 0;
  if (!Map(path, &native, &error)) return error;
  if (rmdir(native.c_str()) != 0) return ErrorFor(native);
  return 0;
}

int GetCurrentDirectory(std::string* native) {
  native->clear();
  std::vector<char> buffer(PATH_MAX);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return LastError();
  *native = buffer.data();
  return 0;
}

int SetCurrentDirectory(std::string_view path) {
  std::string native;
  int error = 0;
  if (!Map(path, &native, &error)) return error;
  // Relative native paths used anywhere in the process resolve against the new directory from here
  // on.
  if (chdir(native.c_str()) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? kDosPathNotFound : LastError();
  }
  return 0;
}

int DiskFree(std::string_view path, uint64_t* bytes) {
  *bytes = 0;
  std::string native;
  int error = 0;
  if (!Map(path, &native, &error)) return error;
  struct statvfs vfs;
  std::string probe = native;
  // A file still to be made: ask about the nearest directory that exists.
  while (statvfs(probe.c_str(), &vfs) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return LastError();
    std::string parent = ParentOf(probe);
    // The climb ends where a path is its own parent, at "/" or ".".
    if (parent == probe) return kDosPathNotFound;
    probe = parent;
  }
  // Tested after the probe, so a bad path still reports its own error under a full-disk plan.
  if (fault::DiskFull()) return 0;
  *bytes = static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
  return 0;
}

bool RaiseFileHandleLimit(unsigned n) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  // A limit that is already high enough is left alone, never lowered.
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < n) {
    rlim_t wanted = n;
    if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max) {
      wanted = limit.rlim_max;
    }
    limit.rlim_cur = wanted;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  }
  // A raise cut short by the hard limit stays in force but gives false: with n = 4096, soft 1024
  // and hard 2048, the soft limit becomes 2048.
  return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= n;
}

}  // namespace zelmor::platform
