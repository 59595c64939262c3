/*
 * Moves area groups between INI sections and a list sorted by their one-character tag. Reading
 * builds a group from each section and inserts it in order, logging and dropping a tag that is
 * already there; writing numbers the sections in list order and leaves out most unset fields.
 * Insert and Find both search by halving, so a stored group's tag must not be changed in place.
 */
#include "config/groups.h"

#include <algorithm>

#include "baselib/zllib.h"
#include "msgstore/file_tools.h"
#include "msgstore/ini_file.h"

namespace {

// Compared as unsigned, so tags above 127 sort behind the ASCII ones whether or not char is
// signed.
bool TagLess(const AreaGroup& g, char tag) {
  return static_cast<unsigned char>(g.Tag) < static_cast<unsigned char>(tag);
}

AreaGroup GroupFromSection(const IniFile& ini, const std::string& section) {
  AreaGroup g;
  // A missing key and an empty value look alike here, and both leave the field at its default.
  auto get = [&](const char* key) { return ini.ReadString(section, key, ""); };
  std::string v;
  if (!(v = get("TAG")).empty()) g.Tag = v[0];
  if (!(v = get("DESC")).empty()) g.Desc = v;
  if (!(v = get("AREABASETYP")).empty()) g.AreaBaseTyp = v[0];
  if (!(v = get("AREAPATH")).empty()) g.AreaPath = NormalizeDirectory(v);
  if (!(v = get("STARTAREA")).empty()) (void)STR2WORD(v, g.StartArea);
  if (!(v = get("UPLINK")).empty()) (void)PARSEADDR(v, FtnAddress{}, g.UpLink);
  if (!(v = get("RULEPATH")).empty()) {
    g.RulePath = NormalizeDirectory(v).substr(0, 79);
  }
  if (!(v = get("RULELISTFILE")).empty()) g.RuleListFile = v;
  if (!(v = get("RULELISTDATE")).empty()) (void)STR2LONG(v, g.RuleListDate);
  if (!(v = get("RULELISTFORMAT")).empty()) {
    int32_t n = 0;
    if (STR2LONG(v, n)) g.RuleListFormat = static_cast<uint8_t>(n);
  }
  if (!(v = get("STATAREA")).empty()) g.StatArea = STUPCASE(v).substr(0, 60);
  return g;
}

}  // namespace

bool GroupList::Insert(const AreaGroup& group) {
  // Finds either the equal tag or the place where the new one belongs, so one search serves both
  // the duplicate test and the insertion.
  auto it = std::lower_bound(items_.begin(), items_.end(), group.Tag, TagLess);
  if (it != items_.end() && it->Tag == group.Tag) return false;
  items_.insert(it, group);
  return true;
}

// The pointer leads into the list itself and should not be kept across a later Insert.
const AreaGroup* GroupList::Find(char tag) const {
  auto it = std::lower_bound(items_.begin(), items_.end(), tag, TagLess);
  if (it == items_.end() || it->Tag != tag) return nullptr;
  return &*it;
}

GroupList ReadGroupList(const IniFile& ini) {
  GroupList list;
  for (const IniSection& section : ini.sections()) {
    // Section names play no part in the order. Sections without a tag share the default one, so at
    // most one of them is kept.
    AreaGroup g = GroupFromSection(ini, section.Name);
    if (!list.Insert(g)) {
      LogHook(-1, std::string("Doppelte Gruppe in ZLMGROUP.INI ->") + g.Tag, 4);
    }
  }
  return list;
}

void WriteGroupList(GroupList* groups, IniFile* ini) {
  int n = 0;
  for (AreaGroup& g : groups->items()) {
    std::string s = "Group" + std::to_string(++n);
    ini->WriteString(s, "Tag", g.Tag != 0 ? std::string(1, g.Tag) : "");
    ini->WriteString(s, "Desc", g.Desc);
    // Blanks and control characters count as unset; the unsigned cast lets codes above 127
    // through.
    if (static_cast<unsigned char>(g.AreaBaseTyp) > ' ') {
      ini->WriteChar(s, "AreaBaseTyp", g.AreaBaseTyp);
    }
    if (!g.AreaPath.empty()) ini->WriteString(s, "AreaPath", g.AreaPath);
    if (g.StartArea > 0) ini->WriteLong(s, "StartArea", g.StartArea);
    if (g.UpLink.zone > 0) ini->WriteString(s, "UpLink", ADDRTOADDRSTR(g.UpLink));
    if (!g.RulePath.empty()) {
      // The cleaned path, cut to 79 characters as in reading, is also stored back, so writing
      // changes the caller's list.
      g.RulePath = NormalizeDirectory(g.RulePath).substr(0, 79);
      ini->WriteString(s, "RulePath", g.RulePath);
    }
    if (!g.RuleListFile.empty()) {
      ini->WriteString(s, "RuleListFile", g.RuleListFile);
      ini->WriteLong(s, "RuleListFormat", g.RuleListFormat);
      ini->WriteLong(s, "RuleListDate", g.RuleListDate);
    }
    if (!g.StatArea.empty()) {
      g.StatArea = STUPCASE(g.StatArea);
      ini->WriteString(s, "StatArea", g.StatArea);
    }
  }
}
