#pragma once

// Lists of fixed-size plain records on the heap, with a capacity that grows
// by a step up to 16380 items. Errors are recorded in last_error() and the
// program goes on; an insert that did not happen is reported to the caller.
// Records are heap blocks that keep their address while they are stored.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

inline constexpr int32_t kMaxCollectionSize = 16380;
// Codes kept in last_error().
inline constexpr int16_t kCollectionIndexError = -1;
inline constexpr int16_t kCollectionOverflow = -2;

// The bytes of one plain record.
template <typename T>
std::span<const std::byte> AsRecordBytes(const T& record) {
  static_assert(std::is_trivially_copyable_v<T>);
  return {reinterpret_cast<const std::byte*>(&record), sizeof(T)};
}

class RecordCollection {
 public:
  // Init(Limit, Delta, ItemSize): room for limit items, growing by delta
  // (0: never grows) up to kMaxCollectionSize.
  RecordCollection(int32_t limit, int32_t delta, uint16_t item_size);
  virtual ~RecordCollection();
  RecordCollection(const RecordCollection&) = delete;
  RecordCollection& operator=(const RecordCollection&) = delete;

  // Copies item_size bytes of the record and appends the copy. False (and
  // last_error() -2) when the collection is full; false also when the
  // record is shorter than item_size.
  [[nodiscard]] bool InsertCopy(std::span<const std::byte> record);
  template <typename T>
  requires(!std::is_convertible_v<const T&, std::span<const std::byte>>)
      [[nodiscard]] bool InsertCopy(const T& record) {
    static_assert(std::is_trivially_copyable_v<T>);
    return InsertCopy(AsRecordBytes(record));
  }
  // Inserts a copy at index (0..count); false on a bad index or overflow.
  [[nodiscard]] bool AtInsertCopy(int32_t index, std::span<const std::byte> record);

  // nullptr (and last_error() -1) when index is out of range.
  std::byte* At(int32_t index);
  const std::byte* At(int32_t index) const;
  // Copies the record out; false when index is out of range or T does not
  // have item_size bytes.
  template <typename T>
  [[nodiscard]] bool Get(int32_t index, T* out) const {
    static_assert(std::is_trivially_copyable_v<T>);
    const std::byte* p = At(index);
    if (p == nullptr || sizeof(T) != item_size_) return false;
    std::memcpy(out, p, sizeof(T));
    return true;
  }
  // Overwrites the stored record at index; false when out of range.
  [[nodiscard]] bool Put(int32_t index, std::span<const std::byte> record);

  bool AtFree(int32_t index);  // removes and frees; false when out of range
  void FreeAll();

  // Capacity rule: cut to kMaxCollectionSize, raised to the count.
  virtual void SetLimit(int32_t limit);

  int32_t count() const { return static_cast<int32_t>(items_.size()); }
  int32_t limit() const { return limit_; }
  int32_t delta() const { return delta_; }
  uint16_t item_size() const { return item_size_; }
  int16_t last_error() const { return last_error_; }
  void clear_error() { last_error_ = 0; }

 protected:
  // Records the code; the program goes on.
  virtual void Error(int16_t code, int32_t info);
  // Makes room for one more item; false (after Error) when full.
  bool Reserve();
  std::unique_ptr<std::byte[]> Copy(std::span<const std::byte> record) const;

  std::vector<std::unique_ptr<std::byte[]>> items_;
  int32_t limit_ = 0;
  int32_t delta_ = 0;
  uint16_t item_size_ = 0;
  int16_t last_error_ = 0;
};

// How the key at the start of a record is read.
enum class KeyKind : uint8_t {
  kString = 0,  // length byte and characters, compared without ASCII case
  kLong = 1,    // signed 32-bit little-endian
  kByte = 2,    // unsigned byte
};

class SortedRecordCollection : public RecordCollection {
 public:
  // key_kind values other than the three kinds make all records equal.
  SortedRecordCollection(int32_t limit, int32_t delta, uint16_t item_size, uint8_t key_kind);
  SortedRecordCollection(int32_t limit, int32_t delta, uint16_t item_size, KeyKind key_kind)
      : SortedRecordCollection(limit, delta, item_size, static_cast<uint8_t>(key_kind)) {}

  // Inserts a copy at its sorted place. With duplicates on, behind the last
  // equal key; with duplicates off an equal key refuses the record. False
  // when refused or full.
  [[nodiscard]] bool Insert(std::span<const std::byte> record);
  template <typename T>
  requires(!std::is_convertible_v<const T&, std::span<const std::byte>>)
      [[nodiscard]] bool Insert(const T& record) {
    static_assert(std::is_trivially_copyable_v<T>);
    return Insert(AsRecordBytes(record));
  }

  // Below 0 when a sorts first, 0 equal, above 0 when b sorts first. Keys
  // are read from records of item_size bytes (bounded by item_size).
  int Compare(const std::byte* a, const std::byte* b) const;

  // Binary search for a record whose key equals that of key_record (a full
  // record or at least its key field); *index gets the match or the place
  // where it would go.
  bool Search(std::span<const std::byte> key_record, int32_t* index) const;
  bool SearchString(std::string_view key, int32_t* index) const;
  bool SearchLong(int32_t key, int32_t* index) const;
  bool SearchByte(uint8_t key, int32_t* index) const;
  // Index of a stored record (by address), -1 when not stored.
  int32_t IndexOf(const std::byte* item) const;

  bool duplicates() const { return duplicates_; }
  void set_duplicates(bool on) { duplicates_ = on; }
  uint8_t key_kind() const { return key_kind_; }

 private:
  int CompareKeyBytes(std::span<const std::byte> a, std::span<const std::byte> b) const;

  uint8_t key_kind_ = 0;
  bool duplicates_ = false;
};

// Sorted strings by byte order (letter case counts), no duplicates, at most
// kMaxCollectionSize entries (the option store, sorted file lists).
class SortedStringCollection {
 public:
  // False when the text is already stored or the collection is full.
  [[nodiscard]] bool Insert(std::string text);
  bool Contains(std::string_view text) const;
  bool Remove(std::string_view text);
  void Clear() { items_.clear(); }

  int32_t count() const { return static_cast<int32_t>(items_.size()); }
  const std::string& operator[](int32_t index) const { return items_[index]; }
  const std::vector<std::string>& items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<std::string> items_;
};
