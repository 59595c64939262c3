/*
 * Moves what a mailbox importer answers into the run object's settings, AKAs, options and alias
 * file, and turns a failed status into a message. The take-over functions do not save the
 * settings; their caller does that afterwards. ConfigImporter tests its input file on construction
 * and writes changed area and link lists on destruction, so the run object must outlive it.
 */
#include "install/config_importer.h"

#include <cstdio>

#include "baselib/log_hook.h"
#include "baselib/paths.h"
#include "config/area_list.h"
#include "config/link_list.h"
#include "config/modes.h"
#include "install/console_line.h"
#include "install/install_run_object.h"
#include "msgstore/file_tools.h"
#include "platform/file.h"

namespace pf = zelmor::platform;

std::string MailboxImporter::ReportImportError() {
  switch (status_) {
    case kNoDirectory:
      return "Mailbox Verzeichnis falsch oder nicht gefunden";
    case kUnreadable:
      return "Config Datei der Mailbox konnte nicht gelesen werden";
    case kWrongVersion:
      return "falsche Version der Mailboxdateien";
    default:
      return {};
  }
}

void TakeOverPaths(TosserBase& run, MailboxImporter& importer) {
  GlobalSettings& s = run.settings();
  // An empty answer leaves the present setting as it is; this holds for all four paths.
  if (std::string p = importer.GetSystemPath(); !p.empty()) s.MailboxPath = p;
  if (std::string p = importer.GetHudsonPath(); !p.empty()) s.HMBPath = p;
  if (std::string p = importer.GetEzycomPath(); !p.empty()) s.EzyMsgBase = p;
  if (std::string p = importer.GetNetmailPath(); !p.empty()) {
    s.NetmailPath = p;
    s.NetmailBaseType = 'N';
  }
}

void TakeOverAliasFile(TosserBase& run, MailboxImporter& importer) {
  const std::string name = importer.GetSysopName();
  const std::string file_name = ImportConfigDir(run) + "zlmalias.cfg";
  if (name.empty() || FileExists(file_name)) return;
  pf::File file;
  // Never over a file that appeared since the test.
  if (file.Open(file_name, pf::OpenMode::kCreateExclusive) == 0) {
    const std::string line = name + "\r\n";
    (void)file.Write(line.data(), line.size());
    (void)file.Close();
  }
  // Runs even if the file could not be created, but not if FileExists found one above.
  run.set_sysop_name(name);
}

void TakeOverAkas(TosserBase& run, MailboxImporter& importer) {
  // The literals are split because a hex escape swallows every following hex digit, and f, e and b
  // would count as such.
  LogHook(0, "pr\x81" "fe/\x81" "bernehme AKAs", 1);
  FtnAddress a{};
  std::string added;
  for (uint16_t n = 1; importer.GetMailboxAka(n, &a); ++n) {
    if (run.IsOwnAka(a)) continue;
    if (run.AddAka(a)) added += " +" + ADDRTOADDRSTR(a);
  }
  if (!added.empty()) ConsoleLine(added);
}

void TakeOverMultiline(TosserBase& run, MailboxImporter& importer) {
  // Also clears an option set earlier when the BBS is single line.
  run.SetOption(kOptMultiline, importer.GetMultiline() != 0);
  if (run.TestOption(kOptMultiline)) LogHook(0, "setze Multiline/Multitasker-Flag", 1);
}

ConfigImporter::ConfigImporter(TosserBase& run, const std::string& file_name)
    : run_(run), file_name_(FULLPATHNAME(file_name)) {
  if (!FileExists(file_name_)) {
    LogHook(-1, "Datei " + file_name_ + " nicht gefunden", 255);
    status_ = kFileNotFound;
  }
}

ConfigImporter::~ConfigImporter() {
  const std::string dir = ImportConfigDir(run_);
  // Only modified lists are written, areas and links independently.
  if (AreaList* areas = run_.area_list(); areas != nullptr && areas->IsModified()) {
    (void)areas->SaveIni(dir + "zlmarea.ini");
  }
  if (LinkList* links = run_.link_list(); links != nullptr && links->IsModified()) {
    (void)links->SaveIni(dir + "zlmlink.ini");
  }
}
