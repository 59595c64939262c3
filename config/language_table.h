#pragma once

// The numbered texts of the language file. The sysop edits the source
// "zlmlng.cfg"; it is compiled into "zlmlng.zlm" (both in the program
// directory), which the first lookup loads.
//
// Source lines: number "=" and the text made of every quoted part, a ","
// between two parts adding CR LF; ";" starts a comment line.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kLanguageTextCount = 4000;
inline constexpr size_t kMaxLanguageFileSize = 65500;

class LanguageTable {
 public:
  // Text n; "zlmlng[" n "] missing" when absent, out of range or unloaded.
  std::string Text(int32_t n) const;
  bool Has(int32_t n) const;
  void Set(int32_t n, std::string text);  // 1..4000, cut to 255
  void Clear();
  size_t CountPresent() const;

  // Source lines into the table (entries not named keep their text).
  void ParseSource(const std::vector<std::string>& lines);
  // The compiled file: header, 4000 length-prefixed texts, header.
  std::vector<std::byte> Encode() const;

  enum class DecodeResult { kOk, kBadSignature, kBadLevel, kBadCount, kShort };
  DecodeResult Decode(std::span<const std::byte> file, uint16_t* level);

 private:
  std::array<std::optional<std::string>, kLanguageTextCount> texts_;
};

// One source line: the number and text, nullopt for a comment, a line
// without a number, or an empty text.
struct LanguageLine {
  int32_t number = 0;
  std::string text;
};
std::optional<LanguageLine> ParseLanguageLine(std::string_view line);

// --- the program's table ---

// Where the language files lie: the run object's program directory; empty
// means the directory of the program file.
void SetLanguageDirectory(std::string dir);
std::string LanguageDirectory();

// Loads the table on the first call (until FreeLanguageTable).
std::string LanguageText(int32_t n);
bool LoadLanguageFile();
// Compiles the source into the table and writes the compiled file.
void CompileLanguageFile(const std::string& source);
// Writes the table under name with the extension "zlm"; false on failure.
bool WriteLanguageFile(const std::string& name);
void FreeLanguageTable();
bool LanguageTableLoaded();
LanguageTable& ProgramLanguageTable();
