#pragma once

// The area and link data files: "zlmarea.ini" / "zlmlink.ini" (one section
// per area or link) and their binary caches "zlmarea.zlm" / "zlmlink.zlm":
//
//   header (14 bytes: signature, data level 14, count)
//   count records (area: 398-byte record + Linkcount addresses of 8 bytes;
//                  link: 174-byte record)
//   the same 14 header bytes again
//
// Every file is rewritten whole through "name.tmp" and a rename; the link
// files are created with mode 0600 and a rewrite keeps the old file's mode.
// Beside each cache, "name.siz" records the size of the INI file whose
// content the cache holds. An INI file is rewritten only from a list that
// agrees with its current content (else the write is refused and logged).

#include <cstdint>
#include <string>
#include <string_view>

class AreaList;
class LinkList;

// What the area cache reader found.
enum class AreaCacheStatus : uint8_t {
  kOk,
  kMissing,        // no file: nothing logged, not an error by itself
  kUnreadable,     // exists but cannot be read
  kBadSignature,   // "Area Sign-error"
  kBadLevel,       // "DatenStruktur-Versions-Fehler"
  kCountMismatch,  // "Area Count-Fehler"
  kCorrupt,        // cut short or the trailer differs from the header
};

// Reads the area cache into `areas` (which should be empty), resolving the
// connected links in `links`. Every status but kOk and kMissing is fatal
// for the start (status word -999); the list then is marked incomplete and
// never written back.
AreaCacheStatus ReadAreaCache(const std::string& file_name, LinkList* links, AreaList* areas);

// Writes the area cache; false when the write failed (logged, old file
// kept) or the list is incomplete (logged, nothing written).
bool WriteAreaCache(const std::string& file_name, AreaList& areas);

// Keeps a copy of an existing file as name.bak (mode for a new copy; the
// copy of a password file must not be readable by others). False when the
// copy failed; nothing to copy is success.
bool KeepBackupCopy(const std::string& file_name, unsigned mode);

// Whether a compiled file must be made again from its source: the
// source's modification time is not older than the compiled file's (to the
// nanosecond), or, for a cache that records its source's size (`sized`),
// the source's size differs from the one the cache was built from (or no
// size is recorded). Either file missing: true.
bool CacheIsStale(const std::string& source, const std::string& compiled, bool sized);

// Reads a whole file; a DOS error (2 when missing), 0 when read.
int ReadWholeDataFile(const std::string& file_name, std::string* bytes);
