/*
 * Sends what a run saves to a target directory that may change after start-up. StartUp presets it
 * with the directory the base class found, so a run that never sets another one saves there. The
 * save methods build their file names from it at the moment of the call, so the target must be set
 * before they run. Done writes the changed lists first and leaves the rest to the base class.
 */
#include "install/install_run_object.h"

#include "baselib/address.h"
#include "baselib/log_hook.h"
#include "config/area_link_files.h"
#include "config/area_list.h"
#include "config/language_table.h"
#include "config/link_list.h"
#include "config/packer_defs.h"
#include "msgstore/ini_file.h"

namespace {

void IniLog(int level, const std::string& text) {
  LogHook(static_cast<int16_t>(level), text, 4);
}

// Marks a list and all its items as saved, so that the base shutdown does
// not write them a second time into the start-up directory.
template <typename List>
void MarkSaved(List* list) {
  list->set_modified(false);
  for (auto* item : *list) item->set_modified(false);
}

}  // namespace

InstallRunObject::InstallRunObject(uint16_t flags) : TosserBase(flags) {}

void InstallRunObject::StartUp() {
  // The base class has to come first, as config_dir() is read right after it.
  TosserBase::StartUp();
  target_dir_ = config_dir();
}

void InstallRunObject::Done() {
  // A second call returns here and writes nothing.
  if (done()) return;
  if (AreaList* areas = area_list(); areas != nullptr && areas->IsModified()) {
    // The cache and the marking follow only a successful save. After a failure the list stays
    // marked as changed.
    if (areas->SaveIni(target_dir_ + "zlmarea.ini")) {
      SaveAreaCache();
      AutoExport();
      MarkSaved(areas);
    }
  }
  if (LinkList* links = link_list(); links != nullptr && links->IsModified()) {
    if (links->SaveIni(target_dir_ + "zlmlink.ini")) {
      (void)links->SaveCache(target_dir_ + "zlmlink.zlm");
      MarkSaved(links);
    }
  }
  TosserBase::Done();
}

void InstallRunObject::SaveSettings() {
  LogHook(0, LanguageText(1002) + "zelmor.ini", 1);
  IniFile ini = IniFile::Init(target_dir_ + "zelmor.ini", &IniLog);
  const std::vector<FtnAddress>& own = akas();
  // The first address is the main one and the others become repeated Aka lines: three addresses
  // give one MainAka and two Aka lines. Without addresses the section is not touched.
  if (!own.empty()) {
    ini.WriteString("ZLMAKA", "MainAka", ADDRTOADDRSTR(own[0]));
    for (size_t i = 1; i < own.size(); ++i) {
      ini.AddString("ZLMAKA", "Aka", ADDRTOADDRSTR(own[i]));
    }
  }
  WriteSettingsIni(settings(), export_definition(), &ini);
  (void)ini.Done();
}

void InstallRunObject::SavePackers() {
  LogHook(0, "Write zlmzip.ini", 1);
  IniFile ini = IniFile::Init(target_dir_ + "zlmzip.ini", &IniLog);
  WritePackerIni(PackerTablesOf(*this), settings(), &ini);
  (void)ini.Done();
}

void InstallRunObject::SaveAreaCache() {
  if (area_list() == nullptr) return;
  (void)WriteAreaCache(target_dir_ + "zlmarea.zlm", *area_list());
}

std::string ImportConfigDir(TosserBase& run) {
  if (auto* install = dynamic_cast<InstallRunObject*>(&run)) return install->target_dir();
  return run.config_dir();
}
