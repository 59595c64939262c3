// The list operations of TosserBase: own addresses, aliases, uplinks,
// groups, and the conversion of the old main configuration.

#include "baselib/zllib.h"
#include "config/addresses.h"
#include "config/area_list.h"
#include "config/old_config.h"
#include "config/text_file.h"
#include "config/tosser_base.h"
#include "msgstore/file_tools.h"
#include "msgstore/ini_file.h"
#include "msgstore/option_store.h"
#include "platform/env.h"

namespace {

void Log(int16_t level, const std::string& text, uint16_t detail) {
  LogHook(level, text, detail);
}

// Fits the logging callback of IniFile to LogHook, which takes a narrower level and also a detail
// value.
void IniLog(int level, const std::string& text) {
  LogHook(static_cast<int16_t>(level), text, 4);
}

// Copies zlmuplnk.ini to zlmuplnk.bak, for example. The result is dropped, so a failed copy does
// not stop the save that follows.
void KeepBackup(const std::string& name) {
  if (FileExists(name)) (void)CopyFileBuffered(name, FORCEEXTENSION(name, "bak"));
}

}  // namespace

// --- own addresses ---

bool TosserBase::SelectAka(const FtnAddress& dest, FtnAddress* result) {
  return SelectAkaFrom(akas_, dest, result);
}

bool TosserBase::GetAka(int i, FtnAddress* address) {
  // Addresses count from 1, and anything lower means the first. With two addresses, 0 gives the
  // first, while 3 returns false and leaves *address untouched.
  if (i < 1) i = 1;
  if (static_cast<size_t>(i) > akas_.size()) return false;
  *address = akas_[static_cast<size_t>(i) - 1];
  return true;
}

bool TosserBase::AddAka(const FtnAddress& address) {
  // Zone 0 is refused, and so is an address already in the list. LoadOldAkaFile appends directly
  // and does not pass through this check.
  if (address.zone == 0 || IsOwnAka(address)) return false;
  akas_.push_back(address);
  return true;
}

int TosserBase::AkaCount() { return static_cast<int>(akas_.size()); }

bool TosserBase::IsOwnAka(const FtnAddress& address) {
  for (const FtnAddress& a : akas_) {
    if (SAMEADDR(a, address)) return true;
  }
  return false;
}

void TosserBase::LoadOldAkaFile() {
  const std::string path = config_dir() + "ZLMAKA.CFG";
  if (g_debug) Log(0, "read " + path, 1);
  if (!FileExists(path)) return;
  // Clearing waits until the file is known to exist, so addresses loaded from elsewhere survive
  // when it is missing. A failed read after this point leaves the list empty and the status fatal.
  akas_.clear();
  std::vector<std::string> lines;
  if (!ReadTextLines(path, &lines)) {
    set_status(kStatusFatal);
    return;
  }
  int taken = 0;
  for (const std::string& line : lines) {
    if (taken >= 32000) break;
    // A line has three outcomes: an address, a line flagged bad and logged, or neither, which is
    // skipped silently. Only addresses count towards the 32000.
    bool bad = false;
    std::optional<FtnAddress> a = ParseOldAkaLine(line, &bad);
    if (a) {
      akas_.push_back(*a);
      ++taken;
    } else if (bad) {
      Log(-1, "Fehler in ZLMAKA.CFG Line: " + line, 4);
    }
  }
  if (g_debug) Log(0, std::to_string(taken) + " Akas eingelesen", 1);
}

// --- aliases ---

int TosserBase::AliasCount() { return static_cast<int>(aliases_.size()); }

std::string TosserBase::AliasName(int i) {
  if (i < 1 || i > AliasCount()) return {};
  return aliases_[static_cast<size_t>(i) - 1].name;
}

std::string TosserBase::AliasTarget(int i) {
  if (i < 1 || i > AliasCount()) return {};
  return aliases_[static_cast<size_t>(i) - 1].target;
}

void TosserBase::LookupAlias(std::string_view name, std::string* target) {
  target->clear();
  const std::string up = STUPCASE(name);
  for (const Alias& a : aliases_) {
    // There is no break, so the last alias of that name wins. Stored names are already upper case
    // from AddAlias, so folding the wanted name is enough. An unknown name and an alias without
    // target both leave *target empty.
    if (a.name == up) *target = a.target;
  }
}

bool TosserBase::AreaTagExists(std::string_view tag) {
  return FindAreaByTag(std::string(tag), this) != nullptr;
}

bool TosserBase::AddAlias(std::string_view name, std::string_view target) {
  if (name.empty() || aliases_.size() >= static_cast<size_t>(kMaxAliases)) {
    return false;
  }
  Alias alias{STUPCASE(name), {}};
  if (!target.empty()) {
    // The area list must be loaded before aliases are added. A target that is not found there is
    // logged and dropped, but the alias itself is still stored and the call returns true.
    if (AreaTagExists(target)) {
      alias.target = std::string(target);
    } else {
      Log(-1, "Alias-Area nicht vorhanden :" + std::string(target), 4);
    }
  }
  aliases_.push_back(std::move(alias));
  return true;
}

void TosserBase::LoadAliases() {
  const std::string path = config_dir() + "zlmalias.cfg";
  if (g_debug) Log(0, "read " + path, 1);
  if (!FileExists(path)) return;
  // A missing file keeps the aliases already in memory; an existing one replaces them.
  aliases_.clear();
  std::vector<std::string> lines;
  (void)ReadTextLines(path, &lines);
  for (const std::string& line : lines) {
    if (aliases_.size() >= static_cast<size_t>(kMaxAliases)) break;
    std::string name, target;
    if (ParseAliasLine(line, &name, &target)) (void)AddAlias(name, target);
  }
}

void TosserBase::SaveAliases() {
  std::string text;
  for (const Alias& a : aliases_) {
    if (a.name.empty()) continue;
    // Writes the form that LoadAliases reads, such as "NAME, TARGET", or the name alone. Targets
    // dropped by AddAlias do not come back into the file.
    text += a.target.empty() ? a.name : a.name + ", " + a.target;
    text += "\r\n";
  }
  const std::string path = config_dir() + "zlmalias.cfg";
  int error = WriteFileAtomic(path, text);
  if (error != 0) {
    Log(-1, "Error: beim schreiben von " + path + " -" + DosErrorText(error), 4);
  }
}

// --- uplinks ---

void TosserBase::LoadUplinks() {
  // The list is loaded once; a list that is present, even an empty one, ends later calls here.
  if (uplinks_) return;
  const std::string path = config_dir() + "zlmuplnk.ini";
  if (g_debug) Log(0, "read " + path, 1);
  if (!FileExists(path)) {
    // Without the INI file the old list is converted and saved at once, so the next start finds
    // the new file. If the old list is empty nothing is saved, and the next start tries again.
    LoadOldUplinkFile();
    SaveUplinks();
    return;
  }
  IniFile ini = IniFile::Load(path, &IniLog);
  uplinks_ = ReadUplinkIni(ini);
}

void TosserBase::LoadOldUplinkFile() {
  if (uplinks_) return;
  // The list is created before the file is looked for, so a missing old file means an empty list
  // and not an unloaded one.
  uplinks_.emplace();
  const std::string path = config_dir() + "ZLMUPLNK.CFG";
  if (!FileExists(path)) return;
  std::vector<std::string> lines;
  (void)ReadTextLines(path, &lines);
  for (const std::string& line : lines) {
    Uplink u;
    if (ParseOldUplinkLine(line, &u)) uplinks_->push_back(u);
  }
}

void TosserBase::SaveUplinks() {
  if (!uplinks_) return;
  const std::string path = config_dir() + "zlmuplnk.ini";
  if (uplinks_->empty()) return;  // an empty list writes nothing
  // The backup has to come before the rewrite, while the file still has its old content.
  KeepBackup(path);
  IniFile ini = IniFile::Init(path, &IniLog);
  WriteUplinkIni(*uplinks_, &ini);
  (void)ini.Done();
}

// --- groups ---

void TosserBase::LoadGroups() {
  if (groups_) return;
  const std::string path = config_dir() + "zlmgroup.ini";
  if (g_debug) Log(0, "read " + path, 1);
  IniFile ini = IniFile::Load(path, &IniLog);
  groups_ = ReadGroupList(ini);
}

void TosserBase::SaveGroups() {
  if (!groups_) return;
  const std::string path = config_dir() + "zlmgroup.ini";
  if (groups_->size() == 0) return;  // an empty list writes nothing
  KeepBackup(path);
  IniFile ini = IniFile::Init(path, &IniLog);
  WriteGroupList(&*groups_, &ini);
  (void)ini.Done();
}

std::string TosserBase::GetGroupDesc(char letter) {
  // Groups are loaded on first use, so callers need not call LoadGroups. An unknown letter gives
  // the same empty text as a group without description.
  if (!groups_) LoadGroups();
  const AreaGroup* g = groups_ ? groups_->Find(letter) : nullptr;
  return g != nullptr ? g->Desc : std::string();
}

// --- the old main configuration ---

void TosserBase::ConvertOldConfig() {
  const std::string old_name = config_dir() + "zelmor.cfg";
  {
    // The program arguments go into the store together with the old file. The block ends the
    // store's life before the file is renamed.
    const std::vector<std::string>& params =
        zelmor::platform::ProgramArguments();
    OptionStore store = OptionStore::Init(old_name, params);
    ApplyOldConfig(store, config_dir(), [] { g_debug = true; }, &settings());
  }
  // The rename comes first because it keeps the conversion from running again. If it fails, the
  // converted values stay in memory, but the INI file is not written and the old file remains for
  // the next start.
  if (RenameFileReplacing(old_name, config_dir() + "zlm_cfg.old")) {
    Log(0, "convert zelmor.cfg -> zelmor.ini", 4);
    SaveSettings();
  }
}
