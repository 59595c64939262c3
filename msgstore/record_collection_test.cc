/*
 * Exercises the record collections and the string collection through their public calls, from a
 * single insert up to the full 16380 entries. Records are built as plain structs or little-endian
 * byte arrays, handed over as bytes and read back with Get, which fails unless the type has
 * exactly item_size bytes. Tests share no collections, but the steps within one build on each
 * other, so a changed insert shifts the counts and indexes expected later.
 */
#include "msgstore/record_collection.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>

namespace {

// A group-like record: a letter key and some payload.
struct Group {
  uint8_t letter;
  char name[7];
};
static_assert(sizeof(Group) == 8);

struct Named {
  uint8_t len;
  char text[11];
};

// s may have at most 11 characters, since the copy is bounded only by its length. At 11 no zero
// follows the text, so readers must go by len.
Named MakeNamed(const char* s) {
  Named n{};
  n.len = static_cast<uint8_t>(std::strlen(s));
  std::memcpy(n.text, s, n.len);
  return n;
}

// Shifting the unsigned value gives the same bytes on every host: 1 becomes 01 00 00 00 and -1
// becomes FF FF FF FF.
std::array<std::byte, 4> LongRecord(int32_t v) {
  std::array<std::byte, 4> r;
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) r[i] = static_cast<std::byte>(u >> (8 * i));
  return r;
}

int32_t LongAt(const SortedRecordCollection& c, int32_t i) {
  int32_t v = 0;
  EXPECT_TRUE(c.Get(i, &v));
  return v;
}

TEST(RecordCollection, InsertCopyStoresACopy) {
  RecordCollection list(255, 10, sizeof(Group));
  Group g{'A', "first"};
  ASSERT_TRUE(list.InsertCopy(g));
  std::strcpy(g.name, "later");
  Group out{};
  ASSERT_TRUE(list.Get(0, &out));
  EXPECT_STREQ(out.name, "first");
  EXPECT_EQ(list.At(1), nullptr);
  EXPECT_EQ(list.last_error(), kCollectionIndexError);
  // A record shorter than the item size is refused, not over-read.
  std::array<std::byte, 3> shorter{};
  EXPECT_FALSE(list.InsertCopy(std::span<const std::byte>(shorter)));
  EXPECT_EQ(list.count(), 1);
  EXPECT_FALSE(list.AtInsertCopy(5, std::as_bytes(std::span(&g, 1))));
  EXPECT_TRUE(list.AtInsertCopy(0, std::as_bytes(std::span(&g, 1))));
  ASSERT_TRUE(list.Get(0, &out));
  EXPECT_STREQ(out.name, "later");
  EXPECT_TRUE(list.AtFree(0));
  EXPECT_FALSE(list.AtFree(1));
}

TEST(RecordCollection, CapacityRules) {
  RecordCollection list(10, 0, 4);
  // A delta of 0 stops inserts from growing the list, but SetLimit may still raise it, here cut
  // from 20000 to 16380.
  list.SetLimit(20000);
  EXPECT_EQ(list.limit(), kMaxCollectionSize);
  RecordCollection fixed(2, 0, 4);
  ASSERT_TRUE(fixed.InsertCopy(LongRecord(1)));
  ASSERT_TRUE(fixed.InsertCopy(LongRecord(2)));
  EXPECT_FALSE(fixed.InsertCopy(LongRecord(3)));  // no growth step
  EXPECT_EQ(fixed.last_error(), kCollectionOverflow);
  fixed.SetLimit(1);  // never below the count
  EXPECT_EQ(fixed.limit(), 2);

  // Sixteen steps of 1000 take the limit from 1 to 16001; a full seventeenth would give 17001, so
  // it is cut to 16380.
  RecordCollection growing(1, 1000, 4);
  for (int32_t i = 0; i < kMaxCollectionSize; ++i) {
    ASSERT_TRUE(growing.InsertCopy(LongRecord(i))) << i;
  }
  EXPECT_EQ(growing.limit(), kMaxCollectionSize);
  EXPECT_FALSE(growing.InsertCopy(LongRecord(-1)));
  EXPECT_EQ(growing.count(), kMaxCollectionSize);
  EXPECT_EQ(growing.last_error(), kCollectionOverflow);
}

TEST(SortedRecordCollection, ByteKeysAndDuplicates) {
  for (bool dups : {false, true}) {
    SortedRecordCollection groups(10, 10, sizeof(Group), KeyKind::kByte);
    groups.set_duplicates(dups);
    EXPECT_TRUE(groups.Insert(Group{'B', "one"}));
    EXPECT_TRUE(groups.Insert(Group{'A', "two"}));
    EXPECT_EQ(groups.Insert(Group{'B', "three"}), dups);
    // 66 + 128 is 194; read as a signed byte it would be -62 and sort ahead of 'A'.
    EXPECT_TRUE(groups.Insert(Group{'B' + 128, "high"}));  // unsigned
    std::string order;
    for (int32_t i = 0; i < groups.count(); ++i) {
      Group g{};
      ASSERT_TRUE(groups.Get(i, &g));
      order += std::string(g.name) + ",";
    }
    EXPECT_EQ(order, dups ? "two,one,three,high," : "two,one,high,") << dups;
    int32_t index = -1;
    EXPECT_TRUE(groups.SearchByte('B', &index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(groups.SearchByte('C', &index));
    // On a miss the index is the insert place: behind one 'B' (2) or two (3), ahead of 194.
    EXPECT_EQ(index, dups ? 3 : 2);
  }
}

TEST(SortedRecordCollection, LongKeysAreSigned) {
  SortedRecordCollection c(10, 10, 4, KeyKind::kLong);
  // Unsigned comparison would put -1 behind 1, and subtracting keys would overflow for INT32_MIN
  // against INT32_MAX.
  for (int32_t v : {1, -1, 0, INT32_MIN, INT32_MAX}) {
    ASSERT_TRUE(c.Insert(LongRecord(v)));
  }
  ASSERT_EQ(c.count(), 5);
  EXPECT_EQ(LongAt(c, 0), INT32_MIN);
  EXPECT_EQ(LongAt(c, 1), -1);
  EXPECT_EQ(LongAt(c, 2), 0);
  EXPECT_EQ(LongAt(c, 3), 1);
  EXPECT_EQ(LongAt(c, 4), INT32_MAX);
  int32_t index = -1;
  EXPECT_TRUE(c.SearchLong(-1, &index));
  EXPECT_EQ(index, 1);
}

TEST(SortedRecordCollection, StringKeysIgnoreAsciiCase) {
  SortedRecordCollection c(10, 10, sizeof(Named), KeyKind::kString);
  ASSERT_TRUE(c.Insert(MakeNamed("ab")));
  EXPECT_FALSE(c.Insert(MakeNamed("AB")));  // equal keys
  ASSERT_TRUE(c.Insert(MakeNamed("a")));    // a prefix sorts first
  ASSERT_TRUE(c.Insert(MakeNamed("B")));
  // '_' is 0x5F, between 'Z' (0x5A) and 'a' (0x61), so its place behind "B" holds only while keys
  // are folded to upper case.
  ASSERT_TRUE(c.Insert(MakeNamed("_")));  // '_' sorts after upper case
  std::vector<std::string> got;
  for (int32_t i = 0; i < c.count(); ++i) {
    Named n{};
    ASSERT_TRUE(c.Get(i, &n));
    got.emplace_back(n.text, n.len);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"a", "ab", "B", "_"}));
  int32_t index = -1;
  EXPECT_TRUE(c.SearchString("AB", &index));
  EXPECT_EQ(index, 1);
  // A length byte beyond the record is bounded by the record size.
  Named bad = MakeNamed("zzzzzzzzzzz");
  bad.len = 255;
  EXPECT_TRUE(c.Insert(bad));
  EXPECT_EQ(c.count(), 5);
}

TEST(SortedRecordCollection, UnknownKeyKindMakesAllEqual) {
  SortedRecordCollection c(10, 10, 4, uint8_t{7});
  EXPECT_TRUE(c.Insert(LongRecord(5)));
  EXPECT_FALSE(c.Insert(LongRecord(6)));
  c.set_duplicates(true);
  EXPECT_TRUE(c.Insert(LongRecord(7)));
  EXPECT_TRUE(c.Insert(LongRecord(8)));
  EXPECT_EQ(LongAt(c, 0), 5);
  EXPECT_EQ(LongAt(c, 1), 7);
  EXPECT_EQ(LongAt(c, 2), 8);
  // All keys are equal here, so only the address can tell the third record from the others.
  EXPECT_EQ(c.IndexOf(c.At(2)), 2);
}

TEST(SortedStringCollection, ByteOrderWithoutDuplicates) {
  SortedStringCollection s;
  EXPECT_TRUE(s.Insert("b.pkt"));
  EXPECT_TRUE(s.Insert("B.PKT"));
  EXPECT_TRUE(s.Insert("\xE4.pkt"));  // above 0x7F sorts last
  EXPECT_TRUE(s.Insert("a.pkt"));
  EXPECT_FALSE(s.Insert("b.pkt"));
  EXPECT_EQ(s.items(), (std::vector<std::string>{"B.PKT", "a.pkt", "b.pkt", "\xE4.pkt"}));
  EXPECT_TRUE(s.Remove("a.pkt"));
  EXPECT_FALSE(s.Contains("a.pkt"));
  // Three strings are left, so 16377 names fill the collection. Five digits keep text order equal
  // to number order; unpadded, "n10" would sort before "n9".
  for (int32_t i = s.count(); i < kMaxCollectionSize; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "n%05d", i);  // ascending: appends
    ASSERT_TRUE(s.Insert(name));
  }
  EXPECT_FALSE(s.Insert("one more"));
  EXPECT_EQ(s.count(), kMaxCollectionSize);
}

}  // namespace
