/*
 * Keeps the numbered program texts in one process-wide table and moves them between source lines,
 * table and compiled file. CompileLanguageFile goes from the source through ParseSource into the
 * table and then through Encode to disk; LoadLanguageFile takes the way back through Decode,
 * started by the first LanguageText call. Both work on the state behind Program(), whose two flags
 * decide whether a lookup reads the table, tries the file or returns the missing text. The
 * directory has to be set before the first lookup, because a failed load is remembered until
 * FreeLanguageTable.
 */
#include "config/language_table.h"

// Compiled language file "zlmlng.zlm", all numbers little-endian:
//
//   offset    size  content
//   0         14    header: "ZELMORLANG", data level 14 (u16), count 4000 (u16)
//   14        var   4000 entries in number order: length L (u8, 0 = absent),
//                   then L bytes of text (code page 437, CR LF inside)
//   end - 14  14    the same header again
//
// The whole file may hold at most 65500 bytes.

#include <algorithm>

#include "baselib/zllib.h"
#include "config/data_file_header.h"
#include "config/text_file.h"
#include "config/tosser_base.h"
#include "msgstore/file_tools.h"
#include "platform/env.h"
#include "platform/file.h"

namespace {

// The compiled file stores a length in one byte, so 255 is the longest text it can hold.
constexpr size_t kMaxTextLength = 255;

// load_pending true lets the next lookup try the file. Both flags false means a load was tried and
// failed.
struct ProgramTable {
  LanguageTable table;
  bool loaded = false;
  bool load_pending = true;
  std::string directory;
};

ProgramTable& Program() {
  static ProgramTable program;
  return program;
}

std::string MissingText(int32_t n) {
  return "zlmlng[" + std::to_string(n) + "] missing";
}

// The quoted parts of the text side of a source line.
std::string QuotedText(std::string_view rest) {
  // A comma only sets pending_break, and the break is written when another quoted part follows:
  // "a",,"b" gives one CR LF, and a comma before the first part or after the last gives none.
  std::string text;
  bool any_part = false;
  bool pending_break = false;
  size_t i = 0;
  while (i < rest.size()) {
    char c = rest[i];
    if (c == ',' && any_part) {
      pending_break = true;
      ++i;
      continue;
    }
    if (c != '"') {
      ++i;
      continue;
    }
    size_t end = rest.find('"', i + 1);
    // An unclosed quote takes the rest of the line; i then lands past the end and the loop stops.
    if (end == std::string_view::npos) end = rest.size();
    if (pending_break) text += "\r\n";
    text += rest.substr(i + 1, end - i - 1);
    any_part = true;
    pending_break = false;
    i = end + 1;
  }
  return text;
}

void Log(int16_t level, const std::string& text, uint16_t detail) {
  LogHook(level, text, detail);
}

enum class ReadStage { kOk, kOpen, kRead };

// Reads the file; a file above the limit is read only one byte past it.
ReadStage ReadWholeFile(const std::string& path, std::vector<std::byte>* data) {
  zelmor::platform::File file;
  if (file.Open(path, zelmor::platform::OpenMode::kReadOnly) != 0) {
    return ReadStage::kOpen;
  }
  int64_t size = 0;
  if (file.Size(&size) != 0) return ReadStage::kRead;
  // The extra byte lets the caller tell a file of exactly 65500 bytes from a longer one, which
  // arrives as 65501, without reading a huge file into memory.
  size = std::min<int64_t>(size, kMaxLanguageFileSize + 1);
  data->resize(static_cast<size_t>(size));
  size_t done = 0;
  // An empty file skips the read and counts as kOk; LoadLanguageFile rejects it itself. A short
  // read is an error.
  if (!data->empty() &&
      (file.Read(data->data(), data->size(), &done) != 0 || done != data->size())) {
    return ReadStage::kRead;
  }
  (void)file.Close();
  return ReadStage::kOk;
}

}  // namespace

std::string LanguageTable::Text(int32_t n) const {
  // Numbers start at 1 and the array at 0, so the range test must come before the index is used.
  if (n < 1 || n > kLanguageTextCount || !texts_[n - 1]) return MissingText(n);
  return *texts_[n - 1];
}

bool LanguageTable::Has(int32_t n) const {
  return n >= 1 && n <= kLanguageTextCount && texts_[n - 1].has_value();
}

void LanguageTable::Set(int32_t n, std::string text) {
  if (n < 1 || n > kLanguageTextCount) return;
  if (text.size() > kMaxTextLength) text.resize(kMaxTextLength);
  texts_[n - 1] = std::move(text);
}

void LanguageTable::Clear() {
  for (auto& t : texts_) t.reset();
}

size_t LanguageTable::CountPresent() const {
  size_t n = 0;
  for (const auto& t : texts_) n += t.has_value() ? 1 : 0;
  return n;
}

std::optional<LanguageLine> ParseLanguageLine(std::string_view raw) {
  std::string line = TRIM(raw);
  if (line.empty() || line[0] == ';') return std::nullopt;
  size_t eq = line.find('=');
  if (eq == std::string::npos) return std::nullopt;
  // The number is taken from at most ten characters before the "=".
  std::string number_part = line.substr(0, std::min<size_t>(eq, 10));
  int32_t number = 0;
  if (!STR2LONG(number_part, number)) return std::nullopt;
  std::string text = QuotedText(std::string_view(line).substr(eq + 1));
  // Because an empty text yields nothing, a line such as 5 = "" leaves an earlier text 5 in place
  // instead of erasing it.
  if (text.empty()) return std::nullopt;
  if (text.size() > kMaxTextLength) text.resize(kMaxTextLength);
  return LanguageLine{number, std::move(text)};
}

void LanguageTable::ParseSource(const std::vector<std::string>& lines) {
  for (const std::string& raw : lines) {
    std::optional<LanguageLine> line = ParseLanguageLine(raw);
    // ParseLanguageLine passes on whatever number it read, so the range is tested here.
    if (line && line->number >= 1 && line->number <= kLanguageTextCount) {
      Set(line->number, std::move(line->text));
    }
  }
}

std::vector<std::byte> LanguageTable::Encode() const {
  std::vector<std::byte> records;
  for (const auto& t : texts_) {
    // Absent and empty texts both become length 0, so an empty text comes back from Decode as
    // absent.
    size_t len = t ? t->size() : 0;
    records.push_back(static_cast<std::byte>(len));
    for (size_t i = 0; i < len; ++i) {
      records.push_back(static_cast<std::byte>((*t)[i]));
    }
  }
  return BuildDataFile(kLanguageSignature, kLanguageTextCount, records);
}

LanguageTable::DecodeResult LanguageTable::Decode(
    std::span<const std::byte> file, uint16_t* level) {
  DataFileHeader header;
  if (!DecodeDataFileHeader(file, &header)) return DecodeResult::kShort;
  *level = header.data_level;
  if (!header.HasSignature(kLanguageSignature)) return DecodeResult::kBadSignature;
  if (header.data_level != kDataLevel) return DecodeResult::kBadLevel;
  if (header.count > kLanguageTextCount) return DecodeResult::kBadCount;
  // The table is emptied only after the header has passed each test; a refused file leaves the old
  // texts untouched.
  Clear();
  size_t pos = kDataFileHeaderSize;
  for (int n = 1; n <= header.count && pos < file.size(); ++n) {
    size_t len = static_cast<uint8_t>(file[pos]);
    // An entry reaching past the end of the data is dropped and ends the loop; the entries before
    // it stay.
    if (pos + 1 + len > file.size()) break;
    if (len > 0) {
      std::string text(reinterpret_cast<const char*>(file.data() + pos + 1), len);
      texts_[n - 1] = std::move(text);
    }
    pos += 1 + len;
  }
  return DecodeResult::kOk;
}

// The file name is appended without a separator, so dir must end with one.
void SetLanguageDirectory(std::string dir) { Program().directory = std::move(dir); }

std::string LanguageDirectory() {
  if (!Program().directory.empty()) return Program().directory;
  return zelmor::platform::OwnExecutableDirectory();
}

LanguageTable& ProgramLanguageTable() { return Program().table; }

bool LanguageTableLoaded() { return Program().loaded; }

std::string LanguageText(int32_t n) {
  ProgramTable& p = Program();
  if (p.load_pending) {
    if (!p.loaded) p.loaded = LoadLanguageFile();
    // Cleared after a failure too, so a missing file is logged once and not at each lookup.
    p.load_pending = false;
  }
  if (!p.loaded) return MissingText(n);
  return p.table.Text(n);
}

// Fills the table and reports the result, but leaves both flags alone; LanguageText stores the
// result in loaded.
bool LoadLanguageFile() {
  std::string path = LanguageDirectory() + "zlmlng.zlm";
  if (!FileExists(path)) {
    Log(-1, "kein Sprachfile vorhanden (" + path + ")", 4);
    return false;
  }
  if (g_debug) Log(0, "Loading Language File (" + path + ")", 1);
  std::vector<std::byte> data;
  ReadStage stage = ReadWholeFile(path, &data);
  if (stage == ReadStage::kRead) {
    Log(-1, "Read Error: Language File zlmlng.zlm", 255);
    return false;
  }
  if (stage == ReadStage::kOpen) {
    Log(-1, "Open Error: Languagefile zlmlng.zlm", 255);
    return false;
  }
  if (data.empty()) {
    Log(-1, "Open Error: Languagefile zlmlng.zlm", 255);
    return false;
  }
  if (data.size() > kMaxLanguageFileSize) {
    Log(-1, "Internal Error: Language File too long", 255);
    EndProgramNow(0);
  }
  uint16_t level = 0;
  LanguageTable::DecodeResult r = Program().table.Decode(data, &level);
  if (r == LanguageTable::DecodeResult::kOk) return true;
  // A bad count gets this line alone; the other refusals add a second line with the reason.
  Log(-1, "Wrong language file version", 4);
  if (r == LanguageTable::DecodeResult::kBadSignature ||
      r == LanguageTable::DecodeResult::kShort) {
    Log(-1, "   not a Zelmor language file", 4);
  } else if (r == LanguageTable::DecodeResult::kBadLevel) {
    Log(-1, "Version found " + std::to_string(level) + ", version expected 14", 4);
  }
  return false;
}

void CompileLanguageFile(const std::string& source) {
  if (!FileExists(source)) {
    Log(-1, "Sprachfile " + source + " nicht vorhanden", 4);
    return;
  }
  // Freed before reading, so an unreadable source leaves an empty table with load_pending set, and
  // the next lookup tries the compiled file.
  FreeLanguageTable();
  std::vector<std::string> lines;
  int error = 0;
  if (!ReadTextLines(source, &lines, &error)) {
    Log(-1, "Error: beim lesen von: " + source + " -" + DosErrorText(error), 1);
    return;
  }
  ProgramTable& p = Program();
  p.table.ParseSource(lines);
  (void)WriteLanguageFile(source);
  // The texts just read are used in this run, whether the write worked.
  p.loaded = true;
  p.load_pending = false;
}

bool WriteLanguageFile(const std::string& name) {
  std::string file_name = FORCEEXTENSION(name, "zlm");
  // Two headers and 4000 length bytes take 4028 bytes, which leaves 61472 for the texts
  // themselves.
  std::vector<std::byte> data = Program().table.Encode();
  // A file the loader would refuse is never written; the old one stays.
  if (data.size() > kMaxLanguageFileSize) {
    Log(-1, "Internal Error: Language File too long", 255);
    return false;
  }
  int error = WriteFileAtomic(
      file_name, std::string_view(reinterpret_cast<const char*>(data.data()),
                                  data.size()));
  if (error != 0) {
    Log(-1, "Error: beim schreiben von " + file_name + " -" + DosErrorText(error),
        4);
    return false;
  }
  return true;
}

void FreeLanguageTable() {
  ProgramTable& p = Program();
  p.table.Clear();
  p.loaded = false;
  p.load_pending = true;
}
