#include "msgstore/option_store.h"

#include <sys/stat.h>

#include <utility>

#include "platform/file.h"
#include "platform/path_map.h"

namespace {

constexpr size_t kMaxLine = 255;

bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsTrimmed(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsTrimmed(s.back())) s.remove_suffix(1);
  return s;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  }
  return out;
}

// N-th (1-based) word of s; words are runs of characters not in delims.
std::string_view Word(std::string_view s, std::string_view delims, int n) {
  int count = 0;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && delims.find(s[i]) != std::string_view::npos) ++i;
    if (i >= s.size()) break;
    size_t end = i;
    while (end < s.size() && delims.find(s[end]) == std::string_view::npos) ++end;
    if (++count == n) return s.substr(i, end - i);
    i = end;
  }
  return {};
}

// Regular files only: a FIFO or device named by INCLUDE must not hang us.
bool IsPlainFile(const std::string& stored) {
  const zelmor::platform::MappedPath mapped = zelmor::platform::MapPath(stored);
  struct stat st;
  return mapped.error == 0 && ::stat(mapped.native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Lines of a file, each cut to 255 characters; false when it cannot be read.
bool ReadLines(const std::string& stored, std::vector<std::string>* lines) {
  if (!IsPlainFile(stored)) return false;
  zelmor::platform::File file;
  if (file.Open(stored, zelmor::platform::OpenMode::kReadOnly) != 0) return false;
  std::string text;
  char buffer[16384];
  for (;;) {
    size_t done = 0;
    if (file.Read(buffer, sizeof buffer, &done) != 0) return false;
    if (done == 0) break;
    text.append(buffer, done);
  }
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    lines->push_back(text.substr(pos, std::min(end - pos, kMaxLine)));
    pos = end;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  return true;
}

// Rule a: a ";" starts a comment and the rest is trimmed; a line without
// one stays as read.
std::string StripComment(const std::string& line) {
  size_t semi = line.find(';');
  if (semi == std::string::npos) return line;
  return std::string(Trim(std::string_view(line).substr(0, semi)));
}

// Directory part of a stored path, with its separator ("" when none).
std::string DirectoryOf(std::string_view path) {
  size_t cut = path.find_last_of("\\/:");
  if (cut == std::string_view::npos) return {};
  return std::string(path.substr(0, cut + 1));
}

}  // namespace

OptionStore OptionStore::Init(std::string_view file_name, std::span<const std::string> params) {
  OptionStore store;
  for (const std::string& p : params) store.AddLine(p.substr(0, kMaxLine));
  store.ReadFile(std::string(file_name), true, file_name);
  return store;
}

OptionStore OptionStore::InitFromFile(std::string_view file_name,
                                      std::span<const std::string> params) {
  return Init(file_name, params);
}

void OptionStore::AddLine(std::string line) {
  // A repeated line is kept once; a full store drops the rest.
  (void)entries_.Insert(std::move(line));
}

void OptionStore::ReadFile(const std::string& stored, bool follow_includes,
                           std::string_view option_file) {
  std::vector<std::string> lines;
  if (!ReadLines(stored, &lines)) return;
  for (const std::string& raw : lines) {
    std::string line = StripComment(raw);
    if (line.empty()) continue;
    if (follow_includes && Upper(line).starts_with("INCLUDE")) {
      std::string name(Word(line, " ", 2));
      if (name.empty()) continue;
      if (!IsPlainFile(name)) name = DirectoryOf(option_file) + name;
      // Includes do not nest, so a file that includes itself ends here.
      if (IsPlainFile(name)) ReadFile(name, false, option_file);
      continue;
    }
    AddLine(std::move(line));
  }
}

bool OptionStore::Lookup(std::string_view key, std::string& value) const {
  value.clear();
  if (entries_.count() == 0 || key.empty()) return false;
  const std::string k = Upper(key);
  for (const std::string& entry : entries_) {
    std::string t(Trim(entry));
    if (t.size() > 1) {
      size_t eq = t.find('=');
      if (eq != std::string::npos && eq > 0) t[eq] = ':';
    }
    if (!t.empty() && t.front() == '/') t.erase(0, 1);
    if (!t.empty() && t.front() == '-') t.erase(0, 1);

    size_t c = t.find(':');
    if (c == std::string::npos) {
      c = t.find(' ');
      if (c != std::string::npos) {
        t[c] = ':';
      } else {
        t.push_back(':');
        c = t.size() - 1;
      }
    }
    const std::string upper = Upper(t);
    const size_t at = upper.find(k);
    if (at == std::string::npos || at >= c) continue;
    if (Upper(Word(t, " :", 1)) != k) continue;
    if (k.size() + 1 < t.size()) {
      value = std::string(Trim(std::string_view(t).substr(k.size() + 1)));
    }
    return true;
  }
  return false;
}
