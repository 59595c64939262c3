/*
 * Keeps fixed-size byte records in an indexed list, with a variant sorted by a key at the start of
 * each record, and a separate sorted set of strings. Records are copied in, and the list owns the
 * copies. Insertions of records pass through Reserve, which raises the limit by delta_ or reports
 * an overflow. The sorted variant finds both matches and insertion places with one binary search,
 * so its order must agree with CompareKeyBytes at all times.
 */
#include "msgstore/record_collection.h"

#include <algorithm>

namespace {

// Folds a to z only; bytes above 127 are compared as they are.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

int32_t ClampLimit(int32_t limit) { return std::clamp<int32_t>(limit, 0, kMaxCollectionSize); }

}  // namespace

RecordCollection::RecordCollection(int32_t limit, int32_t delta, uint16_t item_size)
    : limit_(ClampLimit(limit)), delta_(std::max<int32_t>(delta, 0)), item_size_(item_size) {}

RecordCollection::~RecordCollection() = default;

void RecordCollection::Error(int16_t code, int32_t /*info*/) { last_error_ = code; }

// The limit never falls below the records held, so lowering it drops nothing.
void RecordCollection::SetLimit(int32_t limit) { limit_ = std::max(ClampLimit(limit), count()); }

bool RecordCollection::Reserve() {
  if (count() >= limit_ && delta_ > 0) SetLimit(limit_ + delta_);
  // Still full here when delta_ is 0 or the limit has already reached kMaxCollectionSize. With
  // limit 10, delta 5 and 10 records, the line above makes it 15 and this test passes.
  if (count() >= limit_) {
    Error(kCollectionOverflow, count());
    return false;
  }
  return true;
}

// Reads item_size_ bytes unconditionally, so callers must have checked the record's length; extra
// bytes are left out.
std::unique_ptr<std::byte[]> RecordCollection::Copy(std::span<const std::byte> record) const {
  auto item = std::make_unique<std::byte[]>(item_size_);
  std::memcpy(item.get(), record.data(), item_size_);
  return item;
}

bool RecordCollection::InsertCopy(std::span<const std::byte> record) {
  return AtInsertCopy(count(), record);
}

bool RecordCollection::AtInsertCopy(int32_t index, std::span<const std::byte> record) {
  // index equal to count() is allowed and appends.
  if (index < 0 || index > count()) {
    Error(kCollectionIndexError, index);
    return false;
  }
  // A record that is too short is refused without setting an error code, unlike a bad index or an
  // overflow.
  if (record.size() < item_size_ || !Reserve()) return false;
  items_.insert(items_.begin() + index, Copy(record));
  return true;
}

std::byte* RecordCollection::At(int32_t index) {
  if (index < 0 || index >= count()) {
    Error(kCollectionIndexError, index);
    return nullptr;
  }
  return items_[index].get();
}

const std::byte* RecordCollection::At(int32_t index) const {
  // Being const, this overload can't record the index error that the other one does.
  if (index < 0 || index >= count()) return nullptr;
  return items_[index].get();
}

bool RecordCollection::Put(int32_t index, std::span<const std::byte> record) {
  std::byte* p = At(index);
  if (p == nullptr || record.size() < item_size_) return false;
  std::memcpy(p, record.data(), item_size_);
  return true;
}

bool RecordCollection::AtFree(int32_t index) {
  if (index < 0 || index >= count()) {
    Error(kCollectionIndexError, index);
    return false;
  }
  // Destroys the record's bytes, so a pointer obtained from At for it is dead afterwards; later
  // records move down by one index.
  items_.erase(items_.begin() + index);
  return true;
}

void RecordCollection::FreeAll() { items_.clear(); }

SortedRecordCollection::SortedRecordCollection(int32_t limit, int32_t delta, uint16_t item_size,
                                               uint8_t key_kind)
    : RecordCollection(limit, delta, item_size), key_kind_(key_kind) {}

// Only the sign of the result has meaning. Bytes behind the key play no part, so records that
// differ only there count as equal.
int SortedRecordCollection::CompareKeyBytes(std::span<const std::byte> a,
                                            std::span<const std::byte> b) const {
  switch (static_cast<KeyKind>(key_kind_)) {
    case KeyKind::kString: {
      // The length byte is not trusted beyond the bytes at hand.
      auto text = [](std::span<const std::byte> r) {
        if (r.empty()) return std::string_view();
        size_t len = std::min<size_t>(static_cast<uint8_t>(r[0]), r.size() - 1);
        return std::string_view(reinterpret_cast<const char*>(r.data() + 1), len);
      };
      std::string_view sa = text(a), sb = text(b);
      size_t n = std::min(sa.size(), sb.size());
      for (size_t i = 0; i < n; ++i) {
        // Through unsigned char, bytes from 128 up sort behind ASCII whatever the signedness of
        // char.
        int ca = static_cast<unsigned char>(UpperAscii(sa[i]));
        int cb = static_cast<unsigned char>(UpperAscii(sb[i]));
        if (ca != cb) return ca - cb;
      }
      // With a common beginning the shorter text comes first: "NET" before "NETMAIL".
      return sa.size() < sb.size() ? -1 : (sa.size() > sb.size() ? 1 : 0);
    }
    case KeyKind::kLong: {
      auto value = [](std::span<const std::byte> r) {
        uint32_t u = 0;
        // Built byte by byte, least significant first, so the host's byte order doesn't matter; FF
        // FF FF FF is -1 and sorts before 0.
        for (size_t i = 0; i < 4 && i < r.size(); ++i) {
          u |= static_cast<uint32_t>(static_cast<uint8_t>(r[i])) << (8 * i);
        }
        return static_cast<int32_t>(u);
      };
      int32_t va = value(a), vb = value(b);
      // Compared rather than subtracted, because the difference of two 32-bit values can overflow.
      return va < vb ? -1 : (va > vb ? 1 : 0);
    }
    case KeyKind::kByte: {
      int va = a.empty() ? 0 : static_cast<uint8_t>(a[0]);
      int vb = b.empty() ? 0 : static_cast<uint8_t>(b[0]);
      return va - vb;
    }
  }
  return 0;
}

int SortedRecordCollection::Compare(const std::byte* a, const std::byte* b) const {
  return CompareKeyBytes({a, item_size_}, {b, item_size_});
}

// *index is set on a miss too, as the place where the key belongs. With keys 2, 4, 4, 7, searching
// 4 gives true and 1, searching 5 gives false and 3.
bool SortedRecordCollection::Search(std::span<const std::byte> key_record, int32_t* index) const {
  // Lowest index whose key is not below the wanted one.
  int32_t lo = 0, hi = count();
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (CompareKeyBytes({items_[mid].get(), item_size_}, key_record) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  *index = lo;
  return lo < count() && CompareKeyBytes({items_[lo].get(), item_size_}, key_record) == 0;
}

bool SortedRecordCollection::SearchString(std::string_view key, int32_t* index) const {
  // Builds a length byte plus text, the form CompareKeyBytes expects. One length byte can't count
  // beyond 255, so a longer key is cut there.
  std::vector<std::byte> rec(1 + std::min<size_t>(key.size(), 255));
  rec[0] = static_cast<std::byte>(rec.size() - 1);
  std::memcpy(rec.data() + 1, key.data(), rec.size() - 1);
  return Search(rec, index);
}

bool SortedRecordCollection::SearchLong(int32_t key, int32_t* index) const {
  const uint32_t u = static_cast<uint32_t>(key);
  std::byte rec[4];
  // Mirrors the decoding in CompareKeyBytes: 258 becomes 02 01 00 00.
  for (int i = 0; i < 4; ++i) rec[i] = static_cast<std::byte>(u >> (8 * i));
  return Search(rec, index);
}

bool SortedRecordCollection::SearchByte(uint8_t key, int32_t* index) const {
  std::byte rec[1] = {static_cast<std::byte>(key)};
  return Search(rec, index);
}

// Compares addresses, not keys, so it tells records with equal keys apart; item must be a pointer
// to the stored copy.
int32_t SortedRecordCollection::IndexOf(const std::byte* item) const {
  for (int32_t i = 0; i < count(); ++i) {
    if (items_[i].get() == item) return i;
  }
  return -1;
}

bool SortedRecordCollection::Insert(std::span<const std::byte> record) {
  if (record.size() < item_size_) return false;
  // Cuts to what Copy will store, so that a string key is compared by the same bytes now and after
  // insertion.
  record = record.first(item_size_);
  int32_t index = 0;
  const bool found = Search(record, &index);
  if (found && !duplicates_) return false;
  if (found) {
    // Behind the last equal key: equal keys keep their order of arrival.
    while (index < count() && CompareKeyBytes({items_[index].get(), item_size_}, record) == 0) {
      ++index;
    }
  }
  // Comes after the duplicate test, so a refused duplicate neither raises the limit nor sets an
  // overflow error.
  if (!Reserve()) return false;
  items_.insert(items_.begin() + index, Copy(record));
  return true;
}

// Unlike string keys of records, these texts are compared with case. Duplicates and a full
// collection both return false, with no error code to tell them apart.
bool SortedStringCollection::Insert(std::string text) {
  auto it = std::lower_bound(items_.begin(), items_.end(), text);
  if (it != items_.end() && *it == text) return false;
  if (count() >= kMaxCollectionSize) return false;
  items_.insert(it, std::move(text));
  return true;
}

bool SortedStringCollection::Contains(std::string_view text) const {
  return std::binary_search(items_.begin(), items_.end(), text, std::less<>());
}

bool SortedStringCollection::Remove(std::string_view text) {
  auto it = std::lower_bound(items_.begin(), items_.end(), text, std::less<>());
  // lower_bound stops at the first text not below the wanted one, which may be a greater one, so
  // equality needs its own test.
  if (it == items_.end() || *it != text) return false;
  items_.erase(it);
  return true;
}
