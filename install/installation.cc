/*
 * Sets up a working installation in one directory: subdirectories, settings, lists, packers and
 * program files. RunInstall performs the steps in a fixed order, because the target directory and
 * the paths must be in place before the settings are saved. Files already present are kept, so a
 * repeated run only fills gaps. Only a target directory that cannot be made stops it; later errors
 * are logged and the work goes on.
 */
#include "install/installation.h"

#include <sys/stat.h>

#include <fstream>

#include "baselib/log_hook.h"
#include "baselib/text.h"
#include "config/area_list.h"
#include "config/link_list.h"
#include "config/modes.h"
#include "install/install_run_object.h"
#include "msgstore/file_tools.h"
#include "platform/path_map.h"

namespace pf = zelmor::platform;

namespace {

void Note(const std::string& text) { LogHook(0, text, 1); }
void Error(const std::string& text) { LogHook(-1, text, 255); }

// A plain Linux path keeps its case: upper-casing "/srv/fido/" would make
// the installation create "/SRV/FIDO/". DOS forms are upper-cased.
std::string UpperDosPath(const std::string& dir) {
  if (!dir.empty() && dir.front() == '/') return dir;
  return STUPCASE(dir);
}

// A subdirectory of dir written with dir's separator.
std::string SubDir(const std::string& dir, std::string_view name) {
  // The name is appended directly, so dir must end in a separator. "C:\ZLM\" gives "C:\ZLM\work\"
  // and "/srv/fido/" gives "/srv/fido/work/".
  const char sep = !dir.empty() && dir.back() == '/' ? '/' : '\\';
  return dir + std::string(name) + sep;
}

// An empty result means that the path could not be mapped; callers test for that.
std::string Native(const std::string& stored) {
  pf::MappedPath m = pf::MapPath(stored);
  return m.error == 0 ? m.native : std::string();
}

std::string WithSlash(std::string dir) {
  // An empty path stays empty; adding a slash would turn it into the root directory.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// Sets *setting to sub when it exists or can be made; logs otherwise.
void MakeSubDir(const std::string& dir, std::string_view name, const std::string& message,
                std::string* setting) {
  const std::string sub = SubDir(dir, name);
  if (!DirExists(sub)) {
    Note(message);
    // The directory is looked for again after MakePath, so that a reported success alone is not
    // enough. On failure *setting keeps its former value.
    if (!MakePath(sub) || !DirExists(sub)) {
      Error("Verzeichnis konnte nicht erstellt werden");
      return;
    }
  }
  *setting = sub;
}

// An existing file is left alone. A list that is null or unchanged writes nothing.
void CreateListFile(const std::string& dir, const char* name, auto* list) {
  if (FileExists(dir + name)) {
    Note(std::string(name) + " bereits vorhanden");
    return;
  }
  Note("erstelle " + dir + name);
  if (list != nullptr && list->IsModified()) (void)list->SaveIni(dir + name);
}

// Copies one program file, keeping the source's permission bits so that
// the programs stay executable.
void CopyProgramFile(const std::string& from_dir, const std::string& to_dir,
                     const std::string& name) {
  const std::string source = from_dir + name;
  const std::string dest = to_dir + name;
  if (!CopyFileBuffered(source, dest)) {
    Error("Fehler beim Kopieren von " + source);
    return;
  }
  struct stat st;
  // chmod needs the native name, while dest may be in DOS form. The source directory is native
  // already and goes to stat unchanged.
  const std::string native_dest = Native(dest);
  if (::stat(source.c_str(), &st) == 0 && !native_dest.empty()) {
    (void)::chmod(native_dest.c_str(), st.st_mode & 07777);
  }
}

void CopyProgramFiles(InstallRunObject& run, const std::string& dir,
                      const InstallSources& sources) {
  const std::string from = WithSlash(
      sources.program_dir.empty() ? run.program_dir() : sources.program_dir);
  const std::string to_native = WithSlash(Native(dir));
  // An installation into the program's own directory has nothing to copy. Both sides end in a
  // slash, so the comparison does not fail over a missing one.
  if (from.empty() || to_native == from) return;
  for (const ProgramFileGroup& group : sources.groups) {
    // The first file stands for its group: if zlm is there, areafix.hlp is not copied even when it
    // is absent.
    if (group.files.empty() || FileExists(dir + group.files.front())) continue;
    for (size_t i = 0; i < group.files.size(); ++i) {
      // log_lines may be shorter than files; a file without a line is copied without a note.
      if (i < group.log_lines.size() && !group.log_lines[i].empty()) Note(group.log_lines[i]);
      if (!FileExists(dir + group.files[i])) CopyProgramFile(from, dir, group.files[i]);
    }
  }
}

}  // namespace

std::vector<ProgramFileGroup> InstallSources::DefaultProgramFiles() {
  // No DPMI loader on Linux; the libraries carry their Linux names.
  return {
      {{"kopiere Basis Library"}, {"libzllib.so"}},
      {{"kopiere Tosser Library"}, {"libzlmlib.so"}},
      {{"kopiere Sprachdatei"}, {"zlmlng.cfg"}},
      {{"kopiere Tosser", "kopiere Areamgr Helpfile"}, {"zlm", "areafix.hlp"}},
      // ZLMCFG compiles its help index from the source on first use.
      {{"kopiere Config Programm", "kopiere Hilfe System"}, {"zlmcfg", "zlmcfg.hlp"}},
  };
}

// The first line containing FILES, in upper or lower case, decides. FILES=40 gives 35 and FILES=20
// gives 15; FILES=19, an unreadable number or a missing file gives 14.
uint16_t MaxFilesFromConfigSys(const std::string& file_name) {
  constexpr uint16_t kFallback = 14;
  const std::string native = Native(file_name);
  if (native.empty()) return kFallback;
  std::ifstream in(native, std::ios::binary);
  std::string line;
  while (in && std::getline(in, line)) {
    if (STUPCASE(line).find("FILES") == std::string::npos) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return kFallback;
    std::string value = line.substr(eq + 1);
    // Anything from a second equals sign on is cut off. Without one, find returns npos and substr
    // keeps the whole value.
    value = TRIM(value.substr(0, value.find('=')));
    uint16_t n = 0;
    if (!STR2WORD(value, n) || n < 20) return kFallback;
    // n is at least 20 here, so the subtraction cannot wrap.
    return static_cast<uint16_t>(n - 5);
  }
  return kFallback;
}

bool RunInstall(InstallRunObject& run, std::string dir, const InstallSources& sources) {
  dir = UpperDosPath(dir);
  if (!DirExists(dir)) {
    Note("erstelle Verzeichnis " + dir);
    if (!MakePath(dir) || !DirExists(dir)) {
      Error("Verzeichnist konnte nicht erstellt werden");
      return false;
    }
  }
  GlobalSettings& s = run.settings();
  // Must come before the saves below, which write into the target directory.
  run.set_target_dir(dir);
  s.LogPath = dir;
  MakeSubDir(dir, "work", "erstelle Arbeitsverzeichnis", &s.WorkPath);
  MakeSubDir(dir, "tmpout", "erstelle tempor\x84res Outboundverzeichnis", &s.TmpOutbound);

  Note("suche in Config.sys nach FILES=xx");
  s.MaxFilesOpen = MaxFilesFromConfigSys(sources.config_sys);
  Note("Setze max. gleichzeitig offene Dateien zu " + std::to_string(s.MaxFilesOpen));

  if (FileExists(dir + "zelmor.ini")) {
    Note("zelmor.ini bereits vorhanden");
  } else {
    Note("erstelle zelmor.ini");
    // These options are switched on only for a new settings file; an existing one keeps its own
    // choice.
    run.SetOption(kOptKill0ByteNm | kOptStrictAkaCheck | kOptPathDupeCheck | kOptCrcDupeCheck,
                  true);
    run.SaveSettings();
  }
  CreateListFile(dir, "zlmlink.ini", run.link_list());
  CreateListFile(dir, "zlmarea.ini", run.area_list());
  if (FileExists(dir + "zlmzip.ini")) {
    Note("zlmzip.ini bereits vorhanden");
  } else {
    Note("erstelle " + dir + "zlmzip.ini");
    // The default packers must be loaded before SavePackers writes the tables.
    run.DefaultPackers();
    run.SavePackers();
  }
  CopyProgramFiles(run, dir, sources);
  Note("kopieren durchgef\x81hrt");
  // A subdirectory or program file that failed has been logged but does not change the result.
  return true;
}
