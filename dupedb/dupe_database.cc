/*
 * Remembers keys per area and reports whether a key was seen before. Each area holds its keys
 * twice: in dated blocks, which expire from the front, and in an index that answers lookups. Check
 * adds single keys, AddLoadedArea whole blocks, and Crunch drops blocks; blocks, index and key
 * counter must change together.
 */
#include "dupedb/dupe_database.h"

#include <utility>

// A new key joins the last block while that has room and takes on its date, so it later expires
// together with that block's first key.
bool DupeDatabase::Check(int32_t area_crc, int32_t key, int32_t today) {
  DupeArea& area = areas_[area_crc];
  const uint32_t k = static_cast<uint32_t>(key);
  if (area.index.Contains(k)) {
    ++area.dupes;
    changed_ = true;
    return true;
  }
  // Every allocation comes before the first change, so running out of
  // memory leaves the area as it was.
  area.index.PrepareAdd();
  if (!area.blocks.empty() && area.blocks.back().count < kKeysPerBlock) {
    DupeBlock& last = area.blocks.back();
    last.keys[static_cast<size_t>(last.count)] = key;
    ++last.count;
  } else {
    const bool first = area.blocks.empty();
    DupeBlock block;
    block.count = 1;
    block.date = today;
    block.keys[0] = key;
    area.blocks.push_back(block);
    // A new block lowers the dupe count, but not the area's first one.
    if (!first && area.dupes > 0) --area.dupes;
  }
  area.index.Add(k);
  ++area.keys;
  changed_ = true;
  return false;
}

// With today 100 and age_limit 30, a block dated 70 goes and one dated 71 stays. The size test
// counts each block as full, so a positive max_keys below kKeysPerBlock empties every area. A
// limit of 0 turns its test off.
bool DupeDatabase::Crunch(int32_t today, int32_t age_limit, int32_t max_keys) {
  bool dropped = false;
  const int64_t oldest_kept = static_cast<int64_t>(today) - age_limit;
  for (auto it = areas_.begin(); it != areas_.end();) {
    DupeArea& area = it->second;
    while (!area.blocks.empty()) {
      const bool too_many =
          max_keys > 0 && static_cast<int64_t>(area.blocks.size()) * kKeysPerBlock > max_keys;
      const bool too_old = age_limit > 0 && area.blocks.front().date <= oldest_kept;
      if (!too_many && !too_old) break;
      DropOldest(area);
      dropped = true;
    }
    // This also removes areas that had no blocks to begin with.
    if (area.blocks.empty()) {
      it = areas_.erase(it);
      dropped = true;
    } else {
      ++it;
    }
  }
  if (dropped) changed_ = true;
  return dropped;
}

void DupeDatabase::DeleteArea(int32_t area_crc) {
  if (areas_.erase(area_crc) > 0) changed_ = true;
}

// The first call for an area takes over the blocks; a repeated area_crc appends behind them and
// adds up the dupe counts. Neither sets changed_.
void DupeDatabase::AddLoadedArea(int32_t area_crc, int32_t dupes, std::deque<DupeBlock> blocks) {
  auto [it, inserted] = areas_.try_emplace(area_crc);
  DupeArea& area = it->second;
  if (inserted) {
    int64_t keys = 0;
    for (const DupeBlock& b : blocks) keys += b.count;
    area.index.Reserve(static_cast<size_t>(keys));
    area.blocks = std::move(blocks);
    for (const DupeBlock& b : area.blocks) {
      for (int i = 0; i < b.count; ++i) {
        area.index.Add(static_cast<uint32_t>(b.keys[static_cast<size_t>(i)]));
      }
    }
    area.keys = keys;
    area.dupes = dupes;
    return;
  }
  for (const DupeBlock& b : blocks) AppendBlock(area, b);
  // Sums of two counts that each fit 32 bits, held to the field's range.
  const int64_t sum = static_cast<int64_t>(area.dupes) + dupes;
  // For example, 2000000000 + 2000000000 is stored as 2147483647.
  area.dupes =
      static_cast<int32_t>(sum > INT32_MAX ? INT32_MAX : (sum < INT32_MIN ? INT32_MIN : sum));
}

// Unlike DeleteArea, this leaves the database marked as unchanged.
void DupeDatabase::Clear() {
  areas_.clear();
  changed_ = false;
}

int64_t DupeDatabase::block_count() const {
  int64_t n = 0;
  for (const auto& [crc, area] : areas_) {
    n += static_cast<int64_t>(area.blocks.size());
  }
  return n;
}

int64_t DupeDatabase::key_count() const {
  int64_t n = 0;
  for (const auto& [crc, area] : areas_) n += area.keys;
  return n;
}

void DupeDatabase::AppendBlock(DupeArea& area, const DupeBlock& block) {
  area.blocks.push_back(block);
  for (int i = 0; i < block.count; ++i) {
    area.index.Add(static_cast<uint32_t>(block.keys[static_cast<size_t>(i)]));
  }
  area.keys += block.count;
}

void DupeDatabase::DropOldest(DupeArea& area) {
  // The reference points into the deque, so pop_front has to come last.
  const DupeBlock& b = area.blocks.front();
  for (int i = 0; i < b.count; ++i) {
    area.index.Remove(static_cast<uint32_t>(b.keys[static_cast<size_t>(i)]));
  }
  area.keys -= b.count;
  area.blocks.pop_front();
}
