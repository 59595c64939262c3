#pragma once

// Packer definitions: for every archiver kind a command template to add
// files to an archive, one to extract an archive, and the mark of a
// list-file argument. Three tables (DOS, OS/2, Windows) live in
// "zlmzip.ini"; only the DOS table and PackerPath build commands.
//
// Commands never pass through a shell: a template is split into words
// first, the placeholders %A (archive), %F (files) and %P (target) are
// substituted inside each word, and the program word is resolved to an
// absolute path (packer directory, then PATH, never the current directory).

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "msgstore/archiver_kind.h"

class IniFile;
class TosserBase;
struct GlobalSettings;

struct PackerDef {
  std::string Add;       // up to 255
  std::string Extract;   // up to 255
  std::string ListSign;  // up to 8
};

enum class PackerPlatform : uint8_t { kDos = 0, kOs2 = 1, kWin = 2 };

// Entry k-1 belongs to archiver kind k (1..10).
using PackerTable = std::array<PackerDef, kArchiverKindCount>;

struct PackerTables {
  // Mutable: a default entry is filled in when it is first read.
  mutable PackerTable dos;
  PackerTable os2;
  PackerTable win;

  // The whole table of a platform, defaults looked up first.
  PackerTable& table(PackerPlatform p);
  const PackerTable& table(PackerPlatform p) const;
  // The DOS entry of a kind, its default looked up first; null outside
  // 1..10.
  const PackerDef* Dos(int kind) const;

  // Default DOS entries whose programs are searched at their first use
  // (FillDefaultPackers): a run that packs nothing searches for nothing.
  std::function<bool(int kind, PackerDef* def)> lookup;
  mutable std::array<bool, kArchiverKindCount> pending{};
  void ResolvePending(int kind) const;
};

// The tables of a run object (one set per object).
PackerTables& PackerTablesOf(const TosserBase& run);

// "ZIP", "OS2_ZIP", "WIN_ZIP"...; kind 5 shares the LHA sections.
std::string PackerSectionName(int kind, PackerPlatform platform);

// Reads the directories of GLOB_PACKERDEF and all three tables.
void ReadPackerIni(const IniFile& ini, PackerTables* tables, GlobalSettings* settings);
// Writes them into an empty INI content in the order of the rewrite.
void WritePackerIni(const PackerTables& tables, const GlobalSettings& settings, IniFile* ini);

// Looks an archiver program up; returns its absolute path or empty.
using ProgramFinder = std::function<std::string(std::string_view name)>;
// The finder of the defaults: the packer directory, then PATH.
ProgramFinder PackerProgramFinder(const std::string& packer_path);

// Clears the tables (ListSign "@" everywhere) and fills the DOS table with
// the archivers found, each kind when it is first read. Each kind whose
// program is missing is reported once through missing (the log line's
// text), at that moment.
void FillDefaultPackers(PackerTables* tables, const ProgramFinder& find,
                        const std::function<void(const std::string&)>& missing);

// The command line as text (for logs and the dialogs), as stored
// templates expand: empty for kinds outside 1..10 and templates of three
// characters or fewer; PackerPath is put in front of a program without
// root or drive when it has more than 2 characters.
std::string BuildPackerCommand(int kind, std::string_view archive, std::string_view second,
                               bool use_list, bool is_add, const PackerTables& tables,
                               std::string_view packer_path);

// The same command as an argument vector to run: argv[0] is the program
// word as written, program its resolved absolute path (empty when it
// cannot be found). Empty words when no command can be built.
struct PackerArgv {
  std::vector<std::string> words;
  std::string program;
  bool empty() const { return words.empty(); }
};
PackerArgv BuildPackerArgv(int kind, std::string_view archive, std::string_view second,
                           bool use_list, bool is_add, const PackerTables& tables,
                           std::string_view packer_path);

// Kind of an existing archive by its signature, then BuildPackerArgv.
PackerArgv BuildArgvForArchive(const TosserBase& run, std::string_view archive,
                               std::string_view second, bool use_list, bool is_add,
                               ArchiverKind* kind = nullptr);

// One argument vector as a line for the log.
std::string JoinArgv(const std::vector<std::string>& words);
