#pragma once

// The file tools: the one place where the programs test, open, lock, read,
// write, copy, rename and erase files. Accesses that another program may
// disturb are made robust alike: "access denied" on open, read and write is
// tried again at once (RetryCount attempts in all), a lock that meets
// another lock is tried again RetryDelay ms later, and every failure comes
// back as a DOS error number (DosErrorText turns it into text).
//
// Names are stored (DOS or Linux) paths; platform/path_map.h maps them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "baselib/dates.h"
#include "platform/dir_scan.h"
#include "platform/file.h"

inline constexpr int kRetryCount = 5;
inline constexpr int kRetryDelayMs = 100;

// DOS error of the last assign, open or read of the retrying routines and of
// the Dos* handle calls (0 = success); read it after a routine said false.
extern int FileToolsError;

// Pauses between lock attempts go through this; tests replace it to count
// the pauses instead of sleeping. Null restores the real pause.
using FileToolsDelayFn = void (*)(int milliseconds);
void SetFileToolsDelay(FileToolsDelayFn fn);
void Delay(int milliseconds);

// --- Files and directories ---

// True when a search for name (wildcards allowed) with every attribute
// finds an entry; directories count. False for "".
bool FileExists(std::string_view name);
// True for an existing directory, drive roots included.
bool DirExists(std::string_view dir);
// Trailing characters up to code 32 removed, "" becomes ".\", and a
// separator is appended unless there is one ("/" for a path written with
// "/" only, else "\").
std::string NormalizeDirectory(std::string_view dir);
// Creates every missing directory of the directory part of path (the text
// up to its last separator).
bool MakePath(std::string_view path);

// Size in bytes, -1 when not found.
int64_t GetFileSize(std::string_view name);
// Packed DOS date-time of the file (local time), 0 when not found.
uint32_t GetFileTime(std::string_view name);
// Packed DOS date-time (bits 0-4 seconds / 2, 5-10 minute, 11-15 hour,
// 16-20 day, 21-24 month, 25-31 year - 1980) <-> DateTimeRec. Years
// outside 1980..2107 pack as the nearest end of that range.
void UnpackFileTime(uint32_t packed, DateTimeRec& dt);
uint32_t PackFileTime(const DateTimeRec& dt);
// Packed DOS date-time <-> seconds since 1970 (local time). Dates before
// 1980 pack as 1980-01-01 00:00:00, after 2107 as the last packable second.
uint32_t PackUnixTime(int64_t unix_time);
int64_t UnpackToUnixTime(uint32_t packed);

// Free bytes of the drive named by "X:" at the start of path, else of the
// current directory; saturates at 0x7FFFFFFF; -1 for an unmapped drive.
int32_t DiskFreeForPath(std::string_view path);

// True when the file does not exist or was erased; a read-only file is not
// erased (false).
bool EraseFile(std::string_view name);
// Renames name to the same name with extension "bak", replacing an old
// backup. The DOS error; 0 when name does not exist.
int RenameToBak(std::string_view name);
// Erases an existing new_name first. False when old_name does not exist.
bool RenameFileReplacing(std::string_view old_name, std::string_view new_name);
// Renames only when new_name does not exist (atomically).
bool RenameFileIfFree(std::string_view old_name, std::string_view new_name);
// Erases every ordinary file of dir; read-only files stay.
void CleanDirectory(std::string_view dir);
// Copies through an 8192-byte buffer. False when the source cannot be
// opened or any read, write or close fails, and when both names are one
// file; a 0-byte source gives an empty copy.
bool CopyFileBuffered(std::string_view source, std::string_view dest);
// Ends a directory search.
void FindDone(zelmor::platform::ScanResult& search);

// --- Open, lock, read and write ---

// A file variable: a name bound to a file, opened later.
struct FileVar {
  std::string name;
  zelmor::platform::File file;
};

// Binds name; checks that it maps to a native path.
bool AssignFileChecked(FileVar& f, std::string_view name);
// Opens the bound file (by default read/write without denying others);
// "access denied" is tried again at once, kRetryCount attempts in all.
bool ResetFileRetry(FileVar& f,
                    zelmor::platform::OpenMode mode = zelmor::platform::OpenMode::kReadWrite);
// Creates (or truncates) the bound file, read/write.
bool RewriteFileChecked(FileVar& f);

int BlockReadRetry(FileVar& f, void* buffer, size_t count, size_t* done);
int BlockWriteRetry(FileVar& f, const void* buffer, size_t count);

// 0 on success; "no locking support" (1) also gives 0.
int LockFileRegion(zelmor::platform::File& f, int64_t offset, int64_t length);
int UnlockFileRegion(zelmor::platform::File& f, int64_t offset, int64_t length);
// LockFileRegion; a lock violation (33) is tried again kRetryDelayMs later,
// kRetryCount attempts in all; the last result.
int LockFileRegionRetry(zelmor::platform::File& f, int64_t offset, int64_t length);
int FlushFile(FileVar& f);
int CloseFileChecked(FileVar& f);

// Reads count bytes at offset; a short file is no error (the rest of the
// buffer keeps its content). 2 for a missing file.
int ReadFileAt(std::string_view name, void* buffer, size_t count, int64_t offset,
               size_t* done = nullptr);
int ReadFileHead(std::string_view name, void* buffer, size_t count, size_t* done = nullptr);
// Writes count bytes at offset, creating the file when missing.
int WriteFileAt(std::string_view name, const void* buffer, size_t count, int64_t offset);
int WriteFileHead(std::string_view name, const void* buffer, size_t count);
// Appends zero bytes until the file holds size bytes; a longer file is
// left alone. Creates a missing file.
int ZeroFillToSize(std::string_view name, int64_t size);

// For n above 15 (and below 65531) raises the handle limit to n + 5.
bool SetMaxFileHandles(int n);

// Handle calls of the cleaner: -1 on failure, FileToolsError then holds
// the DOS error.
int DosCreateFile(std::string_view name);
int DosOpenFile(std::string_view name, int mode);  // 0 read/write, 1 read
int DosCloseFile(int handle);
int DosLockFile(int handle, bool lock);  // the first byte of the file

// --- Process environment ---

// Looks for the switch "-" + upper-cased name (or "@" as it stands) among
// the command-line parameters ("/" counts as "-"); *value gets the trimmed
// text after ":" of the last match that carries one.
bool GetParamOption(std::string_view name, std::string* value);
// The value of an environment variable, its name compared in upper case;
// everything after the first "=". Empty when not set.
std::string GetEnvironmentValue(std::string_view name);
// Text of a DOS error number, padded to 43 characters; "DosFehler " and
// the number for others.
std::string DosErrorText(int code);
