#pragma once

// AreaList: the run object's list of all areas (owning), or a sorted view
// of them (referring). FindAreaByTag and FindAreaByNumber give the first
// area in list order, through indexes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "config/area.h"
#include "config/area_link_collection.h"
#include "config/ini_source.h"

class TosserBase;

// Sort keys of AreaList::SortBy.
inline constexpr uint8_t kAreaSortNone = 0;
inline constexpr uint8_t kAreaSortTag = 1;
inline constexpr uint8_t kAreaSortGroup = 2;
inline constexpr uint8_t kAreaSortBaseType = 3;
inline constexpr uint8_t kAreaSortWritelevel = 4;  // higher levels first
inline constexpr uint8_t kAreaSortBoard = 5;       // unnumbered areas last

class AreaList : public SortedPtrCollection<Area> {
 public:
  // AreaList::Init: empty, duplicates on, sort key 0, not modified.
  AreaList(int32_t limit, int32_t delta, ListOwnership ownership = ListOwnership::kOwns);
  ~AreaList() override;

  // AreaList::LoadIni: the areas of an INI file (a missing file gives an
  // empty list). A second section of a tag already read is refused.
  static std::unique_ptr<AreaList> LoadIni(const std::string& file_name, LinkList* links);

  // Nothing when this very area is held already; else the sorted insert.
  // False when the area was not taken (the caller keeps it).
  virtual bool Insert(Area* area);
  virtual void SortBy(uint8_t key);
  virtual bool IsModified() const;
  // Writes the INI file, keeping the old one as ".bak"; false on failure.
  virtual bool SaveIni(const std::string& file_name);
  virtual void ResetStatistics();
  // One line per area from a template whose "[NAME]"-style fields are
  // filled with the area's values (cut or blank-filled to the field's
  // width); a non-empty header comes first as "; " + header. False when
  // nothing was written.
  virtual bool ExportByTemplate(std::string_view header, std::string_view templ,
                                const std::string& file_name);

  // The first area in list order whose tag equals `upper_tag` exactly.
  Area* FindByTag(std::string_view upper_tag);
  // The first area in list order with this board number (not 0).
  Area* FindByNumber(uint16_t nr);

  bool list_modified() const { return modified_; }
  void set_modified(bool on) { modified_ = on; }
  // Set by a loader that could not read every area: such a list is never
  // written over the files it came from.
  bool incomplete() const { return incomplete_; }
  void set_incomplete(bool on) { incomplete_ = on; }
  // The INI files the list agrees with (see config/ini_source.h).
  IniSources& ini_sources() { return ini_sources_; }

 protected:
  int Compare(const Area* existing, const Area* item) const override;
  void ItemAdded(Area* item) override {
    tags_.Added(item);
    numbers_.Added(item);
  }
  void ItemRemoved(Area* item) override {
    tags_.Removed(item);
    numbers_.Removed(item);
  }
  void ItemsCleared() override {
    tags_.Cleared();
    numbers_.Cleared();
  }

 private:
  static std::string TagKey(const Area* area);
  static uint16_t NumberKey(const Area* area);

  FirstMatchIndex<Area, std::string> tags_;
  FirstMatchIndex<Area, uint16_t> numbers_;
  bool modified_ = false;
  bool incomplete_ = false;
  IniSources ini_sources_;
};

// A template line filled for one area.
std::string FillAreaTemplate(std::string_view templ, const Area& area);

// The lookups of the run object's area list: null for an empty tag or
// board 0, and without a run object or area list. The tag is upper-cased.
Area* FindAreaByTag(std::string_view tag, TosserBase* run);
Area* FindAreaByNumber(uint16_t nr, TosserBase* run);

// The cache image of the areas (header, records with their link
// addresses, header).
std::vector<std::byte> BuildAreaCache(AreaList& areas);
