#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>

#include "dupedb/key_index.h"

inline constexpr int kKeysPerBlock = 15;

// Keys of one area collected on one day; slots past count are 0.
struct DupeBlock {
  int32_t count = 0;
  int32_t date = 0;  // day number the block was started
  std::array<int32_t, kKeysPerBlock> keys{};
};

// One area: its blocks oldest first (the order the file keeps and pruning
// needs) and an index of the keys they hold for the duplicate test.
struct DupeArea {
  int32_t dupes = 0;
  std::deque<DupeBlock> blocks;
  KeyIndex index;
  int64_t keys = 0;  // sum of the blocks' counts
};

// The in-memory database: areas ordered by their CRC as signed numbers.
// changed() tells whether it differs from the file it came from.
class DupeDatabase {
 public:
  using AreaMap = std::map<int32_t, DupeArea>;

  // True when key was stored in the area before (its dupe count rises);
  // otherwise stores it in a block dated today. Creates the area as needed.
  bool Check(int32_t area_crc, int32_t key, int32_t today);
  // Drops the oldest blocks while an area holds more than max_keys
  // (block count * 15) or its oldest block is not after today - age_limit;
  // a limit of 0 or less is off. Areas left without blocks go.
  bool Crunch(int32_t today, int32_t age_limit, int32_t max_keys);
  void DeleteArea(int32_t area_crc);
  // An area read from the file; one already present takes these blocks
  // after its own.
  void AddLoadedArea(int32_t area_crc, int32_t dupes, std::deque<DupeBlock> blocks);
  void Clear();

  [[nodiscard]] bool empty() const { return areas_.empty(); }
  [[nodiscard]] const AreaMap& areas() const { return areas_; }
  [[nodiscard]] int64_t block_count() const;
  [[nodiscard]] int64_t key_count() const;
  [[nodiscard]] bool changed() const { return changed_; }
  void set_changed(bool changed) { changed_ = changed; }

 private:
  static void AppendBlock(DupeArea& area, const DupeBlock& block);
  static void DropOldest(DupeArea& area);

  AreaMap areas_;
  bool changed_ = false;
};
