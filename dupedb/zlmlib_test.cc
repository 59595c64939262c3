/*
 * Drives the duplicate database through its global calls and checks it in two ways: by the answers
 * and counts the calls give, and by the bytes of the file they leave. Image builds sound or
 * damaged files field by field, Put lays one down, CRCINIT loads it, DLLCRCDUPECHECK asks for keys
 * and stores new ones, and CRCDONE or CRCWRITEDATA brings changes to disk, where Get reads them.
 * The library keeps its database, limits and status between calls, so the order of calls in a test
 * matters and the fixture resets that state. The last test loads the built shared library instead.
 */
#include "dupedb/zlmlib.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Bit by bit, independent of the library's table.
int32_t Crc(const std::string& s) {
  // The register starts at all ones and is returned without the final inversion of the common
  // CRC-32, so an empty string gives -1.
  uint32_t crc = 0xFFFFFFFFu;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    // ASCII letters are folded to upper case first, which is why tags and keys compare without
    // regard to case.
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
  }
  return static_cast<int32_t>(crc);
}

// Day number by the Gregorian formula counted from 1 March 1600.
int32_t DayNumber(int d, int m, int y) {
  // The year is made to start in March, so a leap day falls at its end. January 2024 becomes month
  // 10 of 2023.
  if (m > 2) {
    m -= 3;
  } else {
    m += 9;
    --y;
  }
  y -= 1600;
  // 1461/4 and 146097/4 are the mean days of a year and of a century, the division dropping the
  // fraction. (153 * m + 2) / 5 is the days before month m counted from March: 31 for April (m =
  // 1). 1 March 1600 itself gives 0 + 0 + 0 + 1 + 59 = 60.
  return (y % 100) * 1461 / 4 + (y / 100) * 146097 / 4 + (153 * m + 2) / 5 + d + 59;
}

// Uses the local calendar day, because tests compare it with the date the library stamps on a new
// block.
int32_t Today() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return DayNumber(t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
}

// Builds file images field by field.
class Image {
 public:
  Image& Raw(const std::string& s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  // Low byte first, whatever the byte order of the host.
  Image& U16(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  Image& I32(int32_t v) {
    // Shifting the unsigned copy keeps negative values well defined: -2 comes out as FE FF FF FF.
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(u >> (8 * i)));
    return *this;
  }
  // 14 bytes: ten of signature and two 16-bit words. The same header closes the file as its
  // trailer.
  Image& Header() { return Raw("ZLMDUPEREC").U16(14).U16(15); }
  // The block count must agree with the Block() calls that follow; nothing here checks it.
  Image& Area(int32_t crc, int32_t dupes, int32_t blocks) {
    return I32(crc).I32(dupes).I32(blocks);
  }
  // Takes 68 bytes however few keys there are: key count, date, and 15 key slots with the unused
  // ones zero. With more than 15 keys the count would still say so, but the rest would not be
  // written.
  Image& Block(int32_t date, const std::vector<int32_t>& keys) {
    I32(static_cast<int32_t>(keys.size())).I32(date);
    for (size_t i = 0; i < 15; ++i) I32(i < keys.size() ? keys[i] : 0);
    return *this;
  }
  // An area record of zeros; its block count of 0 ends the list of areas.
  Image& End() { return I32(0).I32(0).I32(0); }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// The range is half open: from 0 to 15 gives the 15 keys that fill one block.
std::vector<int32_t> KeyCrcs(const std::string& prefix, int from, int to) {
  std::vector<int32_t> keys;
  for (int i = from; i < to; ++i) keys.push_back(Crc(prefix + std::to_string(i)));
  return keys;
}

int32_t ReadI32(const Bytes& b, size_t at) {
  uint32_t v = 0;
  // at() throws when the file is shorter than the test expects, so a bad offset fails the test
  // instead of reading past the buffer.
  for (int i = 3; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<size_t>(i));
  return static_cast<int32_t>(v);
}

// Gives each test its own directory and puts back the limits, which would otherwise carry over to
// the next test in the same process.
class DupeDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it can't be a string literal.
    char tmpl[] = "/tmp/dupedb_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    file_ = dir_ + "/zlmdupe.zlm";
    // Zero selects the default limits, 1000 days and 1,000,000 keys per area.
    SETCRCAGELIMIT(0);
    SETCRCMAXAREAMSGS(0);
  }
  void TearDown() override {
    // Must come before the directory is removed, since closing may still write changed data to
    // file_.
    CRCDONE();
    SETCRCAGELIMIT(0);
    SETCRCMAXAREAMSGS(0);
    fs::remove_all(dir_);
  }

  void Put(const Bytes& b) {
    // The stream closes at the end of the function, so the bytes are on disk before CRCINIT reads
    // them.
    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  Bytes Get() const {
    std::ifstream in(file_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // A new key in area tag, ending the run with a write.
  void Store(const std::string& tag, const std::string& key) {
    // False means the key was unknown, and asking has now stored it. Tests that look at the file
    // afterwards call CRCWRITEDATA or CRCDONE first.
    EXPECT_FALSE(DLLCRCDUPECHECK(tag, "", key));
  }

  std::string dir_;
  std::string file_;
};

TEST_F(DupeDbTest, OneAreaOneKeyIsWrittenByteForByte) {
  CRCINIT(file_);
  EXPECT_EQ(GETCRCSTATUS(), 0);
  // The key is the third argument followed by the second, here "2:240/1 1a2b3c4d".
  EXPECT_FALSE(DLLCRCDUPECHECK("FIDO.TEST", " 1a2b3c4d", "2:240/1"));
  CRCDONE();
  const Bytes expected = Image()
                             .Header()
                             .Area(Crc("FIDO.TEST"), 0, 1)
                             .Block(Today(), {Crc("2:240/1 1a2b3c4d")})
                             .End()
                             .Header()
                             .bytes();
  // 14 header + 12 area + 68 block + 12 end + 14 trailer. Checking the expected image first shows
  // a mistake in Image as such.
  ASSERT_EQ(expected.size(), 120u);
  EXPECT_EQ(Get(), expected);
}

TEST_F(DupeDbTest, KeysSurviveReloadWithoutRegardToCase) {
  CRCINIT(file_);
  EXPECT_FALSE(DLLCRCDUPECHECK("Fido.Test", "tail", "head"));
  EXPECT_TRUE(DLLCRCDUPECHECK("FIDO.TEST", "TAIL", "HEAD"));
  // Only head followed by tail counts, not where the split lies.
  EXPECT_TRUE(DLLCRCDUPECHECK("fido.test", "ail", "headt"));
  // Keys are kept per area, so one known in FIDO.TEST is still new here.
  EXPECT_FALSE(DLLCRCDUPECHECK("OTHER", "tail", "head"));
  CRCDONE();
  // Memory is empty after CRCDONE, so the hits further down can come only from the file.
  EXPECT_EQ(CRCMEMCALC(3), 0);
  CRCINIT(file_);
  EXPECT_EQ(CRCMEMCALC(3), 2);
  EXPECT_TRUE(DLLCRCDUPECHECK("fido.test", "tail", "head"));
  EXPECT_TRUE(DLLCRCDUPECHECK("OTHER", "tail", "head"));
}

TEST_F(DupeDbTest, EmptyTagOrKeyIsNeverStored) {
  CRCINIT(file_);
  EXPECT_FALSE(DLLCRCDUPECHECK("", "t", "h"));
  // Asked twice, because a stored key would answer true the second time.
  EXPECT_FALSE(DLLCRCDUPECHECK("", "t", "h"));
  EXPECT_FALSE(DLLCRCDUPECHECK("AREA", "", ""));
  EXPECT_FALSE(DLLCRCDUPECHECK("AREA", "", ""));
  EXPECT_EQ(CRCMEMCALC(3), 0);
  CRCDONE();
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(DupeDbTest, KeyIsCutTo255Characters) {
  CRCINIT(file_);
  const std::string head(200, 'h');
  // 200 + 55 characters fill the limit, so "one" and "two" both fall off and the keys are equal.
  // In the third call the x is character 255 and still counts.
  EXPECT_FALSE(DLLCRCDUPECHECK("AREA", std::string(55, 't') + "one", head));
  EXPECT_TRUE(DLLCRCDUPECHECK("AREA", std::string(55, 't') + "two", head));
  EXPECT_FALSE(DLLCRCDUPECHECK("AREA", std::string(54, 't') + "x", head));
}

TEST_F(DupeDbTest, SixteenthKeyStartsSecondBlockAndLowersDupeCount) {
  CRCINIT(file_);
  for (int i = 0; i < 15; ++i) Store("AREA", "k" + std::to_string(i));
  // Two hits raise the area's dupe count to 2, which the sixteenth key then lowers to 1.
  EXPECT_TRUE(DLLCRCDUPECHECK("AREA", "", "k3"));
  EXPECT_TRUE(DLLCRCDUPECHECK("AREA", "", "k4"));
  CRCWRITEDATA();
  Bytes b = Get();
  // The first area record starts at 14: CRC at 14, dupe count at 18, block count at 22, and its
  // first block at 26.
  EXPECT_EQ(ReadI32(b, 18), 2);  // dupe count
  EXPECT_EQ(ReadI32(b, 22), 1);  // one full block
  EXPECT_EQ(ReadI32(b, 26), 15);
  Store("AREA", "k15");
  CRCWRITEDATA();
  b = Get();
  ASSERT_EQ(b.size(), 14u + 12 + 2 * 68 + 12 + 14);
  EXPECT_EQ(ReadI32(b, 18), 1);
  EXPECT_EQ(ReadI32(b, 22), 2);
  EXPECT_EQ(ReadI32(b, 26 + 68), 1);
  // The second block starts at 94, with its keys after the count and the date, at 102.
  EXPECT_EQ(ReadI32(b, 26 + 68 + 8), Crc("k15"));
  EXPECT_EQ(CRCMEMCALC(2), 16);
  // In memory an area takes 20 bytes and a block 76, against 12 and 68 on file, so this is 172.
  EXPECT_EQ(CRCMEMCALC(1), 20 + 2 * 76);
  EXPECT_EQ(CRCMEMCALC(0), CRCMEMCALC(1));
  EXPECT_EQ(CRCMEMCALC(3), 1);
  EXPECT_EQ(CRCMEMCALC(4), 0);
}

// Area CRCs order as signed numbers: negative ones (high bit set) first.
TEST_F(DupeDbTest, AreasAreKeptInSignedOrderAlsoFromAnUnsortedFile) {
  std::vector<std::string> tags;
  // Tags are tried until three CRCs of each sign are found, so the signed order differs from an
  // unsigned one.
  for (int i = 0; tags.size() < 6; ++i) {
    const std::string t = "AREA" + std::to_string(i);
    // Three of each sign.
    const size_t neg = static_cast<size_t>(
        std::count_if(tags.begin(), tags.end(), [](auto& x) { return Crc(x) < 0; }));
    if ((Crc(t) < 0 && neg < 3) || (Crc(t) >= 0 && tags.size() - neg < 3)) {
      tags.push_back(t);
    }
  }
  // Written in descending order, one area twice.
  std::vector<std::string> desc = tags;
  // Descending is the reverse of the order the library keeps.
  std::sort(desc.begin(), desc.end(), [](auto& a, auto& b) { return Crc(a) > Crc(b); });
  Image img;
  img.Header();
  for (const auto& t : desc) img.Area(Crc(t), 0, 1).Block(Today(), {Crc(t + "key")});
  // The highest area comes a second time with another key. Seven records must load as six areas,
  // with both keys found.
  img.Area(Crc(desc[0]), 0, 1).Block(Today(), {Crc("second")});
  img.End().Header();
  Put(img.bytes());

  CRCINIT(file_);
  EXPECT_EQ(GETCRCSTATUS(), 0);
  EXPECT_EQ(CRCMEMCALC(3), 6);
  // These hits also raise the dupe counts, so CRCDONE has something to write.
  for (const auto& t : tags) EXPECT_TRUE(DLLCRCDUPECHECK(t, "", t + "key")) << t;
  EXPECT_TRUE(DLLCRCDUPECHECK(desc[0], "", "second"));
  CRCDONE();

  const Bytes b = Get();
  size_t at = 14;
  int32_t last = INT32_MIN;
  int areas = 0;
  while (ReadI32(b, at + 8) != 0) {
    const int32_t crc = ReadI32(b, at);
    // Strictly greater, so an area written twice would fail as well as one out of order.
    EXPECT_GT(crc, last);
    last = crc;
    // The next area record lies 12 bytes plus 68 per block further on, 80 for an area of one
    // block.
    at += 12 + 68 * static_cast<size_t>(ReadI32(b, at + 8));
    ++areas;
  }
  EXPECT_EQ(areas, 6);
  EXPECT_EQ(b.size(), at + 12 + 14);
}

TEST_F(DupeDbTest, PrunesByAge) {
  // The default limit of 1000 drops a block 1000 days old and keeps one of 999. GONE loses its one
  // block, and the area goes with it.
  const int32_t today = Today();
  Put(Image()
          .Header()
          .Area(Crc("KEEP"), 5, 3)
          .Block(today - 1000, {Crc("old")})
          .Block(today - 999, {Crc("mid")})
          .Block(today - 9, {Crc("new")})
          .Area(Crc("GONE"), 0, 1)
          .Block(today - 2000, {Crc("x")})
          .End()
          .Header()
          .bytes());
  CRCINIT(file_);
  EXPECT_EQ(CRCMEMCALC(3), 2);
  EXPECT_TRUE(CRCCRUNCH());
  EXPECT_EQ(CRCMEMCALC(3), 1);
  EXPECT_EQ(CRCMEMCALC(2), 2);
  // False says that nothing was left to drop.
  EXPECT_FALSE(CRCCRUNCH());
  EXPECT_TRUE(DLLCRCDUPECHECK("KEEP", "", "mid"));
  EXPECT_FALSE(DLLCRCDUPECHECK("GONE", "", "x"));
  // The pruned key is new again.
  EXPECT_FALSE(DLLCRCDUPECHECK("KEEP", "", "old"));

  // With 10 days the block of 999 days goes and the one of 9 stays.
  SETCRCAGELIMIT(10);
  EXPECT_TRUE(CRCCRUNCH());
  EXPECT_FALSE(DLLCRCDUPECHECK("KEEP", "", "mid"));
  EXPECT_TRUE(DLLCRCDUPECHECK("KEEP", "", "new"));
}

TEST_F(DupeDbTest, AgeLimitSettings) {
  const int32_t today = Today();
  Put(Image().Header().Area(Crc("A"), 0, 1).Block(today - 1, {Crc("k")}).End().Header().bytes());
  struct Case {
    int32_t days;
    bool dropped;
  };
  CRCINIT(file_);
  // 1 drops yesterday's block; negative is ignored, 0 and 2000 mean 1000.
  for (const Case& c :
       {Case{2000, false}, Case{-5, false}, Case{0, false}, Case{2, false}, Case{1, true}}) {
    // The order of the cases matters: -5 leaves the limit of the case before it in force.
    SETCRCAGELIMIT(c.days);
    CRCREADDATA();
    EXPECT_EQ(CRCCRUNCH(), c.dropped) << c.days;
  }
  SETCRCAGELIMIT(-1);  // still 1 from the last case
  // The last crunch emptied the database in memory but not the file, so reading again brings the
  // old block back.
  CRCREADDATA();
  EXPECT_TRUE(CRCCRUNCH());
}

TEST_F(DupeDbTest, PrunesByCount) {
  CRCINIT(file_);
  // Three full blocks: k0 to k14, k15 to k29, k30 to k44. Pruning drops whole blocks, the oldest
  // first.
  for (int i = 0; i < 45; ++i) Store("AREA", "k" + std::to_string(i));
  SETCRCMAXAREAMSGS(45);
  EXPECT_FALSE(CRCCRUNCH());
  SETCRCMAXAREAMSGS(30);
  EXPECT_TRUE(CRCCRUNCH());
  EXPECT_EQ(CRCMEMCALC(2), 30);
  // Asking stores k14 again, in a third block, so the next crunch has 31 keys to bring down.
  EXPECT_FALSE(DLLCRCDUPECHECK("AREA", "", "k14"));  // in the dropped block
  EXPECT_TRUE(DLLCRCDUPECHECK("AREA", "", "k15"));
  // Below 15 means 15: one block is left.
  SETCRCMAXAREAMSGS(3);
  EXPECT_TRUE(CRCCRUNCH());
  EXPECT_EQ(CRCMEMCALC(1), 20 + 76);
  // 0 and above 1,000,000 mean 1,000,000.
  SETCRCMAXAREAMSGS(2000000);
  EXPECT_FALSE(CRCCRUNCH());
}

// Dropping half of many blocks must leave every kept key findable.
TEST_F(DupeDbTest, PruningManyBlocksKeepsTheRestFindable) {
  CRCINIT(file_);
  // 2000 blocks of 15 keys, of which the later 1000 stay.
  constexpr int kKeys = 30000;
  for (int i = 0; i < kKeys; ++i) Store("AREA", "key" + std::to_string(i));
  SETCRCMAXAREAMSGS(kKeys / 2);
  EXPECT_TRUE(CRCCRUNCH());
  EXPECT_EQ(CRCMEMCALC(2), kKeys / 2);
  int kept = 0;
  for (int i = kKeys / 2; i < kKeys; ++i) {
    // Hits are added up so that a failure gives one message, not thousands.
    kept += DLLCRCDUPECHECK("AREA", "", "key" + std::to_string(i));
  }
  EXPECT_EQ(kept, kKeys / 2);
  int found = 0;
  for (int i = 0; i < kKeys / 2; ++i) {
    // A miss stores the key, so each one is asked for just once.
    found += DLLCRCDUPECHECK("AREA", "", "key" + std::to_string(i));
  }
  EXPECT_EQ(found, 0);
}

TEST_F(DupeDbTest, DeletingTheLastAreaWritesAnEmptyFile) {
  CRCINIT(file_);
  Store("ONE", "a");
  Store("TWO", "b");
  CRCDONE();
  CRCINIT(file_);
  CRCDELAREA("one");
  EXPECT_EQ(CRCMEMCALC(3), 1);
  // This question creates area ONE anew, which is why it is deleted a second time below.
  EXPECT_FALSE(DLLCRCDUPECHECK("ONE", "", "a"));
  CRCDELAREA("ONE");
  CRCDELAREA("TWO");
  EXPECT_EQ(CRCMEMCALC(3), 0);
  CRCDONE();
  // 40 bytes: header, end record and trailer, with no area between.
  EXPECT_EQ(Get(), Image().Header().End().Header().bytes());
  // Reading it back gives an empty database, without status.
  CRCINIT(file_);
  EXPECT_EQ(GETCRCSTATUS(), 0);
  EXPECT_EQ(CRCMEMCALC(3), 0);
}

// Tells whether a file was written: a replacement normally has another inode, and a rewrite in
// place another time.
struct FileId {
  ino_t inode;
  timespec mtime;
};

FileId IdOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  return {st.st_ino, st.st_mtim};
}

bool Same(const FileId& a, const FileId& b) {
  // Nanoseconds count, as both writes can fall within the same second.
  return a.inode == b.inode && a.mtime.tv_sec == b.mtime.tv_sec &&
         a.mtime.tv_nsec == b.mtime.tv_nsec;
}

TEST_F(DupeDbTest, WritesOnlyWhenSomethingChanged) {
  CRCINIT(file_);
  Store("AREA", "a");
  CRCDONE();
  const FileId before = IdOf(file_);

  CRCINIT(file_);
  // Neither a write without changes nor deleting an unknown area may touch the file.
  CRCWRITEDATA();
  CRCDELAREA("NOSUCHAREA");
  CRCDONE();
  EXPECT_TRUE(Same(before, IdOf(file_)));

  // A duplicate raises the area's count, which is a change.
  CRCINIT(file_);
  EXPECT_TRUE(DLLCRCDUPECHECK("AREA", "", "a"));
  CRCDONE();
  EXPECT_FALSE(Same(before, IdOf(file_)));
  EXPECT_EQ(ReadI32(Get(), 18), 1);
  EXPECT_FALSE(fs::exists(file_ + ".tmp"));
}

TEST_F(DupeDbTest, StatusStaysUntilTheNextOperation) {
  Put(Image().Raw("NOTADUPEDB").U16(14).U16(15).bytes());
  CRCINIT(file_);
  const std::string text = "Fileformat Error " + file_;
  // Read twice to show that neither the status calls nor the version call clear the status.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(GETCRCSTATUS(), -1);
    EXPECT_EQ(GETCRCSTATUSTEXT(), text);
    EXPECT_EQ(ZLMGETDLLVERSION(), 102);
  }
  // CRCMEMCALC does clear it, so tests must read the status before they ask for counts.
  EXPECT_EQ(CRCMEMCALC(3), 0);
  EXPECT_EQ(GETCRCSTATUS(), 0);
  EXPECT_EQ(GETCRCSTATUSTEXT(), "");
}

// One way to damage Sample() and what loading must then report.
struct Damage {
  const char* name;
  size_t cut;  // keep this many bytes; 0 keeps all
  size_t at;   // then overwrite here, when patch is set
  int32_t patch;
  bool patched;
  // -1 stands for a format error, -2 for an incomplete file.
  int16_t status;
  int32_t areas;  // areas loaded
};

// Two areas: FIRST with one block, SECOND with two.
Bytes Sample() {
  // Offsets: FIRST at 14 with its block at 26, SECOND at 94 with blocks at 106 and 174, end record
  // at 242, trailer at 254, 268 bytes in all.
  return Image()
      .Header()
      .Area(Crc("FIRST"), 1, 1)
      .Block(Today(), {Crc("a")})
      .Area(Crc("SECOND"), 0, 2)
      .Block(Today(), KeyCrcs("b", 0, 15))
      .Block(Today(), {Crc("c")})
      .End()
      .Header()
      .bytes();
}

TEST_F(DupeDbTest, DamagedFilesGiveStatusAndNeverCrash) {
  // FIRST is the lower CRC; its record starts at 14, SECOND's at 94.
  ASSERT_LT(Crc("FIRST"), Crc("SECOND"));
  const size_t second = 14 + 12 + 68;
  const size_t end = second + 12 + 2 * 68;
  // Areas before the damage stay loaded, while a damaged area is dropped whole, even if its first
  // block was sound. Four blocks from 106 would need 272 bytes where 162 are left. The huge count
  // times 68 doesn't fit 32 bits.
  const Damage table[] = {
      {"wrong signature", 0, 0, 0x41414141, true, -1, 0},
      {"key count 16", 0, 14 + 12, 16, true, -1, 0},
      {"key count -1", 0, second + 12 + 68, -1, true, -1, 1},
      {"negative block count", 0, second + 8, -2, true, -1, 1},
      {"block count past the end", 0, second + 8, 4, true, -2, 1},
      {"huge block count", 0, 14 + 8, INT32_MAX, true, -2, 0},
      {"trailer signature", 0, end + 12, 0x41414141, true, -2, 2},
  };
  for (const Damage& d : table) {
    Bytes b = Sample();
    if (d.cut) b.resize(d.cut);
    if (d.patched) {
      for (int i = 0; i < 4; ++i)
        b[d.at + static_cast<size_t>(i)] =
            static_cast<uint8_t>(static_cast<uint32_t>(d.patch) >> (8 * i));
    }
    Put(b);
    CRCINIT(file_);
    // Status and text come before CRCMEMCALC, which would reset them.
    EXPECT_EQ(GETCRCSTATUS(), d.status) << d.name;
    EXPECT_EQ(GETCRCSTATUSTEXT(),
              std::string(d.status == -1 ? "Fileformat Error " : "File uncomplete ") + file_)
        << d.name;
    EXPECT_EQ(CRCMEMCALC(3), d.areas) << d.name;
    CRCDONE();
  }
}

TEST_F(DupeDbTest, FileCutAtEveryFieldBoundary) {
  const Bytes whole = Sample();
  // Field ends: header words, area fields, block fields, each key.
  std::vector<size_t> cuts = {0, 5, 10, 12, 13};
  // After the header the fields are four bytes wide, so steps of four meet each boundary up to the
  // trailer.
  for (size_t at = 14; at < whole.size(); at += 4) cuts.push_back(at);
  cuts.push_back(whole.size() - 1);
  for (size_t cut : cuts) {
    Put(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
    CRCINIT(file_);
    // Below 14 bytes the header itself is incomplete, which counts as a wrong format.
    const int16_t want = cut < 14 ? -1 : -2;
    EXPECT_EQ(GETCRCSTATUS(), want) << cut;
    EXPECT_EQ(GETCRCSTATUSTEXT(), (want == -1 ? "Fileformat Error " : "File uncomplete ") + file_);
    // Whole areas before the cut stay loaded.
    const int32_t areas = cut >= 14 + 12 + 68 + 12 + 2 * 68 ? 2 : cut >= 14 + 12 + 68 ? 1 : 0;
    // FIRST is whole from 94 bytes on, SECOND from 242.
    EXPECT_EQ(CRCMEMCALC(3), areas) << cut;
    CRCDONE();
    // A cut file is rewritten whole; a header too short is left alone.
    if (cut >= 14 && areas > 0) {
      // 120 bytes with FIRST alone, 268 with both.
      EXPECT_EQ(Get().size(), 14u + 12 + 12 + 14 + (areas == 2 ? 12 + 3 * 68 : 68)) << cut;
    } else {
      EXPECT_EQ(Get().size(), cut) << cut;
    }
  }
}

TEST_F(DupeDbTest, CutTrailerIsRewrittenComplete) {
  Bytes b = Sample();
  // Takes off just the trailer, so both areas still load.
  b.resize(b.size() - 14);
  Put(b);
  CRCINIT(file_);
  EXPECT_EQ(GETCRCSTATUS(), -2);
  EXPECT_TRUE(DLLCRCDUPECHECK("SECOND", "", "c"));
  CRCDONE();
  Bytes fixed = Sample();
  fixed[14 + 12 + 68 + 4] = 1;  // SECOND's dupe count
  EXPECT_EQ(Get(), fixed);
}

TEST_F(DupeDbTest, BadHeaderIsReplacedOnlyByNewData) {
  // 15 characters, long enough for a header, so the content and not the length is refused.
  const Bytes junk = Image().Raw("GARBAGE-GARBAGE").bytes();
  Put(junk);
  CRCINIT(file_);
  EXPECT_EQ(GETCRCSTATUS(), -1);
  CRCDONE();
  EXPECT_EQ(Get(), junk);
  CRCINIT(file_);
  Store("AREA", "k");
  CRCDONE();
  EXPECT_EQ(Get().size(), 120u);
}

Bytes GetFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A damaged file is never lost to the rewrite: it is moved to the next free
// ".bad" name first, and the status says where it went.
TEST_F(DupeDbTest, DamagedFileIsKeptBesideTheNewOne) {
  Bytes cut = Sample();
  cut.resize(cut.size() - 14);
  Bytes bad_count = Sample();
  // Changing the low byte is enough, since the upper three are zero.
  bad_count[14 + 12] = 16;  // key count 16 in FIRST's block
  const struct {
    const char* name;
    Bytes data;
    int16_t status;
    const char* kept_as;
  } table[] = {
      {"no signature", Image().Raw("GARBAGE-GARBAGE").bytes(), -1, "zlmdupe.bad"},
      {"trailer missing", cut, -2, "zlmdupe.b01"},
      {"key count 16", bad_count, -1, "zlmdupe.b02"},
  };
  // The rows share one directory and each leaves its copy there, so the expected names depend on
  // their order.
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    Put(c.data);
    CRCINIT(file_);
    Store("AREA", std::string("k-") + c.name);
    CRCDONE();
    EXPECT_EQ(GETCRCSTATUS(), c.status);
    EXPECT_NE(GETCRCSTATUSTEXT().find("kept as " + dir_ + "/" + c.kept_as), std::string::npos)
        << GETCRCSTATUSTEXT();
    EXPECT_EQ(GetFile(dir_ + "/" + c.kept_as), c.data);
    // The new file reads clean and holds this run's key.
    CRCINIT(file_);
    EXPECT_EQ(GETCRCSTATUS(), 0);
    EXPECT_TRUE(DLLCRCDUPECHECK("AREA", "", std::string("k-") + c.name));
    CRCDONE();
  }
  // A sound file is rewritten without a copy.
  CRCINIT(file_);
  Store("AREA", "more");
  CRCDONE();
  EXPECT_EQ(GETCRCSTATUS(), 0);
  EXPECT_FALSE(fs::exists(dir_ + "/zlmdupe.b03"));
}

TEST_F(DupeDbTest, DamagedFileWithoutAFreeNameIsNotWrittenOver) {
  for (int n = 0; n < 100; ++n) {
    char ext[8];
    // Takes all 100 names, .bad and then .b01 to .b99.
    std::snprintf(ext, sizeof ext, n == 0 ? ".bad" : ".b%02d", n);
    std::ofstream(dir_ + "/zlmdupe" + ext) << "old";
  }
  const Bytes junk = Image().Raw("GARBAGE-GARBAGE").bytes();
  Put(junk);
  CRCINIT(file_);
  Store("AREA", "k");
  CRCDONE();
  EXPECT_EQ(GETCRCSTATUS(), -1);
  EXPECT_NE(GETCRCSTATUSTEXT().find("not saved"), std::string::npos);
  EXPECT_EQ(Get(), junk);
  EXPECT_EQ(GetFile(dir_ + "/zlmdupe.b99"), Bytes({'o', 'l', 'd'}));
}

TEST_F(DupeDbTest, UnreadableFileIsNeverReplaced) {
  struct Kind {
    const char* name;
    // Returns void because ASSERT_EQ, used in one of the functions, leaves by a plain return.
    void (*make)(const std::string& path);
  };
  const Kind kinds[] = {
      {"directory", [](const std::string& p) { fs::create_directory(p); }},
      {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      // Reading /proc/self/mem at offset 0 fails with EIO.
      {"read error", [](const std::string& p) { fs::create_symlink("/proc/self/mem", p); }},
  };
  for (const Kind& k : kinds) {
    fs::remove_all(file_);
    k.make(file_);
    // Looks at the link itself, so a link replaced by a regular file would be noticed.
    const auto type = fs::symlink_status(file_).type();
    CRCINIT(file_);
    EXPECT_EQ(GETCRCSTATUS(), -1) << k.name;
    EXPECT_EQ(GETCRCSTATUSTEXT(), "Fileformat Error " + file_) << k.name;
    // Gives CRCDONE a change to save, which it must refuse to write over this path.
    Store("AREA", "k");
    CRCDONE();
    EXPECT_EQ(GETCRCSTATUS(), -1) << k.name;
    EXPECT_EQ(fs::symlink_status(file_).type(), type) << k.name;
    EXPECT_FALSE(fs::exists(file_ + ".tmp")) << k.name;
  }
}

TEST_F(DupeDbTest, FailedWriteKeepsOldFileAndSaysSo) {
  CRCINIT(file_);
  Store("AREA", "k");
  CRCDONE();
  const Bytes old = Get();
  // The temporary name is taken by a directory, so the write fails.
  fs::create_directory(file_ + ".tmp");
  CRCINIT(file_);
  Store("AREA", "k2");
  CRCDONE();
  // The old file was sound, so this status comes from the failed write.
  EXPECT_EQ(GETCRCSTATUS(), -2);
  EXPECT_EQ(GETCRCSTATUSTEXT(), "File uncomplete " + file_);
  EXPECT_EQ(Get(), old);
}

TEST_F(DupeDbTest, RereadReplacesTheDatabase) {
  CRCINIT(file_);
  Store("AREA", "k");
  CRCDONE();
  CRCINIT(file_);
  CRCREADDATA();
  // Read twice, as a load that added to memory instead of replacing it would show here.
  CRCREADDATA();
  EXPECT_EQ(CRCMEMCALC(2), 1);
}

TEST_F(DupeDbTest, StoredNamesMapThroughDriveAndCase) {
  CRCINIT(dir_ + "/ZLMDUPE.ZLM");
  Store("AREA", "k");
  CRCDONE();
  ASSERT_TRUE(fs::exists(dir_ + "/ZLMDUPE.ZLM"));
  // Found and rewritten under its own spelling, also from a DOS path.
  ASSERT_EQ(setenv("ZELMOR_DRIVE_Q", dir_.c_str(), 1), 0);
  // Drive Q comes from the environment variable, and the lower-case name must find the upper-case
  // file.
  CRCINIT("Q:\\zlmdupe.zlm");
  EXPECT_TRUE(DLLCRCDUPECHECK("AREA", "", "k"));
  Store("AREA", "k2");
  CRCDONE();
  // One entry means that no second file was made under the other spelling.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  EXPECT_EQ(fs::file_size(dir_ + "/ZLMDUPE.ZLM"), 120u);
  unsetenv("ZELMOR_DRIVE_Q");
}

TEST(ZlmLibLoad, VersionThroughDlopen) {
  const std::string path = std::string(ZELMOR_BINARY_DIR) + "/bin/libzlmlib.so";
  // RTLD_NOW resolves the functions at once, so an unresolved one fails here and not at a later
  // call.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using VersionFn = int (*)();
  // Found by its plain name, so the export must keep C linkage. The pointer is good until dlclose.
  auto fn = reinterpret_cast<VersionFn>(dlsym(lib, "ZLMGETDLLVERSION"));
  ASSERT_NE(fn, nullptr) << dlerror();
  EXPECT_EQ(fn(), 102);
  dlclose(lib);
}

}  // namespace
