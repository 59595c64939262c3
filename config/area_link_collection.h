#pragma once

// The sorted pointer collection behind AreaList and LinkList, and the key
// index that makes their lookups fast while keeping "first match in list
// order".
//
// Ordering: a halving search over the current order with the list's
// Compare(existing item, new item); below 0 moves right, anything else
// left, 0 marks a match and, with duplicates off, stops there. An insert
// goes to the place found, unless an equal item was found and duplicates
// are off. With duplicates on, a new item goes in front of its equals. A
// sort key of 0 compares every pair as -1, so items are appended.
//
// Ownership: an owning collection deletes its items when it is destroyed
// or freed; a referring one (an area's connected links, sorted views)
// never does.
//
// Items count the owning lists that hold them (AdjustListRefs), so that a
// change of a key field of a listed item can tell the indexes to rebuild,
// while items being filled before they are listed cost nothing. Referring
// lists never touch their items, so they may outlive them (an area's
// connected links while the run shuts down).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Most items a list holds: the record count of a cache header is 16-bit.
inline constexpr int32_t kMaxListItems = 65535;

enum class ListOwnership : uint8_t { kOwns, kRefers };

template <typename T>
class SortedPtrCollection {
 public:
  SortedPtrCollection(int32_t limit, int32_t delta, ListOwnership ownership)
      : limit_(limit), delta_(delta), ownership_(ownership) {}
  virtual ~SortedPtrCollection() { FreeAll(); }
  SortedPtrCollection(const SortedPtrCollection&) = delete;
  SortedPtrCollection& operator=(const SortedPtrCollection&) = delete;

  int32_t count() const { return static_cast<int32_t>(items_.size()); }
  bool empty() const { return items_.empty(); }
  // Null when index is out of range.
  T* At(int32_t index) const {
    if (index < 0 || index >= count()) return nullptr;
    return items_[static_cast<size_t>(index)];
  }
  const std::vector<T*>& items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  uint8_t sort_key() const { return sort_key_; }
  bool duplicates() const { return duplicates_; }
  void set_duplicates(bool on) { duplicates_ = on; }
  bool owns_items() const { return ownership_ == ListOwnership::kOwns; }
  int32_t limit() const { return limit_; }
  int32_t delta() const { return delta_; }

  // Position of this very object (not by key), -1 when not held.
  int32_t IndexOf(const T* item) const {
    if (item == nullptr || !Contains(item)) return -1;
    auto it = std::find(items_.begin(), items_.end(), item);
    return static_cast<int32_t>(it - items_.begin());
  }
  bool Contains(const T* item) const {
    if (items_.size() <= kLinearLimit) {
      return std::find(items_.begin(), items_.end(), item) != items_.end();
    }
    EnsureMembers();
    return members_.count(item) != 0;
  }

  // Takes the item out without freeing it; false when not held.
  bool Remove(T* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return false;
    items_.erase(it);
    if (members_built_) members_.erase(item);
    if (owns_items()) item->AdjustListRefs(-1);
    ItemRemoved(item);
    return true;
  }
  // Empties the list without freeing the items.
  void RemoveAll() {
    if (owns_items()) {
      for (T* item : items_) item->AdjustListRefs(-1);
    }
    items_.clear();
    members_.clear();
    members_built_ = false;
    ItemsCleared();
  }
  // Empties the list; an owning list frees its items.
  void FreeAll() {
    std::vector<T*> old = items_;
    RemoveAll();
    if (owns_items()) {
      for (T* item : old) delete item;
    }
  }
  // Takes the item out and frees it when the list owns its items.
  bool Free(T* item) {
    if (!Remove(item)) return false;
    if (owns_items()) delete item;
    return true;
  }

 protected:
  // -1, 0 or 1 by the current sort key; `existing` is the item in the list.
  virtual int Compare(const T* existing, const T* item) const = 0;
  // Index maintenance of the derived lists.
  virtual void ItemAdded(T* /*item*/) {}
  virtual void ItemRemoved(T* /*item*/) {}
  virtual void ItemsCleared() {}

  // The halving search; *index gets the place where item belongs.
  bool Search(const T* item, int32_t* index) const {
    if (sort_key_ == 0) {  // every comparison is -1
      *index = count();
      return false;
    }
    int32_t lo = 0;
    int32_t hi = count() - 1;
    bool found = false;
    while (lo <= hi) {
      int32_t mid = (lo + hi) / 2;
      int c = Compare(items_[static_cast<size_t>(mid)], item);
      if (c < 0) {
        lo = mid + 1;
      } else {
        hi = mid - 1;
        if (c == 0) {
          found = true;
          if (!duplicates_) lo = mid;
        }
      }
    }
    *index = lo;
    return found;
  }

  // The sorted insert; false when the item was not taken (already held,
  // an equal key with duplicates off, or the list is full).
  bool InsertSorted(T* item) {
    if (item == nullptr || Contains(item)) return false;
    if (count() >= kMaxListItems) return false;
    int32_t at = 0;
    if (Search(item, &at) && !duplicates_) return false;
    items_.insert(items_.begin() + at, item);
    if (members_built_) members_.insert(item);
    if (owns_items()) item->AdjustListRefs(1);
    ItemAdded(item);
    return true;
  }

  // Re-sorting: duplicates on, the items inserted again in their present
  // order under the new key (equal items end up reversed).
  void ResortBy(uint8_t key) {
    duplicates_ = true;
    std::vector<T*> old = items_;
    items_.clear();
    sort_key_ = key;
    for (T* item : old) {
      int32_t at = 0;
      (void)Search(item, &at);
      items_.insert(items_.begin() + at, item);
    }
  }

  void set_sort_key(uint8_t key) { sort_key_ = key; }

 private:
  static constexpr size_t kLinearLimit = 16;

  void EnsureMembers() const {
    if (members_built_) return;
    members_.clear();
    members_.reserve(items_.size() * 2);
    for (T* item : items_) members_.insert(item);
    members_built_ = true;
  }

  std::vector<T*> items_;
  mutable std::unordered_set<const T*> members_;
  mutable bool members_built_ = false;
  int32_t limit_ = 0;
  int32_t delta_ = 0;
  ListOwnership ownership_;
  uint8_t sort_key_ = 0;
  bool duplicates_ = true;
};

// Key -> items holding that key, built on first use and kept up to date by
// the list. Renames of a key field bump a generation counter, which makes
// the next lookup rebuild the index.
template <typename T, typename K, typename Hash = std::hash<K>>
class FirstMatchIndex {
 public:
  using KeyOf = K (*)(const T*);
  // skip: a key that is never indexed (and never found).
  FirstMatchIndex(KeyOf key_of, const uint64_t* generation)
      : key_of_(key_of), generation_(generation) {}

  void Added(T* item) {
    if (built_) map_[key_of_(item)].push_back(item);
  }
  void Removed(T* item) {
    if (!built_) return;
    auto it = map_.find(key_of_(item));
    if (it == map_.end()) {
      built_ = false;  // key changed behind our back: rebuild later
      return;
    }
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), item), v.end());
    if (v.empty()) map_.erase(it);
  }
  void Cleared() {
    map_.clear();
    built_ = false;
  }

  // The first item in list order whose key equals key; null when none.
  // `items` is the list's current order.
  T* Find(const K& key, const std::vector<T*>& items) {
    if (items.size() <= 16) return Linear(key, items);
    if (!built_ || built_generation_ != *generation_) Build(items);
    auto it = map_.find(key);
    if (it == map_.end()) return nullptr;
    const std::vector<T*>& hits = it->second;
    T* best = nullptr;
    size_t best_at = items.size();
    for (T* hit : hits) {
      if (key_of_(hit) != key) {  // stale entry
        Build(items);
        return Find(key, items);
      }
      if (hits.size() == 1) return hit;
      size_t at = static_cast<size_t>(std::find(items.begin(), items.end(), hit) - items.begin());
      if (at < best_at) {
        best_at = at;
        best = hit;
      }
    }
    return best;
  }

 private:
  T* Linear(const K& key, const std::vector<T*>& items) const {
    for (T* item : items) {
      if (key_of_(item) == key) return item;
    }
    return nullptr;
  }
  void Build(const std::vector<T*>& items) {
    map_.clear();
    map_.reserve(items.size() * 2);
    for (T* item : items) map_[key_of_(item)].push_back(item);
    built_ = true;
    built_generation_ = *generation_;
  }

  KeyOf key_of_;
  const uint64_t* generation_;
  std::unordered_map<K, std::vector<T*>, Hash> map_;
  bool built_ = false;
  uint64_t built_generation_ = 0;
};
