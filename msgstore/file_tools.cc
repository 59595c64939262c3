/*
 * Wraps the platform layer in DOS-style file helpers for the message store: path tests, packed
 * times, renaming and copying, retried reads and writes, region locks, numbered handles,
 * command-line options and error texts. Work on a FileVar runs in a fixed order: AssignFileChecked
 * sets the name, ResetFileRetry or RewriteFileChecked opens it, the block calls move data and
 * CloseFileChecked ends it. ReadFileAt, WriteFileAt and ZeroFillToSize run that whole sequence in
 * one call. Results are DOS error codes, booleans or -1, and several calls also leave their code
 * in the shared FileToolsError.
 */
#include "msgstore/file_tools.h"

#include <cctype>
#include <climits>
#include <ctime>
#include <map>
#include <vector>

#include "msgstore/msg_log.h"
#include "platform/dos_error.h"
#include "platform/env.h"
#include "platform/file_ops.h"
#include "platform/path_map.h"
#include "platform/process.h"

namespace pf = zelmor::platform;

// The FileVar open, read and write helpers overwrite this on success too, while the Dos... handle
// functions set it only on failure. Read it only right after a call that reported an error.
int FileToolsError = 0;

namespace {

// Null selects the platform sleep in Delay, so passing nullptr to SetFileToolsDelay restores the
// default.
FileToolsDelayFn g_delay = nullptr;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // The unsigned char cast is needed because std::toupper is undefined for negative values,
    // which bytes above 127 are where char is signed.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// Strips control characters as well as blanks, since everything up to code 32 counts as space.
std::string Trim(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return std::string(text.substr(begin, end - begin));
}

// The name with its extension replaced (or added) after the last separator.
std::string WithExtension(std::string_view name, std::string_view ext) {
  size_t slash = name.find_last_of("\\/");
  size_t dot = name.find_last_of('.');
  size_t stem = name.size();
  // A dot before the last separator belongs to a directory: "a.b/mail" becomes "a.b/mail.bak",
  // while "mail.dat" becomes "mail.bak".
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    stem = dot;
  }
  std::string out(name.substr(0, stem));
  out += '.';
  out += ext;
  return out;
}

}  // namespace

void SetFileToolsDelay(FileToolsDelayFn fn) { g_delay = fn; }

void Delay(int milliseconds) {
  if (g_delay != nullptr) {
    g_delay(milliseconds);
  } else {
    pf::SleepMilliseconds(milliseconds);
  }
}

// --- Files and directories ---

bool FileExists(std::string_view name) {
  if (name.empty()) return false;
  if (name.find_first_of("*?") == std::string_view::npos) {
    return pf::PathExists(name);  // also finds "C:\" and "dir\"
  }
  // With a wildcard, a single matching entry is enough.
  return !pf::ScanDirectory(name, pf::kAttrAnyFile).entries.empty();
}

bool DirExists(std::string_view dir) {
  // Trailing separators are dropped, but one character is kept so that the root "\" does not turn
  // into an empty name.
  std::string_view bare = dir;
  while (bare.size() > 1 && IsSeparator(bare.back())) bare.remove_suffix(1);
  if (!bare.empty() && pf::IsDirectory(bare)) return true;
  // Second try through a search. Every outcome except "path not found" counts as an existing
  // directory, so one without entries passes too. An empty dir is searched as ".\".
  std::string search = NormalizeDirectory(dir) + "*.*";
  return pf::ScanDirectory(search, pf::kAttrAnyFile).error != pf::kDosPathNotFound;
}

std::string NormalizeDirectory(std::string_view dir) {
  while (!dir.empty() && static_cast<unsigned char>(dir.back()) <= 32) {
    dir.remove_suffix(1);
  }
  if (dir.empty()) return ".\\";
  std::string out(dir);
  if (IsSeparator(out.back())) return out;
  // A slash is appended only when the path has slashes and no backslash: "/var/mail" becomes
  // "/var/mail/", but "MAIL" and "C:\MAIL" get a backslash.
  bool linux_form = out.find('/') != std::string::npos && out.find('\\') == std::string::npos;
  out += linux_form ? '/' : '\\';
  return out;
}

bool MakePath(std::string_view path) {
  // Whatever follows the last separator is taken as a file name and not created: "a/b/c" makes "a"
  // and "a/b". To create "c" as well, pass "a/b/c/".
  size_t last = path.find_last_of("\\/");
  if (last == std::string_view::npos) return true;  // no directory part
  std::string_view dir = path.substr(0, last + 1);
  if (DirExists(dir)) return true;
  size_t start = 0;
  if (pf::HasDriveLetter(dir)) {
    start = 2;
  } else if (dir.size() > 2 && dir[0] == '\\' && dir[1] == '\\') {
    // In a UNC path the server name is no directory that could be made. For "\\srv\share\x\" the
    // scan starts at "share", so the first component tested is "\\srv\share".
    size_t next = dir.find_first_of("\\/", 2);
    start = next == std::string_view::npos ? dir.size() : next + 1;
  }
  for (size_t i = start; i < dir.size(); ++i) {
    // Acts only at the separator that ends a component, skipping a leading root and doubled
    // separators. Going left to right makes each parent before its child. After a failure, the
    // directories already made stay.
    if (!IsSeparator(dir[i]) || i == 0 || IsSeparator(dir[i - 1])) continue;
    std::string_view component = dir.substr(0, i);
    if (pf::IsDirectory(component)) continue;
    if (pf::MakeDirectory(component) != 0) return false;
  }
  return true;
}

int64_t GetFileSize(std::string_view name) {
  pf::FileInfo info;
  // -1 marks the failure, since 0 is a valid size for an empty file.
  if (pf::GetFileInfo(name, &info) != 0) return -1;
  return info.size;
}

// From the top bit down: 7 bits year since 1980, 4 month, 5 day, 5 hour, 6 minute, 5 half-seconds.
// 0x586F63C5 unpacks to 15 March 2024, 12:30:10. Fields are not checked, so a zero value gives
// month 0 and day 0.
void UnpackFileTime(uint32_t packed, DateTimeRec& dt) {
  dt.year = static_cast<uint16_t>(((packed >> 25) & 0x7F) + 1980);
  dt.month = static_cast<uint16_t>((packed >> 21) & 0x0F);
  dt.day = static_cast<uint16_t>((packed >> 16) & 0x1F);
  dt.hour = static_cast<uint16_t>((packed >> 11) & 0x1F);
  dt.minute = static_cast<uint16_t>((packed >> 5) & 0x3F);
  dt.second = static_cast<uint16_t>((packed & 0x1F) * 2);
}

uint32_t PackFileTime(const DateTimeRec& dt) {
  // Only the year is clamped, to the 1980 to 2107 that 7 bits can hold; the other fields are
  // masked to their width. Odd seconds round down: 37 is stored as 18 and comes back as 36.
  uint32_t year = dt.year < 1980 ? 0 : (dt.year > 2107 ? 127 : dt.year - 1980);
  return (year << 25) | ((dt.month & 0x0Fu) << 21) | ((dt.day & 0x1Fu) << 16) |
         ((dt.hour & 0x1Fu) << 11) | ((dt.minute & 0x3Fu) << 5) | ((dt.second / 2u) & 0x1Fu);
}

// Packs local time, because the DOS format carries no time zone. The result depends on the zone
// set for the process.
uint32_t PackUnixTime(int64_t unix_time) {
  time_t t = static_cast<time_t>(unix_time);
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return 0;
  int year = local.tm_year + 1900;
  // Earlier times become 1 January 1980, 00:00. Month and day count from 1, so the smallest real
  // date is not zero.
  if (year < 1980) return (1u << 21) | (1u << 16);
  if (year > 2107) {
    // Later times become the last value the format can hold, 31 December 2107, 23:59:58.
    return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  }
  return (static_cast<uint32_t>(year - 1980) << 25) |
         (static_cast<uint32_t>(local.tm_mon + 1) << 21) |
         (static_cast<uint32_t>(local.tm_mday) << 16) |
         (static_cast<uint32_t>(local.tm_hour) << 11) | (static_cast<uint32_t>(local.tm_min) << 5) |
         static_cast<uint32_t>(local.tm_sec / 2);
}

int64_t UnpackToUnixTime(uint32_t packed) {
  struct tm local {};
  // tm_year counts from 1900 and tm_mon from 0, hence + 80 and - 1. mktime normalises fields out
  // of range, so a packed 0 (month 0, day 0) ends up at 30 November 1979.
  local.tm_year = static_cast<int>((packed >> 25) & 0x7F) + 80;
  local.tm_mon = static_cast<int>((packed >> 21) & 0x0F) - 1;
  local.tm_mday = static_cast<int>((packed >> 16) & 0x1F);
  local.tm_hour = static_cast<int>((packed >> 11) & 0x1F);
  local.tm_min = static_cast<int>((packed >> 5) & 0x3F);
  local.tm_sec = static_cast<int>(packed & 0x1F) * 2;
  // -1 lets mktime work out whether daylight saving time applied at that moment; 0 would shift
  // summer times by an hour.
  local.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&local));
}

uint32_t GetFileTime(std::string_view name) {
  pf::FileInfo info;
  // 0 cannot be mistaken for a real date, as PackUnixTime yields at least 1 January 1980 for every
  // time it can convert.
  if (pf::GetFileInfo(name, &info) != 0) return 0;
  return PackUnixTime(info.mtime);
}

int32_t DiskFreeForPath(std::string_view path) {
  std::string probe = ".";
  if (path.size() >= 2 && path[1] == ':') {
    if (!pf::HasDriveLetter(path)) return -1;
    probe = std::string(path.substr(0, 2)) + "\\";
  }
  uint64_t bytes = 0;
  if (pf::DiskFree(probe, &bytes) != 0) return -1;
  // Capped because the result is a signed 32-bit number: 3 GB free would otherwise come out
  // negative and look like the -1 for failure.
  return bytes > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(bytes);
}

bool EraseFile(std::string_view name) {
  // A file that is already gone counts as erased and is not logged.
  if (!pf::PathExists(name)) return true;
  if (MsgDebugMode()) MsgLog(0, "Erase File: " + std::string(name), 4);
  return pf::EraseFile(name) == 0;
}

int RenameToBak(std::string_view name) {
  // Having nothing to back up is a success.
  if (!pf::PathExists(name)) return 0;
  // The backup sits beside the file as it is spelled on disk.
  pf::MappedPath mapped = pf::MapPath(name);
  if (mapped.error != 0) return mapped.error;
  std::string bak = WithExtension(mapped.native, "bak");
  // One backup generation is kept, so the previous one has to make room before the rename.
  if (pf::PathExists(bak)) {
    int err = pf::EraseFile(bak);
    if (err != 0) return err;
  }
  return pf::RenameFile(name, bak);
}

bool RenameFileReplacing(std::string_view old_name, std::string_view new_name) {
  if (!pf::PathExists(old_name)) return false;
  // rename(2) replaces atomically; a read-only target stays, as on DOS.
  pf::FileInfo target;
  // A target that does not exist fails GetFileInfo and so does not block the rename.
  if (pf::GetFileInfo(new_name, &target) == 0 && target.read_only) {
    return false;
  }
  return pf::RenameFile(old_name, new_name) == 0;
}

bool RenameFileIfFree(std::string_view old_name, std::string_view new_name) {
  if (!pf::PathExists(old_name)) return false;
  return pf::RenameNoReplace(old_name, new_name) == 0;
}

void CleanDirectory(std::string_view dir) {
  if (MsgDebugMode()) MsgLog(0, "Clean Directory: " + std::string(dir), 4);
  std::string base = NormalizeDirectory(dir);
  // The scan result is complete before the first erase, so deleting cannot disturb the loop. No
  // attribute bits are asked for here, unlike the kAttrAnyFile searches above.
  pf::ScanResult search = pf::ScanDirectory(base + "*.*", 0);
  for (const pf::DirEntry& entry : search.entries) {
    (void)pf::EraseFile(base + entry.name);  // read-only ones stay
  }
  FindDone(search);
}

bool CopyFileBuffered(std::string_view source, std::string_view dest) {
  pf::File in;
  // The source is opened first, so a missing or unreadable source never creates or empties the
  // destination.
  if (in.Open(source, pf::OpenMode::kReadOnly) != 0) return false;
  // Creating the destination would empty the source.
  if (pf::SameFile(source, dest)) return false;
  pf::File out;
  if (out.Open(dest, pf::OpenMode::kCreate) != 0) {
    (void)in.Close();
    return false;
  }
  std::vector<char> buffer(8192);
  bool ok = true;
  for (;;) {
    size_t done = 0;
    if (in.Read(buffer.data(), buffer.size(), &done) != 0) {
      ok = false;
      break;
    }
    // A successful read of 0 bytes is the end of the file.
    if (done == 0) break;
    if (out.Write(buffer.data(), done) != 0) {
      ok = false;
      break;
    }
  }
  if (in.Close() != 0) ok = false;
  // A write error may surface only at close, so closing decides the result too. When the copy
  // returns false, the destination may be incomplete.
  if (out.Close() != 0) ok = false;
  return ok;
}

void FindDone(pf::ScanResult& search) { search.entries.clear(); }

// --- Open, lock, read and write ---

bool AssignFileChecked(FileVar& f, std::string_view name) {
  // A FileVar can be reused: the file it still holds is closed before it gets the new name.
  // Nothing is opened here, and a file that does not exist yet is acceptable, as OpenForUpdate
  // relies on.
  if (f.file.is_open()) (void)f.file.Close();
  f.name = name;
  FileToolsError = pf::MapPathLexically(name).error;
  return FileToolsError == 0;
}

bool ResetFileRetry(FileVar& f, pf::OpenMode mode) {
  int err = 0;
  for (int attempt = 0; attempt < kRetryCount; ++attempt) {
    err = f.file.Open(f.name, mode);
    // Only "access denied" is worth another try, as another program may hold the file for a
    // moment. Success and all other errors end the loop.
    if (err != pf::kDosAccessDenied) break;
  }
  FileToolsError = err;
  return err == 0;
}

bool RewriteFileChecked(FileVar& f) {
  // Creates the file or empties an existing one. Use ResetFileRetry to keep the contents.
  FileToolsError = f.file.Open(f.name, pf::OpenMode::kCreate);
  return FileToolsError == 0;
}

int BlockReadRetry(FileVar& f, void* buffer, size_t count, size_t* done) {
  int err = 0;
  // A failed attempt may have moved the file position, so each retry seeks back to where the first
  // one began. Reaching the end of the file is no error; *done then tells how much arrived.
  int64_t start = 0;
  (void)f.file.Tell(&start);
  for (int attempt = 0; attempt < kRetryCount; ++attempt) {
    err = f.file.Read(buffer, count, done);
    if (err != pf::kDosAccessDenied) break;
    (void)f.file.Seek(start);
  }
  FileToolsError = err;
  return err;
}

int BlockWriteRetry(FileVar& f, const void* buffer, size_t count) {
  int err = 0;
  // Seeking back makes a retry write the whole block over a partly written one instead of after
  // it.
  int64_t start = 0;
  (void)f.file.Tell(&start);
  for (int attempt = 0; attempt < kRetryCount; ++attempt) {
    err = f.file.Write(buffer, count);
    if (err != pf::kDosAccessDenied) break;
    (void)f.file.Seek(start);
  }
  FileToolsError = err;
  return err;
}

int LockFileRegion(pf::File& f, int64_t offset, int64_t length) {
  int err = f.Lock(offset, length);
  // "Invalid function" means that locking is not supported there, as on DOS without SHARE. It
  // counts as success so that the message base still works, but then 0 does not prove that a lock
  // is held.
  return err == pf::kDosInvalidFunction ? 0 : err;
}

int UnlockFileRegion(pf::File& f, int64_t offset, int64_t length) {
  int err = f.Unlock(offset, length);
  return err == pf::kDosInvalidFunction ? 0 : err;
}

int LockFileRegionRetry(pf::File& f, int64_t offset, int64_t length) {
  int err = LockFileRegion(f, offset, length);
  // Counts from 1 because the first try is already done: with a kRetryCount of 5 there are 5 tries
  // and 4 pauses. Only a lock held by someone else is waited for; other errors return at once.
  for (int attempt = 1; attempt < kRetryCount && err == pf::kDosLockViolation; ++attempt) {
    Delay(kRetryDelayMs);
    err = LockFileRegion(f, offset, length);
  }
  return err;
}

int FlushFile(FileVar& f) { return f.file.Flush(); }

int CloseFileChecked(FileVar& f) {
  // Closing a file that is not open is harmless, so cleanup paths need not check.
  if (!f.file.is_open()) return 0;
  return f.file.Close();
}

int ReadFileAt(std::string_view name, void* buffer, size_t count, int64_t offset, size_t* done) {
  size_t got = 0;
  // Cleared first, so the caller sees 0 bytes on every early return.
  if (done != nullptr) *done = 0;
  if (!pf::PathExists(name)) return pf::kDosFileNotFound;
  FileVar f;
  if (!AssignFileChecked(f, name)) return FileToolsError;
  if (!ResetFileRetry(f, pf::OpenMode::kReadOnly)) return FileToolsError;
  int err = f.file.Seek(offset);
  if (err == 0) err = BlockReadRetry(f, buffer, count, &got);
  // The file is closed even after a failed seek or read, and the earlier error takes precedence
  // over the close error. A short read returns 0, so callers needing a full record must compare
  // *done with count.
  int close_err = CloseFileChecked(f);
  if (done != nullptr) *done = got;
  return err != 0 ? err : close_err;
}

int ReadFileHead(std::string_view name, void* buffer, size_t count, size_t* done) {
  return ReadFileAt(name, buffer, count, 0, done);
}

namespace {

// Opens name read/write, creating it when it does not exist.
int OpenForUpdate(FileVar& f, std::string_view name) {
  if (!AssignFileChecked(f, name)) return FileToolsError;
  if (!pf::PathExists(name)) {
    return RewriteFileChecked(f) ? 0 : FileToolsError;
  }
  return ResetFileRetry(f, pf::OpenMode::kReadWrite) ? 0 : FileToolsError;
}

}  // namespace

int WriteFileAt(std::string_view name, const void* buffer, size_t count, int64_t offset) {
  FileVar f;
  int err = OpenForUpdate(f, name);
  if (err != 0) return err;
  // Existing data outside the written range stays, as the file is not cut. A count of 0 writes
  // nothing but still creates a missing file.
  err = f.file.Seek(offset);
  if (err == 0 && count > 0) err = BlockWriteRetry(f, buffer, count);
  int close_err = CloseFileChecked(f);
  return err != 0 ? err : close_err;
}

int WriteFileHead(std::string_view name, const void* buffer, size_t count) {
  return WriteFileAt(name, buffer, count, 0);
}

// Only grows a file; one already at size or beyond is left as it is. Going from 3000 to 20000
// bytes appends pieces of 8000, 8000 and 1000.
int ZeroFillToSize(std::string_view name, int64_t size) {
  constexpr int64_t kChunk = 8000;
  std::vector<char> zeros(kChunk, 0);
  FileVar f;
  int err = OpenForUpdate(f, name);
  if (err != 0) return err;
  int64_t current = 0;
  err = f.file.Size(&current);
  // Appending from the end keeps the existing contents.
  if (err == 0) err = f.file.SeekEnd();
  while (err == 0 && current < size) {
    int64_t piece = size - current < kChunk ? size - current : kChunk;
    err = BlockWriteRetry(f, zeros.data(), static_cast<size_t>(piece));
    if (err == 0) current += piece;
  }
  int close_err = CloseFileChecked(f);
  return err != 0 ? err : close_err;
}

bool SetMaxFileHandles(int n) {
  // Accepts 16 to 65530, so the raised limit n + 5 stays within 65535.
  if (n <= 15 || n >= 65531) return false;
  return pf::RaiseFileHandleLimit(static_cast<unsigned>(n) + 5);
}

namespace {

// Owns the open files behind the numeric handles. Being a function-local static, the map is built
// on first use and does not depend on initialisation order between source files.
std::map<int, pf::File>& Handles() {
  static std::map<int, pf::File> handles;
  return handles;
}

int AddHandle(pf::File file) {
  std::map<int, pf::File>& handles = Handles();
  // One above the highest open handle, starting at 5. With 5, 6 and 7 open, closing 6 makes the
  // next one 8, but closing 7 gives 7 out again. A closed number must therefore not be kept.
  int handle = handles.empty() ? 5 : handles.rbegin()->first + 1;
  handles.emplace(handle, std::move(file));
  return handle;
}

int HandleFailed(int err) {
  FileToolsError = err;
  return -1;
}

}  // namespace

int DosCreateFile(std::string_view name) {
  pf::File file;
  int err = file.Open(name, pf::OpenMode::kCreate);
  if (err != 0) return HandleFailed(err);
  return AddHandle(std::move(file));
}

int DosOpenFile(std::string_view name, int mode) {
  pf::File file;
  // Mode 0 opens for reading and writing, any other value for reading only.
  int err = file.Open(name, mode == 0 ? pf::OpenMode::kReadWrite : pf::OpenMode::kReadOnly);
  if (err != 0) return HandleFailed(err);
  return AddHandle(std::move(file));
}

int DosCloseFile(int handle) {
  auto it = Handles().find(handle);
  if (it == Handles().end()) return HandleFailed(pf::kDosInvalidHandle);
  int err = it->second.Close();
  // The entry goes even when closing failed, so the handle is invalid afterwards and the close
  // cannot be repeated.
  Handles().erase(it);
  return err == 0 ? 0 : HandleFailed(err);
}

int DosLockFile(int handle, bool lock) {
  auto it = Handles().find(handle);
  if (it == Handles().end()) return HandleFailed(pf::kDosInvalidHandle);
  // Locks just the first byte, as a signal between programs that all lock the same byte. There is
  // one attempt without waiting; a caller that wants to wait must repeat it.
  int err = lock ? LockFileRegion(it->second, 0, 1) : UnlockFileRegion(it->second, 0, 1);
  return err == 0 ? 0 : HandleFailed(err);
}

// --- Process environment ---

bool GetParamOption(std::string_view name, std::string* value) {
  std::string wanted = name == "@" ? std::string("@") : "-" + Upper(name);
  value->clear();
  bool found = false;
  for (const std::string& param : pf::ProgramArguments()) {
    std::string text = Upper(param);
    // Makes "/X" and "-X" equal. The length test leaves a lone "/" alone.
    if (text.size() > 1 && text[0] == '/') text[0] = '-';
    size_t colon = text.find(':');
    std::string_view key(text);
    if (colon != std::string::npos) key = key.substr(0, colon);
    if (key != wanted) continue;
    found = true;
    if (colon != std::string::npos) {
      // The value is cut from the original parameter, not from the upper-cased copy, so "/c:Mail"
      // gives "Mail". The colon index fits both, as Upper keeps the length.
      std::string rest = Trim(std::string_view(param).substr(colon + 1));
      // The last non-empty value wins: "-P:a -P:b -P" gives "b". A true result with an empty value
      // means the option was given without one.
      if (!rest.empty()) *value = rest;
    }
  }
  return found;
}

std::string GetEnvironmentValue(std::string_view name) {
  std::string wanted = Upper(name);
  for (const std::string& entry : pf::EnvironmentEntries()) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    // Names match regardless of case, as on DOS, and the first match wins. An unset variable and
    // an empty one both return an empty string.
    if (Upper(std::string_view(entry).substr(0, eq)) == wanted) {
      return entry.substr(eq + 1);
    }
  }
  return {};
}

namespace {

struct ErrorText {
  int code;
  const char* text;
};

// Searched by code, not by index, so gaps such as 40 to 49 need no filler entries.
constexpr ErrorText kErrorTexts[] = {
    {1, "Invalid function number"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files, no file handles left"},
    {5, "Access denied"},
    {6, "Invalid handle"},
    {7, "Memory control blocks destroyed"},
    {8, "Insufficient memory"},
    {9, "Invalid memory block address"},
    {10, "Invalid environment"},
    {11, "Invalid format"},
    {12, "Invalid access code"},
    {13, "Invalid data"},
    {14, "Reserved"},
    {15, "Invalid drive was specified"},
    {16, "Attempt to remove the current directory"},
    {17, "Not same device"},
    {18, "No more files"},
    {19, "Tried to access write-protected diskette"},
    {20, "Unknown unit"},
    {21, "Drive not ready"},
    {22, "Unknown command"},
    {23, "Bad CRC check"},
    {24, "Bad request structure length"},
    {25, "Seek error"},
    {26, "Unknown media type"},
    {27, "Sector not found"},
    {28, "Printer out of paper"},
    {29, "Write fault"},
    {30, "Read fault"},
    {31, "General failure"},
    {32, "Sharing violation"},
    {33, "Lock violation"},
    {34, "Invalid disk change"},
    {35, "FCB unavailable"},
    {36, "Sharing buffer overflow"},
    {37, "Bad code page"},
    {38, "Handle EOF"},
    {39, "Handle disk full"},
    {50, "Network: request not supported"},
    {51, "Network: remote computer not listening"},
    {52, "Network: duplicate name on network"},
    {53, "Network: name not found"},
    {54, "Network: busy"},
    {55, "Network: device no longer exists"},
    {56, "Network: NETBIOS command limit exceeded"},
    {57, "Network: adapter hardware error"},
    {58, "Network: incorrect response from network"},
    {59, "Network: unexpected network error"},
    {60, "Network: incompatible remote adapter"},
    {61, "Network: print queue full"},
    {62, "Network: not enough space for print file"},
    {63, "Network: print file was deleted"},
    {64, "Network: name was deleted"},
    {65, "Network: access denied"},
    {66, "Network: device type incorrect"},
    {67, "Network: name not found"},
    {68, "Network: name limit exceeded"},
    {69, "Network: NETBIOS session limit exceeded"},
    {70, "Network: sharing temporarily paused"},
    {71, "Network: request not accepted"},
    {72, "Network: print or disk redirection paused"},
    {80, "File exists"},
    {82, "Cannot make directory entry"},
    {83, "Fail on interrupt 24h"},
    {84, "Network: too many redirections"},
    {85, "Network: duplicate redirection"},
    {86, "Invalid password"},
    {87, "Invalid parameter"},
    {88, "Network: data fault (write error)"},
    {90, "Comp not loaded"},
};

}  // namespace

std::string DosErrorText(int code) {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.code != code) continue;
    std::string text = entry.text;
    // Pads known texts with blanks to 43 columns; a longer one would stay whole. The fallback for
    // an unlisted code is not padded.
    if (text.size() < 43) text.resize(43, ' ');
    return text;
  }
  return "DosFehler " + std::to_string(code);
}
