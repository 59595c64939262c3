#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A hash multiset of 32-bit keys: open addressing with linear probing and
// backward-shift deletion, so a lookup costs O(1) on average however many
// keys an area holds. A key may be present more than once (a file can
// repeat it); Remove drops one occurrence.
class KeyIndex {
 public:
  KeyIndex() = default;

  [[nodiscard]] bool Contains(uint32_t key) const;
  // Makes room for one more key; after it, Add allocates nothing.
  void PrepareAdd();
  void Add(uint32_t key);
  void Remove(uint32_t key);
  // Makes room for n distinct keys without rehashing.
  void Reserve(size_t n);
  void Clear();

 private:
  struct Slot {
    uint32_t key = 0;
    uint32_t count = 0;  // 0 marks a free slot
  };

  [[nodiscard]] size_t Home(uint32_t key) const;
  void Grow(size_t capacity);

  std::vector<Slot> slots_;
  size_t used_ = 0;
};
