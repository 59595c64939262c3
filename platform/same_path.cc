/*
 * Decides whether two stored paths name the same file, also when nothing exists there yet.
 * SamePath maps both to native form and compares device and inode if stat succeeds on both. If it
 * fails on both, Split cuts each path into an existing head and a missing rest, and these are
 * compared in pairs. A path that cannot be mapped equals nothing, not even itself.
 */
#include "platform/same_path.h"

#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/path_map.h"

namespace zelmor::platform {
namespace {

// Empty parts and "." vanish, and ".." removes the part before it or, at the root, nothing:
// "/a/../b//" gives just "b".
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t next = path.find('/', at);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(at, next - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    at = next + 1;
  }
  return parts;
}

std::string Join(const std::vector<std::string>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += "/" + parts[i];
  return out.empty() ? "/" : out;
}

std::string Absolute(const std::string& native) {
  if (!native.empty() && native[0] == '/') return native;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return native;
  return std::string(cwd) + "/" + native;
}

// The normalised absolute path in two parts: the longest existing head,
// resolved (links, case as on disk), and the missing rest as written.
bool Split(std::string_view stored, std::string* head, std::string* rest) {
  MappedPath mapped = MapPath(stored);
  if (mapped.error != 0 || mapped.native.empty()) return false;
  const std::vector<std::string> parts = Components(Absolute(mapped.native));
  size_t n = parts.size();
  // Drops one component at a time from the end until realpath succeeds. With only "/t/Bases" on
  // disk, "/t/Bases/test" gives the head "/t/Bases" and the rest "/test".
  for (; n > 0; --n) {
    char resolved[PATH_MAX];
    if (realpath(Join(parts, n).c_str(), resolved) != nullptr) {
      *head = resolved;
      break;
    }
  }
  if (n == 0) *head = "/";
  rest->clear();
  for (size_t i = n; i < parts.size(); ++i) *rest += "/" + parts[i];
  return true;
}

}  // namespace

bool SamePath(std::string_view a, std::string_view b) {
  MappedPath ma = MapPath(a);
  MappedPath mb = MapPath(b);
  if (ma.error != 0 || mb.error != 0 || ma.native.empty() || mb.native.empty()) return false;
  struct stat sa, sb;
  const bool has_a = stat(ma.native.c_str(), &sa) == 0;
  const bool has_b = stat(mb.native.c_str(), &sb) == 0;
  if (has_a && has_b) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // A path that exists cannot name the same file as one that does not.
  if (has_a != has_b) return false;
  std::string head_a, rest_a, head_b, rest_b;
  if (!Split(a, &head_a, &rest_a) || !Split(b, &head_b, &rest_b)) return false;
  return head_a == head_b && strcasecmp(rest_a.c_str(), rest_b.c_str()) == 0;
}

}  // namespace zelmor::platform
