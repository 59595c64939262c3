/*
 * Starts and ends the configuration editor, saves its area and link lists, resets their counters
 * and carries out the batch commands. StartUp loads the configuration through the mail processor,
 * reports areas and links whose own address is not one of ours, and publishes the object in
 * g_config_editor, which the destructor clears again. Resets change the lists in memory;
 * SaveListInis puts them on disk under the lock. A batch run maps its first parameter to these
 * calls, and a reset has to be saved before the data files are compiled, because compiling starts
 * from the INI files.
 */
#include "cfgprog/config_editor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "baselib/log_hook.h"
#include "baselib/text.h"
#include "cfgprog/mailbox_exporter.h"
#include "config/area_list.h"
#include "config/console_text.h"
#include "config/link.h"
#include "config/link_list.h"
#include "msgstore/file_tools.h"
#include "platform/file_ops.h"

ConfigEditor* g_config_editor = nullptr;

namespace {

void Log(int16_t level, const std::string& text, uint16_t detail) { LogHook(level, text, detail); }

}  // namespace

ConfigEditor::ConfigEditor(uint16_t flags) : MailProcessor(flags) {}

ConfigEditor::~ConfigEditor() {
  // The global is cleared only when it names this object, so destroying another editor does not
  // take the published one away.
  if (g_config_editor == this) g_config_editor = nullptr;
  delete link_template_;
}

void ConfigEditor::StartUp() {
  MailProcessor::StartUp();
  LoadGroups();
  // A missing groups file is created at once from the groups just loaded; an existing one is left
  // alone.
  if (!zelmor::platform::PathExists(config_dir() + "zlmgroup.ini")) SaveGroups();
  if (area_list() != nullptr) {
    for (const Area* a : *area_list()) {
      // Only areas of type 'E' are checked. A mismatch is logged and added to the sysop note, but
      // the area keeps its address and the start goes on.
      if (a->record().Typ != 'E' || IsOwnAka(a->record().Mainaka)) continue;
      const std::string text = "falsche MainAKA im Area " + a->GetAreaName();
      Log(-1, text, 4);
      AddSysopNote(text);
    }
  }
  if (link_list() != nullptr) {
    for (const Link* l : *link_list()) {
      // A link without a chosen sender address uses one of ours anyway.
      const FtnAddress& aka = l->record().useaka;
      if (aka.zone == 0 || IsOwnAka(aka)) continue;
      const std::string address = ADDRTOADDRSTR(l->address());
      Log(-1, "Falsche AbsenderAKA beim Link " + address, 4);
      AddSysopNote("falsche AbsenderAKA beim Link " + address);
    }
  }
  // Published last, so that code reading the global finds an editor whose lists are loaded and
  // checked.
  g_config_editor = this;
}

// --- saving the lists ---

bool ConfigEditor::SaveAreaIni() {
  if (area_list() == nullptr) return true;
  // A list that was loaded in part must not be written: the INI file would lose the areas missing
  // from memory. A list that does not exist at all has nothing to save and counts as success.
  if (area_list()->incomplete()) {
    Log(-1, "zlmarea.ini nicht geschrieben: Areadaten unvollst\x84ndig geladen", 4);
    return false;
  }
  return area_list()->SaveIni(config_dir() + "zlmarea.ini");
}

// Keeps the same rules as SaveAreaIni: no list is success, an incomplete one is refused. The
// caller is expected to hold the lock, which SaveListInis takes.
bool ConfigEditor::SaveLinkIni() {
  if (link_list() == nullptr) return true;
  if (link_list()->incomplete()) {
    Log(-1, "zlmlink.ini nicht geschrieben: Linkdaten unvollst\x84ndig geladen", 4);
    return false;
  }
  return link_list()->SaveIni(config_dir() + "zlmlink.ini");
}

ConfigEditor::ListSave ConfigEditor::SaveListInis(bool links, bool areas) {
  // Without the lock nothing is written, and kLockHeld lets the caller tell this from a failed
  // write.
  if (!LockFile(true)) return ListSave::kLockHeld;
  bool ok = true;
  // The save stands left of && so that it runs whatever ok holds. A failed link file therefore
  // does not keep the area file from being written, yet the result is still kFailed.
  if (links) ok = SaveLinkIni() && ok;
  if (areas) ok = SaveAreaIni() && ok;
  LockFile(false);
  return ok ? ListSave::kOk : ListSave::kFailed;
}

// --- statistics resets ---

void ConfigEditor::ResetAreaStatistics() {
  if (area_list() != nullptr) area_list()->ResetStatistics();
}

void ConfigEditor::ResetLinkStatistics() {
  if (link_list() == nullptr) return;
  const DayNumber today = TODAY();
  for (Link* l : *link_list()) {
    LinkRecord& r = l->mutable_record();
    // The date moves to today when there was traffic to clear or no valid date (0 or -1). A link
    // that already had flow 0 and a real date keeps it, so the start of its quiet time is not
    // lost.
    if (r.flow > 0 || r.StatDate == 0 || r.StatDate == -1) r.StatDate = today;
    r.flow = 0;
    r.flowkb = 0;
    l->set_modified(true);
  }
}

// --- the open-files test ---

// Only files this test made itself are removed again: an existing file of
// the same name ends the test instead of being overwritten and deleted.
uint16_t ConfigEditor::OpenFilesTest(uint16_t max) {
  // Numbering starts at the count of files already open, so i doubles as the total. With 3 open
  // and a failure at number 7, files 3 to 6 were made and the result is 7.
  uint16_t i = g_open_file_count;
  std::vector<int> fds;
  auto name = [](uint16_t k) { return "zltmp" + std::to_string(k) + ".tmp"; };
  for (;;) {
    const int fd = ::open(name(i).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) break;
    fds.push_back(fd);
    // Tested before the increment, so i stops at max and cannot wrap even when max is 65535.
    if (i >= max) break;
    ++i;
  }
  for (int fd : fds) ::close(fd);
  const uint16_t first = g_open_file_count;
  // The names are rebuilt from the first number and the count of descriptors, which covers exactly
  // the files created above. The file whose open failed is not among them.
  for (size_t k = 0; k < fds.size(); ++k) ::unlink(name(static_cast<uint16_t>(first + k)).c_str());
  return i;
}

// --- lists and statistics ---

void ConfigEditor::ExportAreaStatisticsDialog() { RunAreaStatisticsExport(*this); }
void ConfigEditor::ExportLinkStatisticsDialog() { RunLinkStatisticsExport(*this); }
void ConfigEditor::ExportAreaTagList() { RunAreaTagListExport(*this, false); }
void ConfigEditor::ExportSingleLinkList() { RunSingleLinkListExport(*this); }
void ConfigEditor::ExportNoTrafficList() { RunNoTrafficListExport(*this); }
void ConfigEditor::ExportPasswordList() { RunPasswordListExport(*this); }
void ConfigEditor::ExportAreaRuleList() { RunAreaTagListExport(*this, true); }

// --- batch mode ---

namespace {

// An option given with an empty value is treated like one that is absent, so callers get a usable
// text whenever their fallback is one.
std::string OptionOr(std::string_view name, const std::string& fallback) {
  std::string value;
  if (GetParamOption(name, &value) && !value.empty()) return value;
  return fallback;
}

}  // namespace

int RunBatchCommand(ConfigEditor& editor, const std::vector<std::string>& params) {
  g_program_name = "ZLMCFG";
  WriteLogEvent(editor, kLogBegin, {}, "");
  std::string joined;
  for (const std::string& p : params) joined += p;
  WriteLogEvent(editor, kLogComment, {}, "Command Line Parameter: " + joined);
  // The command word is compared in upper case, so "stat" works like "STAT". No parameters give an
  // empty word, which matches no branch and leaves just the log lines.
  const std::string word = params.empty() ? "" : STUPCASE(params.front());
  const std::string group = OptionOr("group", "*");
  if (word == "MAILBOX") {
    ExportToMailbox(editor, editor.settings().MailboxType);
  } else if (word == "STAT") {
    editor.WriteAreaStatistics(group, OptionOr("file", editor.config_dir() + "areastat.lst"));
  } else if (word == "LINKSTAT") {
    editor.WriteLinkStatistics(group.substr(0, 1),
                               OptionOr("file", editor.config_dir() + "linkstat.lst"));
  } else if (word == "RESETSTAT") {
    editor.ResetAreaStatistics();
    editor.ResetLinkStatistics();
    if (editor.SaveListInis(true, true) != ConfigEditor::ListSave::kOk) {
      LogHook(-1, "Statistik-Reset nicht vollst\x84ndig gespeichert", 4);
    }
    // The INI files may be as old as their caches to the second: compile
    // them all, so that no cache keeps the old counters.
    editor.set_force_compile(true);
    // Loading comes after the save because it rebuilds the caches from the INI files; the other
    // way round they would take in the counters from before the reset.
    editor.LoadDataFiles();
    editor.set_force_compile(false);
  } else if (word == "COMPILE") {
    editor.set_force_compile(true);
    editor.LoadDataFiles();
  }
  return 0;
}

void PrintSetupUsage() {
  ClearConsole();
  WriteConsoleText(
      g_program_name + " v" + std::string(kProgramVersion) + "       Setup-Programm f\x81r Zelmor",
      31);
  ConsoleNewLine();
  ConsoleNewLine();
  auto line = [](std::initializer_list<std::pair<std::string_view, int>> parts) {
    for (const auto& [text, colour] : parts) WriteConsoleText(text, colour);
    ConsoleNewLine();
  };
  line({{"Parameter:", 15}});
  line({{"ZLMCFG.EXE", 3}, {"    ohne Parameter   men\x81gef\x81hrtes Setupprogramm", 7}});
  line({{"ZLMCFG", 3}, {"  STAT", 14}, {"  -group:AbCD -file:areastat.lst", 10}});
  line({{"                   gibt die Echostatistik der zur angegebenen Gruppe", 7}});
  line({{"                   geh\x94renden Areas in die angegebene Datei aus.", 7}});
  line({{"                   Default -group:*  also alle Areas", 7}});
  line({{"                           -file:areastat.lst", 7}});
  line({{"        LINKSTAT", 14}, {"  -group:aBCde -file:areastat.lst", 10}});
  line({{"                   analog zu STAT wird hier eine Statistik", 7}});
  line({{"                   der Links erzeugt", 7}});
  line({{"        RESETSTAT", 14}, {"  setzt alles Statistik-Z\x84hler auf 0", 7}});
  // The literal is split after \x81 because a hex escape takes in every hex digit that follows,
  // and the "f" of the next word is one.
  line({{"        COMPILE", 14},
        {"    pr\x81"
         "ft und compiliert die *.INI und *.CFG von Zelmor",
         7}});
  line({{"        MAILBOX", 14}, {"    exportiert die Areadaten in die Mailbox-CFG", 7}});
}
