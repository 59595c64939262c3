#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Directory search by DOS wildcard pattern and attribute mask.

namespace zelmor::platform {

// DOS attribute bits.
inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;    // dot-files on Linux
inline constexpr uint8_t kAttrSystem = 0x04;    // never set on Linux
inline constexpr uint8_t kAttrVolumeId = 0x08;  // never set on Linux
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;  // set on every regular file
inline constexpr uint8_t kAttrAnyFile = 0x3F;

struct DirEntry {
  std::string name;   // as spelled on disk
  uint8_t attr = 0;   // DOS attribute bits
  int64_t size = 0;   // bytes
  int64_t mtime = 0;  // seconds since 1970 (local file time of DOS is
                      // derived by the caller)
};

struct ScanResult {
  int error = 0;                  // 0, kDosPathNotFound, or kDosNoMoreFiles when empty
  std::vector<DirEntry> entries;  // sorted by name, case-insensitively
};

// Scans the directory part of a stored path ("C:\IN\*.PKT", "in/*.?ut",
// "/x/y/FILE.TXT"). The name part is the pattern; an empty name part means
// "*.*". As in DOS, ordinary files (read-only and archive) always match;
// hidden files and directories only when their bit is in attr_mask.
// "." and ".." are never returned.
ScanResult ScanDirectory(std::string_view stored_pattern, uint8_t attr_mask);

// DOS wildcard match without regard to case: "*" any run, "?" one
// character; "*.*" matches every name, a trailing ".*" also matches a name
// without a dot, "NAME." matches only a name without an extension.
bool MatchDosPattern(std::string_view name, std::string_view pattern);

}  // namespace zelmor::platform
