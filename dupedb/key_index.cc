#include "dupedb/key_index.h"

#include <random>

namespace {

// Keys are CRC-32 values, which a sender can choose freely; a per-process
// seed keeps crafted keys from piling into one probe run.
uint64_t ProcessSeed() {
  static const uint64_t seed = [] {
    std::random_device rd;
    return (static_cast<uint64_t>(rd()) << 32) ^ rd();
  }();
  return seed;
}

uint64_t Mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

constexpr size_t kMinCapacity = 16;

}  // namespace

size_t KeyIndex::Home(uint32_t key) const {
  return static_cast<size_t>(Mix(key ^ ProcessSeed())) & (slots_.size() - 1);
}

bool KeyIndex::Contains(uint32_t key) const {
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t i = Home(key);; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.count == 0) return false;
    if (s.key == key) return true;
  }
}

void KeyIndex::PrepareAdd() {
  // Load factor at most one half keeps probe runs short.
  if ((used_ + 1) * 2 > slots_.size()) {
    Grow(slots_.empty() ? kMinCapacity : slots_.size() * 2);
  }
}

void KeyIndex::Add(uint32_t key) {
  PrepareAdd();
  const size_t mask = slots_.size() - 1;
  for (size_t i = Home(key);; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.count == 0) {
      s.key = key;
      s.count = 1;
      ++used_;
      return;
    }
    if (s.key == key) {
      ++s.count;
      return;
    }
  }
}

void KeyIndex::Remove(uint32_t key) {
  if (slots_.empty()) return;
  const size_t mask = slots_.size() - 1;
  size_t i = Home(key);
  for (;; i = (i + 1) & mask) {
    if (slots_[i].count == 0) return;
    if (slots_[i].key == key) break;
  }
  if (--slots_[i].count > 0) return;
  --used_;
  // Shift later members of the run back so that no lookup stops early.
  size_t hole = i;
  for (size_t j = (i + 1) & mask; slots_[j].count != 0; j = (j + 1) & mask) {
    const size_t home = Home(slots_[j].key);
    // Move j into the hole unless its home lies cyclically in (hole, j].
    const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (!stays) {
      slots_[hole] = slots_[j];
      hole = j;
    }
  }
  slots_[hole] = Slot{};
}

void KeyIndex::Reserve(size_t n) {
  size_t capacity = kMinCapacity;
  while (capacity < n * 2) capacity *= 2;
  if (capacity > slots_.size()) Grow(capacity);
}

void KeyIndex::Clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  used_ = 0;
}

void KeyIndex::Grow(size_t capacity) {
  // Built aside first: a failed allocation leaves the index as it was.
  std::vector<Slot> fresh(capacity);
  const size_t mask = capacity - 1;
  slots_.swap(fresh);
  for (const Slot& s : fresh) {
    if (s.count == 0) continue;
    size_t i = Home(s.key);
    while (slots_[i].count != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}
