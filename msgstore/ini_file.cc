/*
 * Holds an INI file in memory as ordered sections of ordered keys and finds them by name without
 * regard to ASCII case. Load reads the whole file and Parse builds the sections. The Write, Add
 * and Delete methods change memory only and set modified_; Done, which the destructor also calls,
 * then renders the text and has ReplaceFileAtomically swap it for the old file. Comments are not
 * kept in memory, so a rewrite loses them. FindSection remembers its last hit in cache_.
 */
#include "msgstore/ini_file.h"

#include <sys/stat.h>

#include <utility>

#include "baselib/dates.h"
#include "baselib/text.h"
#include "msgstore/msg_log.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/path_map.h"

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// The cast keeps bytes from 0x80 up from counting as negative where char is signed; they would
// otherwise be trimmed like blanks.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsTrimmed(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsTrimmed(s.back())) s.remove_suffix(1);
  return s;
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

std::string Cut(std::string_view s) { return std::string(s.substr(0, IniFile::kMaxText)); }

// First word of s with '[' and ']' as delimiters. A leading delimiter is
// passed over; two delimiters in a row enclose an empty word.
std::string_view SectionWord(std::string_view s) {
  auto is_delim = [](char c) { return c == '[' || c == ']'; };
  size_t i = 0;
  if (i < s.size() && is_delim(s[i])) ++i;
  size_t end = i;
  while (end < s.size() && !is_delim(s[end])) ++end;
  return s.substr(i, end - i);
}

// Whole file as bytes; false when it is missing, a directory or unreadable.
bool ReadWholeFile(const std::string& stored, std::string* text) {
  // Regular files only: a FIFO or device must not hang the start.
  const zelmor::platform::MappedPath mapped = zelmor::platform::MapPath(stored);
  struct stat st;
  if (mapped.error != 0 || ::stat(mapped.native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return false;
  }
  zelmor::platform::File file;
  if (file.Open(stored, zelmor::platform::OpenMode::kReadOnly) != 0) {
    return false;
  }
  text->clear();
  char buffer[16384];
  for (;;) {
    size_t done = 0;
    if (file.Read(buffer, sizeof buffer, &done) != 0) return false;
    if (done == 0) break;
    text->append(buffer, done);
  }
  return true;
}

}  // namespace

// Writes a temporary file beside the target and renames it over the old one at the end, so until
// then the old contents stay in place. Returns 0 or an error code. new_mode counts only when the
// target does not exist yet.
int ReplaceFileAtomically(std::string_view stored_path, std::string_view contents,
                          unsigned new_mode) {
  namespace pf = zelmor::platform;
  const pf::MappedPath mapped = pf::MapPath(stored_path);
  if (mapped.error != 0) return mapped.error;
  const std::string& native = mapped.native;
  unsigned mode = new_mode;
  bool keep_mode = false;
  struct stat st;
  if (::stat(native.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
    keep_mode = true;
  }
  const std::string tmp = native + ".tmp";
  (void)pf::EraseFile(tmp);  // a leftover of a killed run
  pf::File file;
  int err = file.Open(tmp, pf::OpenMode::kCreateExclusive, mode);
  if (err != 0) return err;
  // The mode passed at creation can be narrowed by the umask, for instance 0664 to 0644 under 022;
  // chmod restores the old file's exact bits.
  if (keep_mode) ::chmod(tmp.c_str(), mode);
  err = file.Write(contents.data(), contents.size());
  if (err == 0) err = file.Flush();
  // Close runs even after a failed write, and its own error counts only if there was none before.
  // The rename needs write, flush and close all to have worked.
  const int close_err = file.Close();
  if (err == 0) err = close_err;
  if (err == 0) err = pf::RenameFile(tmp, native);
  if (err != 0) (void)pf::EraseFile(tmp);
  return err;
}

IniFile::IniFile(std::string file_name, IniLogHook log)
    : file_name_(std::move(file_name)), log_(std::move(log)) {}

// Starts empty without looking at the file, so a change followed by Done replaces whatever the
// file held.
IniFile IniFile::Init(std::string file_name, IniLogHook log) {
  return IniFile(std::move(file_name), std::move(log));
}

// A missing or unreadable file gives an empty object and no error. Parse does not set modified_,
// so loading alone causes no rewrite.
IniFile IniFile::Load(std::string file_name, IniLogHook log) {
  IniFile ini(std::move(file_name), std::move(log));
  std::string text;
  if (ReadWholeFile(ini.file_name_, &text)) ini.Parse(text);
  return ini;
}

// Taking modified_ away from the source matters: its destructor calls Done and would otherwise
// write the emptied sections over the file.
IniFile::IniFile(IniFile&& other) noexcept
    : file_name_(std::move(other.file_name_)),
      log_(std::move(other.log_)),
      sections_(std::move(other.sections_)),
      modified_(std::exchange(other.modified_, false)),
      new_file_mode_(other.new_file_mode_),
      cache_(std::exchange(other.cache_, kNone)) {
  other.sections_.clear();
}

IniFile& IniFile::operator=(IniFile&& other) noexcept {
  if (this != &other) {
    // Pending changes belong to the old file name, so they are written before it is replaced.
    // Without the self-assignment test this would empty the object.
    Done();
    file_name_ = std::move(other.file_name_);
    log_ = std::move(other.log_);
    sections_ = std::move(other.sections_);
    other.sections_.clear();
    modified_ = std::exchange(other.modified_, false);
    new_file_mode_ = other.new_file_mode_;
    cache_ = std::exchange(other.cache_, kNone);
  }
  return *this;
}

// Saves pending changes, but the result is lost here; a caller that needs it calls Done first.
IniFile::~IniFile() { Done(); }

void IniFile::Log(int level, const std::string& text) const {
  if (log_) {
    log_(level, text);
  } else {
    MsgLog(static_cast<int16_t>(level), text, 0);
  }
}

// current points into sections_, whose growth can move the elements, so it is set again after each
// push_back. Repeated section and key names are kept as separate entries in file order.
void IniFile::Parse(std::string_view text) {
  IniSection* current = nullptr;
  // Keys under a "[]" header belong to no section: never to the one before.
  bool nameless = false;
  size_t line_number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    pos = end;
    // CR LF counts as one line end, and a lone CR or LF as one too, so that line_number stays
    // right across blank lines.
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
    ++line_number;

    std::string_view line = Trim(raw.substr(0, kMaxText));
    if (line.size() < 2 || line.front() == ';') continue;
    if (line.front() == '[') {
      std::string_view name = Trim(SectionWord(line));
      nameless = name.empty();
      if (nameless) {
        current = nullptr;
        continue;
      }
      if (sections_.size() >= kMaxItems) {
        current = nullptr;  // its keys are not stored either
        continue;
      }
      sections_.push_back(IniSection{std::string(name), {}});
      current = &sections_.back();
      continue;
    }
    size_t eq = line.find('=');
    std::string_view key = line.substr(0, eq);
    std::string_view value =
        eq == std::string_view::npos ? std::string_view() : Trim(line.substr(eq + 1));
    if (current == nullptr) {
      // Lines before the first section and under an empty header are reported. Keys of a section
      // dropped for the limit are skipped in silence, since sections_ is then full and nameless is
      // false.
      if (sections_.empty() || nameless) {
        // The key only, never the value: it may be a password.
        Log(-1, "inifile error in " + file_name_ + " line " + std::to_string(line_number) + ": " +
                    std::string(key));
      }
      continue;
    }
    if (current->Keys.size() < kMaxItems) {
      current->Keys.push_back(IniKey{std::string(key), std::string(value)});
    }
  }
}

bool IniFile::SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

const IniSection* IniFile::FindSection(std::string_view name) const {
  // The cached entry is used only if its name matches; otherwise the search starts at the front,
  // so the first of several equal names is found.
  if (cache_ < sections_.size() && SameName(sections_[cache_].Name, name)) {
    return &sections_[cache_];
  }
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (SameName(sections_[i].Name, name)) {
      cache_ = i;
      return &sections_[i];
    }
  }
  return nullptr;
}

IniSection* IniFile::FindSection(std::string_view name) {
  return const_cast<IniSection*>(std::as_const(*this).FindSection(name));
}

// Returns nullptr when the name is new and the limit is reached. The pointer holds only until
// sections are added or removed.
IniSection* IniFile::AddSection(std::string_view name) {
  if (IniSection* s = FindSection(name)) return s;
  if (sections_.size() >= kMaxItems) return nullptr;
  sections_.push_back(IniSection{Cut(name), {}});
  modified_ = true;
  cache_ = sections_.size() - 1;
  return &sections_.back();
}

namespace {

template <typename Keys>
auto FindKey(Keys& keys, std::string_view key) -> decltype(&keys[0]) {
  for (auto& k : keys) {
    if (IniFile::SameName(k.Key, key)) return &k;
  }
  return nullptr;
}

}  // namespace

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
  IniSection* s = FindSection(section);
  if (s == nullptr) return false;
  for (auto it = s->Keys.begin(); it != s->Keys.end(); ++it) {
    if (SameName(it->Key, key)) {
      s->Keys.erase(it);
      modified_ = true;
      return true;
    }
  }
  return false;
}

bool IniFile::DeleteSection(std::string_view section) {
  // Indexes shift on erase. With X, A, A and the cache at 1, deleting X would leave it on the
  // second A, and FindSection would no longer give the first.
  cache_ = kNone;
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    if (SameName(it->Name, section)) {
      sections_.erase(it);
      modified_ = true;
      return true;
    }
  }
  return false;
}

// A key that is present with an empty value returns the empty text, not the default; ReadChar
// below uses the default in both cases.
std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
  const IniSection* s = FindSection(section);
  if (s != nullptr) {
    if (const IniKey* k = FindKey(s->Keys, key)) return k->Value;
  }
  return std::string(default_value);
}

char IniFile::ReadChar(std::string_view section, std::string_view key, char default_value) const {
  std::string v = ReadString(section, key, {});
  return v.empty() ? default_value : v.front();
}

int32_t IniFile::ReadLong(std::string_view section, std::string_view key,
                          int32_t default_value) const {
  int32_t value = default_value;
  if (!STR2LONG(ReadString(section, key, {}), value)) return default_value;
  return value;
}

// The default applies only to a missing section or key. A key that exists is true for 1 alone, so
// yes or an empty value gives false.
bool IniFile::ReadFlag(std::string_view section, std::string_view key, bool default_value) const {
  const IniSection* s = FindSection(section);
  if (s == nullptr) return default_value;
  const IniKey* k = FindKey(s->Keys, key);
  if (k == nullptr) return default_value;
  return Trim(k->Value) == "1";
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  IniSection* s = AddSection(section);
  if (s == nullptr) return;
  if (IniKey* k = FindKey(s->Keys, key)) {
    // The value is cut before the comparison, so writing the same overlong text twice counts as
    // one change. An equal value leaves modified_ alone and spares the rewrite.
    std::string v = Cut(value);
    if (k->Value != v) {
      k->Value = std::move(v);
      modified_ = true;
    }
    return;
  }
  if (s->Keys.size() >= kMaxItems) return;
  s->Keys.push_back(IniKey{Cut(key), Cut(value)});
  modified_ = true;
}

void IniFile::WriteChar(std::string_view section, std::string_view key, char ch) {
  WriteString(section, key, std::string_view(&ch, 1));
}

void IniFile::WriteLong(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteFlag(std::string_view section, std::string_view key, bool on) {
  WriteString(section, key, on ? "1" : "0");
}

// Appends without looking for the key, so one key can occur several times; ReadNth picks them out
// by position.
void IniFile::AddString(std::string_view section, std::string_view key, std::string_view value) {
  IniSection* s = AddSection(section);
  if (s == nullptr || s->Keys.size() >= kMaxItems) return;
  s->Keys.push_back(IniKey{Cut(key), Cut(value)});
  modified_ = true;
}

bool IniFile::SectionExists(std::string_view section) const {
  return FindSection(section) != nullptr;
}

std::string IniFile::SectionName(int32_t n) const {
  if (n < 1 || static_cast<size_t>(n) > sections_.size()) return {};
  return sections_[n - 1].Name;
}

bool IniFile::ReadNth(std::string_view section, std::string_view key, int32_t n,
                      std::string& value) const {
  value.clear();
  const IniSection* s = FindSection(section);
  if (s == nullptr || n < 1) return false;
  int32_t seen = 0;
  for (const IniKey& k : s->Keys) {
    // Only matching names are counted: with keys a, b, a and n = 2 the third entry is returned.
    if (SameName(k.Key, key) && ++seen == n) {
      value = k.Value;
      return true;
    }
  }
  return false;
}

std::string IniFile::TodayText() { return DATETOSTRING(TODAY()); }

namespace {

// A line break inside a stored text would split it into foreign lines
// (a new section, say) when the file is read again.
void AppendOneLine(std::string* out, std::string_view text) {
  for (char c : text) out->push_back(c == '\r' || c == '\n' ? ' ' : c);
}

}  // namespace

// The first line is a comment that Parse skips on the next load. Lines end in CR LF whatever the
// file had before.
std::string IniFile::Render(std::string_view date) const {
  std::string out = "; created ";
  out += date;
  out += "\r\n\r\n";
  for (const IniSection& s : sections_) {
    out += '[';
    AppendOneLine(&out, s.Name);
    out += "]\r\n";
    for (const IniKey& k : s.Keys) {
      AppendOneLine(&out, k.Key);
      out += '=';
      AppendOneLine(&out, k.Value);
      out += "\r\n";
    }
    out += "\r\n";
  }
  return out;
}

bool IniFile::RewriteFile() {
  const int err = ReplaceFileAtomically(file_name_, Render(TodayText()), new_file_mode_);
  if (err != 0) {
    Log(-1, "inifile write error in " + file_name_ + " (DOS error " + std::to_string(err) +
                "), old file kept");
    return false;
  }
  return true;
}

bool IniFile::Done() {
  bool ok = true;
  if (modified_) ok = RewriteFile();
  // Cleared even after a failed write. The sections are dropped next, and a second Done, such as
  // the destructor's, would otherwise write an empty file over the old one.
  modified_ = false;
  sections_.clear();
  cache_ = kNone;
  return ok;
}
