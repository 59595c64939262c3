/*
 * Turns a stored path into a native one: Split() settles the root and cuts the rest into
 * components, these are joined with slashes, and Finish() restores a trailing separator.
 * MapPathLexically() stops there. MapPath() tests the joined path for existence and only when that
 * fails walks the components, scanning directories for other spellings. Errors travel in the
 * result structs, and native stays empty with them.
 */
#include "platform/path_map.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/dos_error.h"

namespace zelmor::platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The cast matters because tolower is undefined for negative char values, which bytes above
    // 127 can be.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool Exists(const std::string& native) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as existing and keeps its
  // name.
  return lstat(native.c_str(), &st) == 0;
}

struct SplitPath {
  int error = 0;
  std::string root;  // "" for relative, "/" or the drive's directory
  // Views into the text given to Split(), which must outlive this struct.
  std::vector<std::string_view> components;
  bool trailing_separator = false;
};

SplitPath Split(std::string_view stored) {
  SplitPath out;
  // Only two backslashes mark a UNC name; a path starting with two slashes is taken as an absolute
  // Linux path.
  if (stored.size() >= 2 && stored[0] == '\\' && stored[1] == '\\') {
    out.error = kDosPathNotFound;  // UNC names have no mapping
    return out;
  }
  std::string_view rest = stored;
  if (HasDriveLetter(stored)) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(stored[0])));
    std::string var = "ZELMOR_DRIVE_";
    var += letter;
    const char* value = std::getenv(var.c_str());
    if (value == nullptr || *value == '\0') {
      out.error = kDosPathNotFound;
      return out;
    }
    out.root = value;
    if (out.root.back() != '/') out.root += '/';
    // What follows the colon is always placed under the drive's directory, so C:foo and C:\foo map
    // to the same file.
    rest.remove_prefix(2);
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    out.root = "/";
  }
  out.trailing_separator = !rest.empty() && IsSeparator(rest.back());
  size_t pos = 0;
  while (pos < rest.size()) {
    size_t end = pos;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    // Skips the empty pieces between repeated separators: a//b gives a and b.
    if (end > pos) out.components.push_back(rest.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

std::string Join(const std::string& base, std::string_view name) {
  if (base.empty()) return std::string(name);
  if (base.back() == '/') return base + std::string(name);
  return base + "/" + std::string(name);
}

// Appends in place: the path of every open is built this way, so it is
// worth not making a string per component.
void Append(std::string& base, std::string_view name) {
  if (!base.empty() && base.back() != '/') base += '/';
  base += name;
}

std::string JoinAll(const SplitPath& split) {
  std::string native;
  // Allows one separator per component, and the reserve below adds one more for the slash Finish()
  // may append.
  size_t size = split.root.size() + split.components.size();
  for (std::string_view component : split.components) size += component.size();
  native.reserve(size + 1);
  native = split.root;
  for (std::string_view component : split.components) Append(native, component);
  return native;
}

std::string Finish(const SplitPath& split, std::string&& native) {
  if (native.empty()) return ".";
  if (split.trailing_separator && native.back() != '/') native += '/';
  return native;
}

}  // namespace

bool HasDriveLetter(std::string_view stored) {
  return stored.size() >= 2 && stored[1] == ':' &&
         std::isalpha(static_cast<unsigned char>(stored[0]));
}

std::string FindEntryNoCase(const std::string& native_dir, std::string_view name) {
  // An empty directory is what a relative path starts from, so it means the current one.
  DIR* dir = opendir(native_dir.empty() ? "." : native_dir.c_str());
  if (dir == nullptr) return {};
  std::string best;
  while (dirent* entry = readdir(dir)) {
    std::string_view candidate(entry->d_name);
    // An exact match ends the scan at once, even if another spelling was met earlier, because
    // readdir gives no useful order.
    if (candidate == name) {
      best = candidate;
      break;
    }
    // Several spellings of one name: take the smallest for a stable answer.
    if (EqualNoCase(candidate, name) && (best.empty() || candidate < best)) {
      best = candidate;
    }
  }
  closedir(dir);
  return best;
}

MappedPath MapPathLexically(std::string_view stored) {
  MappedPath result;
  SplitPath split = Split(stored);
  if (split.error != 0) {
    result.error = split.error;
    return result;
  }
  result.native = Finish(split, JoinAll(split));
  return result;
}

MappedPath MapPath(std::string_view stored) {
  MappedPath result;
  // An empty name is an error here, while the lexical mapping turns it into the current directory.
  if (stored.empty()) {
    result.error = kDosFileNotFound;
    return result;
  }
  SplitPath split = Split(stored);
  if (split.error != 0) {
    result.error = split.error;
    return result;
  }
  std::string native = JoinAll(split);
  // A path already spelled as on disk costs one lstat and no directory scan.
  if (Exists(native.empty() ? "." : native)) {
    result.native = Finish(split, std::move(native));
    return result;
  }
  // Walk the components, matching each without regard to case while the
  // directories exist; the rest is taken as written.
  native = split.root;
  bool resolving = true;
  for (std::string_view component : split.components) {
    // Dot components are appended unmatched, and so is everything after the first missing name.
    if (!resolving || component == "." || component == "..") {
      native = Join(native, component);
      continue;
    }
    std::string exact = Join(native, component);
    // Tried before the scan, so an exact spelling wins at every level.
    if (Exists(exact)) {
      native = exact;
      continue;
    }
    std::string found = FindEntryNoCase(native, component);
    if (found.empty()) {
      // If only Fido exists, C:\FIDO\NewDir\X.TXT becomes Fido/NewDir/X.TXT under the root: FIDO
      // is matched, NewDir is missing, and X.TXT is added without a lookup.
      resolving = false;
      native = exact;
    } else {
      native = Join(native, found);
    }
  }
  result.native = Finish(split, std::move(native));
  return result;
}

std::string AbsoluteNativePath(std::string_view stored) {
  MappedPath mapped = MapPath(stored);
  std::string native = mapped.error == 0 ? mapped.native : std::string(stored);
  if (native.empty() || native.front() == '/') return native;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return native;
  std::string dir = cwd;
  if (dir.back() != '/') dir += '/';
  while (native.rfind("./", 0) == 0) native.erase(0, 2);
  // In /work, ./out becomes /work/out, but ../out becomes /work/../out, as parent steps are not
  // folded.
  return dir + native;
}

}  // namespace zelmor::platform
