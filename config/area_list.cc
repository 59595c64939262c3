/*
 * Keeps areas in the order of a sort key, finds them by tag or board number and writes them out as
 * text lines. For sorting, each area becomes a short text made for the current key, and those
 * texts are compared. Lookups go through two indexes, which the list's add, remove and clear hooks
 * keep informed. The list has its own modified flag besides the one in each area, and the list
 * counts as modified when either kind is set.
 */
#include "config/area_list.h"

#include <cstdio>

#include "config/area_link_ini.h"
#include "config/text_file.h"
#include "config/tosser_base.h"
#include "msgstore/file_tools.h"

namespace {

std::string Cut40(std::string s) {
  if (s.size() > 40) s.resize(40);
  return s;
}

// Leading blanks make text order agree with number order: 7 becomes "    7" and sorts before "
// 12", whereas plain "7" would sort after "12".
std::string Width5(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%5u", v);
  return buf;
}

std::string SortText(const Area* a, uint8_t key) {
  const AreaRecord& r = a->record();
  switch (key) {
    case kAreaSortTag:
      return Cut40(r.AreaName);
    case kAreaSortGroup:
      // The group character takes one of the 40 places, so only the first 39 characters of the tag
      // count here.
      return Cut40(std::string(1, r.Group) + r.AreaName);
    case kAreaSortBaseType:
      return Cut40(std::string(1, r.Basetyp) + r.AreaName);
    case kAreaSortWritelevel:
      // The subtraction turns the order round: level 200 gives "65335" and sorts before level 100
      // with "65435".
      return Width5(65535u - r.Writelevel);
    case kAreaSortBoard:
      // Letters sort after blanks and digits, which puts areas without a number behind all
      // numbered ones.
      return r.Nr > 0 ? Width5(r.Nr) : std::string("XYZ");
    default:
      return {};
  }
}

}  // namespace

AreaList::AreaList(int32_t limit, int32_t delta, ListOwnership ownership)
    : SortedPtrCollection<Area>(limit, delta, ownership),
      tags_(&AreaList::TagKey, &g_area_key_generation),
      numbers_(&AreaList::NumberKey, &g_area_key_generation) {}

// Freed here and not left to the base destructor, where a virtual hook would no longer reach the
// overrides of this class.
AreaList::~AreaList() { FreeAll(); }

std::string AreaList::TagKey(const Area* area) { return area->record().AreaName; }

uint16_t AreaList::NumberKey(const Area* area) { return area->record().Nr; }

bool AreaList::Insert(Area* area) {
  if (area == nullptr || Contains(area)) return false;
  if (!InsertSorted(area)) return false;
  modified_ = true;
  return true;
}

int AreaList::Compare(const Area* existing, const Area* item) const {
  // Without a key the held area counts as less than the new one, whatever the two contain, and no
  // pair is ever equal.
  if (sort_key() == kAreaSortNone) return -1;
  const int c = SortText(existing, sort_key()).compare(SortText(item, sort_key()));
  return c == 0 ? 0 : (c > 0 ? 1 : -1);
}

void AreaList::SortBy(uint8_t key) {
  // The flag is put back after the resort, so a change of order alone does not mark the list as
  // modified.
  const bool was = modified_;
  ResortBy(key);
  modified_ = was;
}

bool AreaList::IsModified() const {
  if (modified_) return true;
  for (const Area* a : items()) {
    if (a->modified()) return true;
  }
  return false;
}

void AreaList::ResetStatistics() {
  LogHook(0, "Reset Area Statistic", 4);
  const DayNumber today = TODAY();
  for (Area* a : items()) {
    AreaRecord& r = a->mutable_record();
    // An area with no flow and a real start date is left alone, so it keeps its date and is not
    // marked for saving.
    if (r.Flow > 0 || r.Statdate == 0 || r.Statdate == -1) {
      r.Flow = 0;
      r.Todayflow = 0;
      r.Statdate = today;
      a->set_modified(true);
    }
  }
}

Area* AreaList::FindByTag(std::string_view upper_tag) {
  if (upper_tag.empty()) return nullptr;
  return tags_.Find(std::string(upper_tag), items());
}

Area* AreaList::FindByNumber(uint16_t nr) {
  // Areas without a board carry number 0, so a search for 0 would otherwise match one of them.
  if (nr == 0) return nullptr;
  return numbers_.Find(nr, items());
}

Area* FindAreaByTag(std::string_view tag, TosserBase* run) {
  if (tag.empty() || run == nullptr || run->area_list() == nullptr) return nullptr;
  return run->area_list()->FindByTag(STUPCASE(tag));
}

Area* FindAreaByNumber(uint16_t nr, TosserBase* run) {
  if (nr == 0 || run == nullptr || run->area_list() == nullptr) return nullptr;
  return run->area_list()->FindByNumber(nr);
}

namespace {

std::string TemplateValue(const std::string& name, const Area& area) {
  const AreaRecord& r = area.record();
  if (name == "NAME") return area.GetAreaName();
  if (name == "DESC") return r.Desc;
  if (name == "RULE") return r.RuleFile;
  if (name == "PATH") return area.GetBasePath();
  if (name == "TYP") return std::string(1, IniCharValue(r.Typ));
  if (name == "BASE") return std::string(1, IniCharValue(r.Basetyp));
  if (name == "NR") return std::to_string(r.Nr);
  if (name == "AKA") return ADDRTOADDRSTR(r.Mainaka);
  if (name == "UPLINK") return ADDRTOADDRSTR(r.Uplink);
  if (name == "GROUP") return std::string(1, IniCharValue(r.Group));
  if (name == "ORIGIN") return r.Origin;
  if (name == "LASTMSG") return DATETOSTRING(r.LastMsgRcvd);
  return {};
}

}  // namespace

// Each field is replaced by a value of exactly its own width, brackets included, so columns stay
// aligned. "[NAME]" is six wide: tag "NET" gives "NET" and three blanks, "LONGTAG" gives "LONGTA".
// An unknown name yields blanks, an empty one such as "[]" stays as it is, and a field without "]"
// runs to the end of the line.
std::string FillAreaTemplate(std::string_view templ, const Area& area) {
  std::string line(templ);
  size_t at = 0;
  while ((at = line.find('[', at)) != std::string::npos) {
    size_t close = line.find(']', at + 1);
    const size_t end = close == std::string::npos ? line.size() : close + 1;
    const size_t inner_end = close == std::string::npos ? line.size() : close;
    const std::string name = STUPCASE(TRIM(line.substr(at + 1, inner_end - at - 1)));
    if (!name.empty()) {
      std::string value = TemplateValue(name, area);
      value.resize(end - at, ' ');
      line.replace(at, end - at, value);
    }
    // The search goes on behind the inserted value, so a "[" within a description is not taken for
    // another field.
    at = end;
  }
  return line;
}

bool AreaList::ExportByTemplate(std::string_view header, std::string_view templ,
                                const std::string& file_name) {
  LogHook(0, "Export Arealist to " + file_name, 4);
  if (file_name.empty()) {
    LogHook(-1, "   no Filename", 4);
    return false;
  }
  if (templ.empty()) {
    LogHook(-1, "   no Template", 4);
    return false;
  }
  std::string text;
  if (!empty() && !header.empty()) text += "; " + std::string(header) + "\r\n";
  for (const Area* a : items()) text += FillAreaTemplate(templ, *a) + "\r\n";
  const int err = WriteFileAtomic(file_name, text);
  // An empty list still has its file written, without header or lines, and then reports false.
  if (err != 0 || empty()) {
    LogHook(-1, "   File I/O error " + file_name, 4);
    return false;
  }
  return true;
}
