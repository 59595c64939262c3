/*
 * Keeps archiver command templates for three platforms, moves them to and from an INI file and
 * expands the DOS ones into commands. FillDefaultPackers only marks kinds as pending and stores a
 * lookup; the first access through Dos() or the DOS table() runs that lookup once for the kind.
 * Both builders get a template from TemplateOf, collect the values in a Substitution and expand
 * them with Substitute, the text form over the whole template, the argument form word by word.
 * Code that resets the tables has to drop the pending flags first, since access alone starts a
 * search. Reading the field dos directly resolves nothing.
 */
#include "config/packer_defs.h"

#include <map>

#include "baselib/zllib.h"
#include "config/settings.h"
#include "config/tosser_base.h"
#include "msgstore/file_tools.h"
#include "msgstore/ini_file.h"
#include "platform/path_map.h"
#include "platform/process.h"

namespace {

// Limit for stored templates and for the expanded text form alike. The argument vector is not cut,
// so long paths reach the archiver whole.
constexpr size_t kMaxCommand = 255;
constexpr size_t kMaxListSign = 8;
constexpr std::string_view kGlobSection = "GLOB_PACKERDEF";

std::string Cut(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

// Guards the index kind - 1 used throughout; kind 0 would wrap to a huge size_t.
bool ValidKind(int kind) { return kind >= 1 && kind <= kArchiverKindCount; }

// What the placeholders become; any other "%x" stays as it is.
struct Substitution {
  std::string archive, files, target;
  bool is_add = false;
};

// Appends to out in a single pass, so text put in for a placeholder is not scanned again: an
// archive named "a%f.zip" keeps its "%f".
void Substitute(std::string_view text, const Substitution& s, std::string* out) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A percent sign at the very end has no letter after it and is copied like ordinary text.
    if (c != '%' || i + 1 == text.size()) {
      out->push_back(c);
      continue;
    }
    // Clearing bit 0x20 folds lower case into upper case, so "%a" and "%A" are the same
    // placeholder.
    char code = static_cast<char>(text[i + 1] & ~0x20);
    if (code == 'A') {
      *out += s.archive;
    } else if (code == 'F') {
      *out += s.is_add ? s.files : std::string("*.*");
    } else if (code == 'P') {
      *out += s.is_add ? std::string("%P") : s.target;
    } else {
      // Both characters are consumed together, so the second one cannot open a placeholder: "%%a"
      // comes out as "%%a", not as a percent sign and the archive name.
      out->push_back('%');
      out->push_back(text[i + 1]);
    }
    ++i;
  }
}

// The template of a kind, empty when none can be built from it.
std::string TemplateOf(int kind, bool is_add, const PackerTables& tables) {
  const PackerDef* def = tables.Dos(kind);
  if (def == nullptr) return {};
  const std::string& t = is_add ? def->Add : def->Extract;
  // Three characters or fewer count as no template. BuildPackerCommand relies on this when it
  // looks at the first two characters without a length check.
  if (t.size() <= 3) return {};
  return t;
}

// The kind must be valid before the call, because the entry returned by Dos() is used without a
// null check. Both builders test it first.
Substitution MakeSubstitution(int kind, std::string_view second, bool use_list, bool is_add,
                              std::string_view archive, const PackerTables& tables) {
  Substitution s;
  s.is_add = is_add;
  s.archive = std::string(archive);
  // The sign is glued to the name without a blank: "@" and "PKT.LST" give "@PKT.LST".
  s.files = use_list ? tables.Dos(kind)->ListSign + std::string(second) : std::string(second);
  // An empty target means the directory the archiver runs in.
  s.target = second.empty() ? std::string(".") : std::string(second);
  return s;
}

// The path becomes the first part of a template that is split into words later, so a blank in it
// has to be enclosed.
std::string QuoteIfBlank(const std::string& path) {
  return path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
}

// One row of the defaults: the programs searched and the options that
// follow the name under which each was found. A second program (an
// extract-only tool) stands in for the extract command when the first is
// missing.
struct DefaultRow {
  int kind;
  std::string_view add_program;  // empty: the kind adds nothing by default
  // Starts with a blank because it is appended directly to the program path: "/x/zip" and " -j -q
  // %a %f" give "/x/zip -j -q %a %f".
  std::string_view add_options;
  std::string_view extract_program;
  std::string_view extract_options;
  std::string_view list_sign;
  std::string_view fallback_extract_program;
  std::string_view fallback_extract_options;
};

// Extract forms never restore stored paths: unzip -j, the "e" commands,
// lha's "i". Info-ZIP, arc, lha and zoo take no list files here, so their
// list sign is empty and each packet is added by its own call.
constexpr DefaultRow kDefaults[] = {
    {1, "zip", " -j -q %a %f", "unzip", " -j -o -qq %a -d %p", "", "", ""},
    {2, "arj", " a -e -y %a %f", "arj", " e -y %a %p", "!", "7z", " e -y -bd -aoa %a -o%p"},
    {3, "arc", " a %a %f", "arc", " e %a", "", "", ""},
    {4, "lha", " aq %a %f", "lha", " eifq %a", "", "7z", " e -y -bd -aoa %a -o%p"},
    {5, "lha", " aq %a %f", "lha", " eifq %a", "", "7z", " e -y -bd -aoa %a -o%p"},
    {6, "rar", " a -ep -y -idq -cfg- %a %f", "rar", " e -o+ -y -idq -cfg- %a %p/", "@", "unrar",
     " e -o+ -y %a %p/"},
    {7, "sqz", " a %a %f", "sqz", " e /o1 %a %f %p", "@", "", ""},
    {8, "uuc", " a -bf %a %f", "uuc", " e -bf %a %f #%p", "@", "", ""},
    {10, "zoo", " a %a %f", "zoo", " xO %a", "", "", ""},
};

// 7z makes and reads zip archives when Info-ZIP is not installed.
constexpr DefaultRow kZipBy7z = {
    1, "7z", " a -tzip -y -bd %a %f", "7z", " e -y -bd -aoa %a -o%p", "", "", ""};

// Names the programs of the row itself, once when both are the same, for example "Packer zip oder
// unzip nicht gefunden". Fallback programs are not mentioned.
std::string MissingText(const DefaultRow& row) {
  if (row.add_program == row.extract_program) {
    return "Packer " + std::string(row.add_program) + " nicht gefunden";
  }
  return "Packer " + std::string(row.add_program) + " oder " + std::string(row.extract_program) +
         " nicht gefunden";
}

// Fills def from a row; false when its programs are missing.
bool FillFromRow(const DefaultRow& row, const ProgramFinder& find, PackerDef* def) {
  std::string add = find(row.add_program);
  std::string extract = find(row.extract_program);
  // The regular pair is taken only as a whole. If one of the two is missing, the other is ignored
  // and the fallback is tried.
  if (!add.empty() && !extract.empty()) {
    def->Add = Cut(QuoteIfBlank(add) + std::string(row.add_options), kMaxCommand);
    def->Extract = Cut(QuoteIfBlank(extract) + std::string(row.extract_options), kMaxCommand);
    def->ListSign = std::string(row.list_sign);
    return true;
  }
  if (row.fallback_extract_program.empty()) return false;
  std::string fallback = find(row.fallback_extract_program);
  if (fallback.empty()) return false;
  // Only Extract and ListSign are set here. Add keeps what the caller had in it, which is empty
  // for a cleared entry, so the kind can unpack but not pack.
  def->Extract =
      Cut(QuoteIfBlank(fallback) + std::string(row.fallback_extract_options), kMaxCommand);
  def->ListSign = std::string(row.list_sign);
  return true;
}

}  // namespace

// Works on a const object because dos and pending are mutable; a mere read may therefore change
// the entry.
void PackerTables::ResolvePending(int kind) const {
  if (!ValidKind(kind)) return;
  const size_t i = static_cast<size_t>(kind - 1);
  if (!pending[i]) return;
  // Cleared before the lookup and whatever its result, so a missing program is searched and
  // reported once, not at each read.
  pending[i] = false;
  // An entry set meanwhile (an importer) is not replaced by the default.
  const PackerDef cleared{"", "", "@"};
  PackerDef& def = dos[i];
  // Untouched means equal to the cleared state in all three fields. An entry where just the list
  // sign was changed also counts as set and is kept.
  if (lookup && def.Add == cleared.Add && def.Extract == cleared.Extract &&
      def.ListSign == cleared.ListSign) {
    (void)lookup(kind, &def);
  }
}

PackerTable& PackerTables::table(PackerPlatform p) {
  if (p == PackerPlatform::kDos) {
    // The caller gets the array itself and may read any entry, so nothing may stay pending. This
    // can search for the programs of all default kinds at once.
    for (int kind = 1; kind <= kArchiverKindCount; ++kind) ResolvePending(kind);
  }
  return p == PackerPlatform::kDos ? dos : p == PackerPlatform::kOs2 ? os2 : win;
}

const PackerTable& PackerTables::table(PackerPlatform p) const {
  if (p == PackerPlatform::kDos) {
    for (int kind = 1; kind <= kArchiverKindCount; ++kind) ResolvePending(kind);
  }
  return p == PackerPlatform::kDos ? dos : p == PackerPlatform::kOs2 ? os2 : win;
}

const PackerDef* PackerTables::Dos(int kind) const {
  if (!ValidKind(kind)) return nullptr;
  ResolvePending(kind);
  return &dos[static_cast<size_t>(kind - 1)];
}

// Hands out a writable reference even for a const run, so changes made through it affect the
// tables of that run.
PackerTables& PackerTablesOf(const TosserBase& run) { return run.packer_tables(); }

std::string PackerSectionName(int kind, PackerPlatform platform) {
  if (!ValidKind(kind)) return {};
  // Kinds 4 and 5 map to one name; reading fills both from the same section, and writing lets kind
  // 5 replace what kind 4 wrote.
  std::string name = ArchiverName(kind == 5 ? 4 : kind);
  switch (platform) {
    case PackerPlatform::kDos:
      return name;
    case PackerPlatform::kOs2:
      return "OS2_" + name;
    case PackerPlatform::kWin:
      return "WIN_" + name;
  }
  return name;
}

void ReadPackerIni(const IniFile& ini, PackerTables* tables, GlobalSettings* settings) {
  struct Dir {
    std::string_view key;
    std::string* field;
  };
  const Dir dirs[] = {{"PACKERPATH", &settings->PackerPath},
                      {"OS2PACKERPATH", &settings->OS2PackerPath},
                      {"WINPACKERPATH", &settings->WinPackerPath}};
  for (const Dir& d : dirs) {
    std::string value = ini.ReadString(kGlobSection, d.key, "");
    // A missing or empty key leaves the setting as it was, unlike the table entries below, which
    // are overwritten with empty text.
    if (!value.empty()) *d.field = NormalizeDirectory(value);
  }
  // Must come before table() below: with flags still set, fetching the DOS table would search for
  // default programs just to overwrite them.
  tables->pending.fill(false);
  tables->lookup = nullptr;
  for (PackerPlatform p : {PackerPlatform::kDos, PackerPlatform::kOs2, PackerPlatform::kWin}) {
    PackerTable& table = tables->table(p);
    for (int kind = 1; kind <= kArchiverKindCount; ++kind) {
      const std::string section = PackerSectionName(kind, p);
      PackerDef& def = table[static_cast<size_t>(kind - 1)];
      def.Add = Cut(ini.ReadString(section, "ADD", ""), kMaxCommand);
      def.Extract = Cut(ini.ReadString(section, "EXTRACT", ""), kMaxCommand);
      // A missing list sign gives empty text here, not the "@" of the cleared defaults.
      def.ListSign = Cut(ini.ReadString(section, "LISTSIGN", ""), kMaxListSign);
    }
  }
}

void WritePackerIni(const PackerTables& tables, const GlobalSettings& settings, IniFile* ini) {
  if (!settings.PackerPath.empty()) {
    ini->WriteString(kGlobSection, "PACKERPATH", settings.PackerPath);
  }
  if (!settings.WinPackerPath.empty()) {
    ini->WriteString(kGlobSection, "WINPACKERPATH", settings.WinPackerPath);
  }
  if (!settings.OS2PackerPath.empty()) {
    ini->WriteString(kGlobSection, "OS2PACKERPATH", settings.OS2PackerPath);
  }
  for (PackerPlatform p : {PackerPlatform::kDos, PackerPlatform::kOs2, PackerPlatform::kWin}) {
    // For the DOS table this resolves the pending defaults, so the programs found are written out
    // as fixed templates.
    const PackerTable& table = tables.table(p);
    for (int kind = 1; kind <= kArchiverKindCount; ++kind) {
      const PackerDef& def = table[static_cast<size_t>(kind - 1)];
      // An entry without any command creates no section, even if it has a list sign. An empty kind
      // 5 thus leaves the section written by kind 4 alone.
      if (def.Add.empty() && def.Extract.empty()) continue;
      const std::string section = PackerSectionName(kind, p);
      // ReadPackerIni asks for these keys in upper case, so the round trip depends on IniFile
      // ignoring the case of keys.
      ini->WriteString(section, "Extract", def.Extract);
      ini->WriteString(section, "Add", def.Add);
      ini->WriteString(section, "ListSign", def.ListSign);
    }
  }
}

ProgramFinder PackerProgramFinder(const std::string& packer_path) {
  // The path is captured by value because the finder is stored and called long after the argument
  // may be gone.
  return [packer_path](std::string_view name) {
    std::vector<std::string> dirs;
    if (!packer_path.empty()) dirs.push_back(packer_path);
    return zelmor::platform::FindProgram(name, dirs);
  };
}

void FillDefaultPackers(PackerTables* tables, const ProgramFinder& find,
                        const std::function<void(const std::string&)>& missing) {
  // Old flags and the old lookup go first, or the clearing loop would trigger the previous lookup
  // through table().
  tables->pending.fill(false);
  tables->lookup = nullptr;
  for (PackerPlatform p : {PackerPlatform::kDos, PackerPlatform::kOs2, PackerPlatform::kWin}) {
    for (PackerDef& def : tables->table(p)) def = PackerDef{"", "", "@"};
  }
  // Set only after the loop above, which would otherwise use the flags up. Kind 9 has no row, so
  // it stays cleared and is never searched.
  for (const DefaultRow& row : kDefaults) tables->pending[static_cast<size_t>(row.kind - 1)] = true;
  // Both callables are copied, but whatever they hold by reference must live until the last
  // pending entry is resolved.
  tables->lookup = [find, missing](int kind, PackerDef* def) {
    for (const DefaultRow& row : kDefaults) {
      if (row.kind != kind) continue;
      if (FillFromRow(row, find, def)) return true;
      // Info-ZIP has precedence; 7z is asked only when zip or unzip is missing, and a report
      // follows only if that fails too.
      if (row.kind == 1 && FillFromRow(kZipBy7z, find, def)) return true;
      if (missing) missing(MissingText(row));
      return false;
    }
    return false;
  };
}

std::string BuildPackerCommand(int kind, std::string_view archive, std::string_view second,
                               bool use_list, bool is_add, const PackerTables& tables,
                               std::string_view packer_path) {
  if (!ValidKind(kind)) return {};
  std::string templ = TemplateOf(kind, is_add, tables);
  if (templ.empty()) return {};
  std::string command;
  Substitute(templ, MakeSubstitution(kind, second, use_list, is_add, archive, tables), &command);
  // Looks at the template, not at the expanded text: a leading slash or backslash, or a colon in
  // second place as in "C:\TOOLS\PKZIP.EXE".
  bool rooted = templ[0] == '\\' || templ[0] == '/' || templ[1] == ':';
  // Joined without a separator, so the path must bring its own: "C:\ARC\" and "pkzip" give
  // "C:\ARC\pkzip".
  if (!rooted && packer_path.size() > 2) command = std::string(packer_path) + command;
  return Cut(command, kMaxCommand);
}

PackerArgv BuildPackerArgv(int kind, std::string_view archive_name, std::string_view second_name,
                           bool use_list, bool is_add, const PackerTables& tables,
                           std::string_view packer_path) {
  PackerArgv result;
  if (!ValidKind(kind)) return result;
  // The archiver runs in the packet or target directory, so names taken
  // relative to our own directory must not reach it as such.
  const std::string archive = zelmor::platform::AbsoluteNativePath(archive_name);
  // Adding names packets inside the working directory; extracting names
  // the target directory.
  const std::string second = is_add ? std::string(second_name) : zelmor::platform::AbsoluteNativePath(second_name);
  std::string templ = TemplateOf(kind, is_add, tables);
  if (templ.empty()) return result;
  const Substitution s = MakeSubstitution(kind, second, use_list, is_add, archive, tables);
  // Words first, then the placeholders: a name with blanks, quotes or a
  // leading "-" stays one argument.
  for (const std::string& word : zelmor::platform::SplitCommandLine(templ)) {
    std::string expanded;
    Substitute(word, s, &expanded);
    // A word that expands to nothing is dropped, so "%f" with an empty name does not become an
    // empty argument.
    if (!expanded.empty()) result.words.push_back(std::move(expanded));
  }
  if (result.words.empty()) return result;
  std::vector<std::string> dirs;
  if (!packer_path.empty()) dirs.emplace_back(packer_path);
  // May be empty although words is filled. A caller has to check both before it starts anything.
  result.program = zelmor::platform::FindProgram(result.words[0], dirs);
  return result;
}

PackerArgv BuildArgvForArchive(const TosserBase& run, std::string_view archive,
                               std::string_view second, bool use_list, bool is_add,
                               ArchiverKind* kind) {
  ArchiverKind k = DetectArchiver(archive);
  // Stored before the test for unknown, so the caller can tell an unrecognised archive from a kind
  // without a template.
  if (kind != nullptr) *kind = k;
  if (k == ArchiverKind::kUnknown) return {};
  // The enum values serve directly as kind numbers and so must match the rows and table positions
  // used here.
  return BuildPackerArgv(static_cast<int>(k), archive, second, use_list, is_add,
                         PackerTablesOf(run), run.settings().PackerPath);
}

// Quotes only words with a blank: {"zip", "a b"} becomes zip "a b". Quotes inside a word are not
// escaped, so the line is for reading, not for splitting again.
std::string JoinArgv(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& w : words) {
    if (!line.empty()) line += ' ';
    line += w.find(' ') == std::string::npos ? w : "\"" + w + "\"";
  }
  return line;
}
