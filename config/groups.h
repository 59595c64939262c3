#pragma once

// Message groups ("zlmgroup.ini"): letters that group areas and carry the
// defaults for new areas of the group.

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/address.h"

class IniFile;

struct AreaGroup {
  char Tag = 0;  // the group letter
  std::string Desc;
  FtnAddress UpLink{};
  char AreaBaseTyp = 0;
  std::string AreaPath;  // with a trailing separator
  uint16_t StartArea = 0;
  std::string RulePath;  // with a trailing separator, up to 79
  std::string StatArea;  // up to 60, upper case
  std::string RuleListFile;
  int32_t RuleListDate = 0;
  uint8_t RuleListFormat = 0;
};

// Groups kept sorted by Tag (as unsigned bytes); one group per letter.
class GroupList {
 public:
  // False (and nothing stored) when the letter is taken.
  bool Insert(const AreaGroup& group);
  const AreaGroup* Find(char tag) const;
  const std::vector<AreaGroup>& items() const { return items_; }
  std::vector<AreaGroup>& items() { return items_; }
  size_t size() const { return items_.size(); }

 private:
  std::vector<AreaGroup> items_;
};

// Every section in file order becomes a group; a second group of a letter
// is logged ("Doppelte Gruppe in ZLMGROUP.INI ->") and dropped.
GroupList ReadGroupList(const IniFile& ini);
// Sections "Group1", "Group2", ... in list order. RulePath and StatArea
// are normalised in the records too.
void WriteGroupList(GroupList* groups, IniFile* ini);
