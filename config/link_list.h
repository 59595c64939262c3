#pragma once

// LinkList: the run object's list of all links (owning), and each area's
// list of its connected links (referring). Sorted by a selectable key;
// FindByAddress gives the first link of the address in list order, through
// an index.

#include <cstdint>
#include <memory>
#include <string>

#include "config/area_link_collection.h"
#include "config/ini_source.h"
#include "config/link.h"

// Sort keys of LinkList::SortBy.
inline constexpr uint8_t kLinkSortNone = 0;
inline constexpr uint8_t kLinkSortSurname = 1;
inline constexpr uint8_t kLinkSortAddress = 2;
inline constexpr uint8_t kLinkSortLevel = 3;  // higher levels first
inline constexpr uint8_t kLinkSortSysop = 4;

class LinkList : public SortedPtrCollection<Link> {
 public:
  // LinkList::Init: empty, duplicates on, sort key 0, not modified.
  LinkList(int32_t limit, int32_t delta, ListOwnership ownership = ListOwnership::kOwns);
  ~LinkList() override;

  // LinkList::LoadIni: the links of an INI file (a missing file gives an
  // empty list). A second section of an address already read is dropped.
  static std::unique_ptr<LinkList> LoadIni(const std::string& file_name);

  // Nothing when this very link is held already; else the sorted insert.
  // False when the link was not taken (an owning list then still owns
  // nothing: the caller keeps it).
  virtual bool Insert(Link* link);
  // Reads the link cache into the (emptied) list; false when the file is
  // missing, damaged or not complete. The links read stay in the list.
  virtual bool LoadCache(const std::string& file_name);
  virtual void SortBy(uint8_t key);
  virtual Link* FindByAddress(const FtnAddress& address);
  virtual bool IsModified() const;
  // Writes the cache (name.tmp and a rename, mode 0600 for a new file);
  // false when that failed (logged, the old file kept).
  virtual bool SaveCache(const std::string& file_name);
  // Writes the INI file, keeping the old one as ".bak"; false on failure.
  virtual bool SaveIni(const std::string& file_name);
  virtual void RaiseCapability(const FtnAddress& address, uint16_t kind);
  virtual void UpdateLastInDate(const FtnAddress& address, DayNumber day);

  bool list_modified() const { return modified_; }
  void set_modified(bool on) { modified_ = on; }
  // Set when the cache could not be read whole: such a list is never
  // written over the files it came from, nor an area list that was read
  // against it.
  bool incomplete() const { return incomplete_; }
  void set_incomplete(bool on) { incomplete_ = on; }
  // The INI files the list agrees with (see config/ini_source.h).
  IniSources& ini_sources() { return ini_sources_; }

 protected:
  int Compare(const Link* existing, const Link* item) const override;
  void ItemAdded(Link* item) override { index_.Added(item); }
  void ItemRemoved(Link* item) override { index_.Removed(item); }
  void ItemsCleared() override { index_.Cleared(); }

 private:
  static uint64_t AddressKey(const Link* link);

  FirstMatchIndex<Link, uint64_t> index_;
  bool modified_ = false;
  bool incomplete_ = false;
  IniSources ini_sources_;
};

// The cache image of the links (header, records, header); count is the
// number of links.
std::vector<std::byte> BuildLinkCache(LinkList& links);
