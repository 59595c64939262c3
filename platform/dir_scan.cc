/*
 * Finds directory entries by a DOS-style path and reports them with DOS attributes. ScanDirectory
 * splits the path into directory and pattern, maps the directory to a native one, then filters
 * each entry by name before asking the file system for its attributes. Names are compared without
 * case. The result is sorted, so it does not depend on the order in which the directory is read.
 */
#include "platform/dir_scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "platform/dos_error.h"
#include "platform/path_map.h"

namespace zelmor::platform {
namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Classic two-pointer glob with backtracking to the last "*".
bool Glob(std::string_view name, std::string_view pattern) {
  size_t n = 0, p = 0;
  size_t star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star first matches nothing; mark remembers where its run began in the name.
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching resumes after it. For
      // "aab" and "*ab", the first try fails at the second "a", then the star takes one "a" and
      // "ab" fits.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Leftover pattern characters mean the name was too short, as for "00010002.PK" against "*.PK?".
  return p == pattern.size();
}

bool LessNoCase(const DirEntry& a, const DirEntry& b) {
  auto less = [](char x, char y) {
    return static_cast<unsigned char>(Lower(x)) < static_cast<unsigned char>(Lower(y));
  };
  if (std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                   less)) {
    return true;
  }
  if (std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(),
                                   less)) {
    return false;
  }
  // Names that differ only in case fall back to byte order, so their order is fixed too.
  return a.name < b.name;
}

bool MakeEntry(const std::string& dir, const char* name, DirEntry* out) {
  std::string full = dir;
  if (full.back() != '/') full += '/';
  full += name;
  struct stat st;
  // stat follows links, so a link is listed with the type and size of its target.
  if (stat(full.c_str(), &st) != 0) return false;  // dangling link
  uint8_t attr = 0;
  if (S_ISDIR(st.st_mode)) {
    attr = kAttrDirectory;
  } else if (S_ISREG(st.st_mode)) {
    attr = kAttrArchive;
  } else {
    return false;  // devices, sockets and pipes are no files here
  }
  // Only the owner's write bit counts, not whether this process may write.
  if ((st.st_mode & S_IWUSR) == 0) attr |= kAttrReadOnly;
  if (name[0] == '.') attr |= kAttrHidden;
  out->name = name;
  out->attr = attr;
  out->size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
  out->mtime = static_cast<int64_t>(st.st_mtime);
  return true;
}

}  // namespace

bool MatchDosPattern(std::string_view name, std::string_view pattern) {
  if (pattern.empty() || pattern == "*" || pattern == "*.*") return true;
  bool has_dot = name.find('.') != std::string_view::npos;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
    if (Glob(name, pattern)) return true;
    // "README" has no dot and fails "READ*.*" as it stands, but matches once ".*" is removed. A
    // name with a dot gets no second try.
    return !has_dot && Glob(name, pattern.substr(0, pattern.size() - 2));
  }
  if (pattern.back() == '.') {
    return !has_dot && Glob(name, pattern.substr(0, pattern.size() - 1));
  }
  return Glob(name, pattern);
}

ScanResult ScanDirectory(std::string_view stored_pattern, uint8_t attr_mask) {
  ScanResult result;
  size_t cut = stored_pattern.find_last_of("\\/");
  std::string_view dir_part, pattern;
  if (cut != std::string_view::npos) {
    // The separator stays with the directory part, so a root such as "/" does not become an empty
    // string.
    dir_part = stored_pattern.substr(0, cut + 1);
    pattern = stored_pattern.substr(cut + 1);
  } else if (HasDriveLetter(stored_pattern)) {
    // "C:*.PKT" has no separator, so the two characters of the drive are the directory part.
    dir_part = stored_pattern.substr(0, 2);
    pattern = stored_pattern.substr(2);
  } else {
    pattern = stored_pattern;
  }
  std::string native_dir = ".";
  if (!dir_part.empty()) {
    MappedPath mapped = MapPath(dir_part);
    if (mapped.error != 0) {
      result.error = mapped.error;
      return result;
    }
    native_dir = mapped.native;
  }
  DIR* dir = opendir(native_dir.c_str());
  if (dir == nullptr) {
    result.error = kDosPathNotFound;
    return result;
  }
  const uint8_t special = kAttrHidden | kAttrSystem | kAttrDirectory;
  while (dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (!MatchDosPattern(name, pattern)) continue;
    DirEntry found;
    if (!MakeEntry(native_dir, entry->d_name, &found)) continue;
    // Each special bit an entry has must be in the mask. A hidden directory has 0x12; with mask
    // 0x10 the bit 0x02 is left over and the entry is skipped.
    if ((found.attr & special & ~attr_mask) != 0) continue;
    result.entries.push_back(std::move(found));
  }
  closedir(dir);
  std::sort(result.entries.begin(), result.entries.end(), LessNoCase);
  // An empty result is an error to the caller, even though the directory was read.
  if (result.entries.empty()) result.error = kDosNoMoreFiles;
  return result;
}

}  // namespace zelmor::platform
