#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Operations on named files and directories. Paths are stored (DOS or
// Linux) paths, mapped with MapPath. Results are DOS error numbers.

namespace zelmor::platform {

struct FileInfo {
  bool is_directory = false;
  bool read_only = false;  // no write permission for the owner
  int64_t size = 0;
  int64_t mtime = 0;     // seconds since 1970
  int64_t mtime_ns = 0;  // the same time in nanoseconds since 1970
};

[[nodiscard]] int GetFileInfo(std::string_view path, FileInfo* info);
bool PathExists(std::string_view path);  // file or directory
bool IsDirectory(std::string_view path);
// True when both paths name one existing file (same device and inode).
bool SameFile(std::string_view a, std::string_view b);

[[nodiscard]] int GetFileTime(std::string_view path, int64_t* mtime);
[[nodiscard]] int SetFileTime(std::string_view path, int64_t mtime);
// Read-only is the absence of write permission (a DOS read-only file).
[[nodiscard]] int SetReadOnly(std::string_view path, bool read_only);

// Erases a file; a read-only file is kept and gives kDosAccessDenied, as on
// DOS. A missing file gives kDosFileNotFound.
[[nodiscard]] int EraseFile(std::string_view path);
// Renames, replacing an existing target (rename(2)).
[[nodiscard]] int RenameFile(std::string_view from, std::string_view to);
// Renames only when the target does not exist (renameat2 RENAME_NOREPLACE,
// atomic); kDosFileExists when it does.
[[nodiscard]] int RenameNoReplace(std::string_view from, std::string_view to);

[[nodiscard]] int MakeDirectory(std::string_view path);
// Creates every missing directory of path (path itself included).
[[nodiscard]] int MakeDirectoryPath(std::string_view path);
[[nodiscard]] int RemoveDirectory(std::string_view path);

[[nodiscard]] int GetCurrentDirectory(std::string* native);
[[nodiscard]] int SetCurrentDirectory(std::string_view path);

// Free bytes of the file system holding path (an existing file or
// directory, or the directory of a file to be made); 0 under a fault plan
// with disk_full.
[[nodiscard]] int DiskFree(std::string_view path, uint64_t* bytes);

// Raises the soft limit of open file handles to at least n (up to the hard
// limit). True when the limit is now at least n.
bool RaiseFileHandleLimit(unsigned n);

}  // namespace zelmor::platform
