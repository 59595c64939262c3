#pragma once

// The one INI-file class of the suite: sections of keys, read whole at
// construction, looked up without regard to ASCII case, rewritten whole when
// done after a change.
//
// Text format: "[" name "]" starts a section; any other line is key "=" value
// (the key kept exactly as written, the value trimmed); lines starting with
// ";" are comments. The rewrite starts with "; created dd.mm.yy" and ends its
// lines with CR LF. The rewrite goes through "name.tmp" and a rename, so a
// failed write leaves the old file as it was.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Log hook of the INI code: level -1 marks an error, 0 a normal line. Values
// are never passed to it (they may hold passwords).
using IniLogHook = std::function<void(int level, const std::string& text)>;

// Replaces a whole file: writes "<native name>.tmp", commits it and renames
// it over the file, which keeps its permissions (new_mode for a new file).
// On any failure the old file is left as it was and no .tmp stays behind.
// Returns a DOS error number (0 = done). Shared by every whole-file rewrite.
[[nodiscard]] int ReplaceFileAtomically(std::string_view stored_path, std::string_view contents,
                                        unsigned new_mode = 0644);

struct IniKey {
  std::string Key;    // as read or first written (letter case kept)
  std::string Value;  // trimmed when read from the file
};

struct IniSection {
  std::string Name;
  std::vector<IniKey> Keys;  // file order
};

class IniFile {
 public:
  static constexpr size_t kMaxItems = 16380;  // sections per file, keys per section
  static constexpr size_t kMaxText = 255;     // line, name, key and value length

  // Reads the file; a missing or unreadable file gives an empty object. A key
  // line before the first section is logged (file name, key, line number) and
  // skipped. file_name is a stored (DOS or Linux) path.
  static IniFile Load(std::string file_name, IniLogHook log = {});
  // An empty object for the name; nothing is read.
  static IniFile Init(std::string file_name, IniLogHook log = {});

  IniFile(IniFile&& other) noexcept;
  IniFile& operator=(IniFile&& other) noexcept;
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;
  ~IniFile();  // Done()

  // Rewrites the file when modified, then frees everything (the object is
  // empty afterwards). False only when a needed rewrite failed; the old file
  // is then kept and the failure logged as an error.
  bool Done();

  // Removes the first matching key of the first matching section.
  bool DeleteKey(std::string_view section, std::string_view key);
  // Removes the first matching section with its keys.
  bool DeleteSection(std::string_view section);

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view default_value) const;
  char ReadChar(std::string_view section, std::string_view key, char default_value) const;
  // Strict decimal (or "$" hex) conversion; default when it does not convert.
  int32_t ReadLong(std::string_view section, std::string_view key, int32_t default_value) const;
  // A flag is on when its trimmed value is "1"; absent keys give default.
  bool ReadFlag(std::string_view section, std::string_view key, bool default_value = false) const;

  // Adds the section and key when absent; replaces a differing value (the
  // key keeps its spelling). Modified only when something changed.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteChar(std::string_view section, std::string_view key, char ch);
  void WriteLong(std::string_view section, std::string_view key, int32_t value);
  void WriteFlag(std::string_view section, std::string_view key, bool on);
  // Always appends a new key, also when the key exists (repeated keys).
  void AddString(std::string_view section, std::string_view key, std::string_view value);

  bool SectionExists(std::string_view section) const;
  // Name of the n-th section (1-based); empty when n is out of range.
  std::string SectionName(int32_t n) const;
  // The n-th (1-based) occurrence of key in the first matching section.
  bool ReadNth(std::string_view section, std::string_view key, int32_t n, std::string& value) const;

  // Whole-file view for loaders that walk every section and key.
  const std::vector<IniSection>& sections() const { return sections_; }
  size_t section_count() const { return sections_.size(); }
  const std::string& file_name() const { return file_name_; }
  bool modified() const { return modified_; }
  // Permissions of a newly created file (0600 for files with passwords); a
  // rewrite of an existing file keeps that file's permissions.
  void set_new_file_mode(unsigned mode) { new_file_mode_ = mode; }

  // The text the rewrite writes, with the given "dd.mm.yy" date.
  std::string Render(std::string_view date) const;
  // Today as "dd.mm.yy" (the library clock).
  static std::string TodayText();

  // Compares two names the INI way: ASCII letters without regard to case,
  // everything else exactly.
  static bool SameName(std::string_view a, std::string_view b);

 private:
  IniFile(std::string file_name, IniLogHook log);
  void Parse(std::string_view text);
  IniSection* FindSection(std::string_view name);
  const IniSection* FindSection(std::string_view name) const;
  IniSection* AddSection(std::string_view name);
  bool RewriteFile();
  void Log(int level, const std::string& text) const;

  std::string file_name_;
  IniLogHook log_;
  std::vector<IniSection> sections_;
  bool modified_ = false;
  unsigned new_file_mode_ = 0644;
  mutable size_t cache_ = static_cast<size_t>(-1);  // last section found
};
