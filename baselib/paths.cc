// Taking file names apart and putting them together.

#include "baselib/paths.h"

#include <filesystem>
#include <system_error>

#include "baselib/text_internal.h"

namespace zllib {
namespace {

// Used twice: as the longest result of JUSTFILENAME and as the distance HasExtension looks ahead
// for a separator.
constexpr size_t kMaxFileNameLength = 64;
constexpr size_t kMaxDriveRelativeLength = 100;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A zero byte ends a component too, so LastComponentEnd also splits there.
bool IsComponentEnd(char c) { return c == '\0' || c == ':' || IsSeparator(c); }

// Index of the last component end, or npos.
size_t LastComponentEnd(std::string_view name) {
  for (size_t i = name.size(); i-- > 0;) {
    if (IsComponentEnd(name[i])) return i;
  }
  return std::string_view::npos;
}

// The extension's dot is the last "."; one followed by a directory separator
// within 64 characters belongs to a directory name.
bool HasExtension(std::string_view name, size_t& dot) {
  // `dot` is meaningful only when the result is true. In "C:\DIR.X\FILE" the last dot is followed
  // by "X\FILE", so there is no extension; "name." has one, which is empty.
  dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view behind = name.substr(dot + 1, kMaxFileNameLength);
  return behind.find_first_of("\\/") == std::string_view::npos;
}

std::string AddBackslash(std::string_view dir) {
  std::string r(dir);
  // Nothing is added behind a separator or a colon, so "C:" stays drive-relative.
  if (!r.empty() && !IsComponentEnd(r.back())) r += '\\';
  return r;
}

// Keeps up to eight characters before the last dot and three behind it. ".." survives because its
// first dot counts as the name and its second as the start of an empty extension.
std::string CleanFileName(std::string_view name) {
  size_t dot = 0;
  if (!HasExtension(name, dot)) return std::string(name.substr(0, 8));
  std::string r(name.substr(0, dot > 8 ? 8 : dot));
  r += '.';
  r.append(name.substr(dot + 1, 3));
  return r;
}

}  // namespace
}  // namespace zllib

std::string FORCEEXTENSION(std::string_view name, std::string_view ext) {
  name = zllib::Cut(name);
  size_t dot = 0;
  std::string r;
  if (zllib::HasExtension(name, dot)) {
    // The dot is kept here, as `ext` comes without one.
    r.assign(name.substr(0, dot + 1));
  } else {
    r.assign(name);
    r += '.';
  }
  r.append(zllib::Cut(ext));
  // A 255-character name without an extension is already at the limit, so the cut removes
  // everything just appended.
  return zllib::CutResult(std::move(r));
}

std::string JUSTEXTENSION(std::string_view name) {
  name = zllib::Cut(name);
  size_t dot = 0;
  if (!zllib::HasExtension(name, dot)) return {};
  return std::string(name.substr(dot + 1));
}

std::string JUSTFILENAME(std::string_view name) {
  name = zllib::Cut(name);
  size_t end = zllib::LastComponentEnd(name);
  // With a trailing separator this equals the length of the name, and the result is empty.
  size_t begin = end == std::string_view::npos ? 0 : end + 1;
  return std::string(name.substr(begin, zllib::kMaxFileNameLength));
}

std::string JUSTPATHNAME(std::string_view name) {
  name = zllib::Cut(name);
  size_t i = name.find_last_of(":\\/");
  if (i == std::string_view::npos) return {};
  // Keeps a lone leading separator, so "/f" gives "/", and ensures that the next test can read
  // name[i - 1].
  if (i == 0) return std::string(name.substr(0, 1));
  // "C:\" and "C:" keep their form; "C:\DIR\" loses the trailing separator.
  if (zllib::IsSeparator(name[i]) && name[i - 1] != ':') {
    return std::string(name.substr(0, i));
  }
  return std::string(name.substr(0, i + 1));
}

std::string CLEANPATHNAME(std::string_view path) {
  path = zllib::Cut(path);
  std::string result;
  // Works from right to left: each round puts the shortened last component and then its separator
  // in front of `result`, and drops both from `path`. No component grows, so the result is no
  // longer than the input and needs no cut.
  while (true) {
    size_t end = zllib::LastComponentEnd(path);
    if (end == std::string_view::npos) {
      return zllib::CleanFileName(path) + result;
    }
    result.insert(0, zllib::CleanFileName(path.substr(end + 1)));
    result.insert(result.begin(), path[end]);
    path = path.substr(0, end);
  }
}

std::string FULLPATHNAME(std::string_view name) {
  name = zllib::Cut(name);
  size_t colon = name.find(':');
  // The colon is tested first: "C:\X" is returned as it is, while "c:Y.TXT" becomes "C:\Y.TXT".
  if (colon != std::string_view::npos) {
    if (colon + 1 < name.size() && zllib::IsSeparator(name[colon + 1])) {
      return std::string(name);
    }
    // No directory per drive on Linux: a drive-relative name starts at the
    // drive's root.
    std::string r(1, name.empty() ? ' ' : zllib::UpCase(name[0]));
    r += ":\\";
    r.append(name.substr(colon + 1, zllib::kMaxDriveRelativeLength));
    return zllib::CutResult(std::move(r));
  }
  if (!name.empty() && zllib::IsSeparator(name[0])) return std::string(name);
  // With an error code current_path reports failure without throwing, and the name then comes back
  // as given.
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  if (ec || cwd.empty()) return std::string(name);
  // The root directory already ends in "/", so adding another would give "//file".
  std::string r =
      cwd.front() == '/' ? (cwd.back() == '/' ? cwd : cwd + '/') : zllib::AddBackslash(cwd);
  r.append(name);
  return zllib::CutResult(std::move(r));
}
