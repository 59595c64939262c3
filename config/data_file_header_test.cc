/*
 * Checks the header code from its bytes up to whole files: the exact layout, the status
 * CheckDataFile gives for damaged images, the view it fills, and the replacement of a file on
 * disk. Images come from BuildDataFile with filler from Records; the damage table then cuts them
 * or overwrites single fields before they are tested. Only the last test writes files, in a
 * temporary directory of its own.
 */
#include "config/data_file_header.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/fault_plan.h"

namespace {

std::vector<std::byte> Bytes(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (int v : values) out.push_back(static_cast<std::byte>(v));
  return out;
}

// The expected bytes are spelled out by hand, so a change made to encoder and decoder alike still
// shows. Both 16-bit fields are stored low byte first: count 0x0102 becomes 02 01, and 4000
// (0x0FA0) becomes A0 0F.
TEST(DataFileHeader, GoldenBytes) {
  const auto h = EncodeDataFileHeader(MakeDataFileHeader(kAreaCacheSignature, 0x0102));
  const auto expected =
      Bytes({'Z', 'L', 'M', 'A', 'R', 'E', 'A', 'C', 'F', 'G', 14, 0, 0x02, 0x01});
  EXPECT_EQ(std::vector<std::byte>(h.begin(), h.end()), expected);

  const auto file = BuildDataFile(kLanguageSignature, 4000, Bytes({0xAA, 0xBB}));
  const auto lead = Bytes({'Z', 'E', 'L', 'M', 'O', 'R', 'L', 'A', 'N', 'G', 14, 0, 0xA0, 0x0F});
  std::vector<std::byte> whole = lead;
  whole.push_back(std::byte{0xAA});
  whole.push_back(std::byte{0xBB});
  whole.insert(whole.end(), lead.begin(), lead.end());
  EXPECT_EQ(file, whole);

  DataFileHeader back;
  // A whole file may be passed here, since decoding needs at least 14 bytes and takes the header
  // from the front; 13 bytes are one too few.
  ASSERT_TRUE(DecodeDataFileHeader(file, &back));
  EXPECT_TRUE(back.HasSignature(kLanguageSignature));
  EXPECT_FALSE(back.HasSignature(kLinkCacheSignature));
  EXPECT_EQ(back.data_level, 14);
  EXPECT_EQ(back.count, 4000);
  EXPECT_FALSE(DecodeDataFileHeader(std::span(file).first(13), &back));
}

// The filler counts up from 0 and wraps after 255, so a body taken from a wrong offset would not
// compare equal.
std::vector<std::byte> Records(size_t count, size_t size) {
  std::vector<std::byte> out(count * size);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::byte>(i);
  return out;
}

// Sets a 16-bit field of the header at offset `at` (0 leading, else trailer).
void SetU16(std::vector<std::byte>* f, size_t at, uint16_t v) {
  (*f)[at] = static_cast<std::byte>(v & 0xFF);
  (*f)[at + 1] = static_cast<std::byte>(v >> 8);
}

TEST(DataFileHeader, DamageTable) {
  constexpr size_t kRec = 6;
  // The shared rules have record size 0. These copies get 6, so the trailer is looked for right
  // behind the counted records and not in the last 14 bytes.
  DataFileRules area = kAreaCacheRules;
  area.record_size = kRec;
  DataFileRules link = kLinkCacheRules;
  link.record_size = kRec;
  const auto good_area = BuildDataFile(kAreaCacheSignature, 3, Records(3, kRec));
  const auto good_link = BuildDataFile(kLinkCacheSignature, 3, Records(3, kRec));
  // 14 + 3 * 6 = 32. The trailer's level therefore lies at 42, its count at 44, and a good file
  // has 46 bytes.
  const size_t trailer = 14 + 3 * kRec;

  struct Case {
    const char* name;
    std::vector<std::byte> file;
    const DataFileRules* rules;
    DataFileStatus want;
  };
  // The cases hold pointers to area and link, so both must keep their values until the loop at the
  // end has run.
  std::vector<Case> cases;
  cases.push_back({"area ok", good_area, &area, DataFileStatus::kOk});
  cases.push_back({"link ok", good_link, &link, DataFileStatus::kOk});
  cases.push_back({"empty", {}, &area, DataFileStatus::kTooShort});
  cases.push_back({"13 bytes", std::vector(good_area.begin(), good_area.begin() + 13), &area,
                   DataFileStatus::kTooShort});
  cases.push_back({"link named area", good_link, &area, DataFileStatus::kBadSignature});
  {
    // Cut in the middle of the records: leading header intact.
    std::vector<std::byte> cut(good_area.begin(), good_area.begin() + 14 + kRec + 2);
    // 22 bytes remain: the header and 8 of the 18 record bytes that a count of 3 calls for.
    cases.push_back({"cut in records", cut, &area, DataFileStatus::kTruncated});
    // The same cut image passes here, because these rules test the level alone and neither measure
    // the body nor look for a trailer.
    cases.push_back({"cut passes compile test", cut, &kCompileNeededRules, DataFileStatus::kOk});
  }
  {
    std::vector<std::byte> cut(good_area.begin(), good_area.end() - 1);
    // All records are there, but only 13 bytes of the trailer.
    cases.push_back({"cut in trailer", cut, &area, DataFileStatus::kNoTrailer});
    std::vector<std::byte> none(good_area.begin(), good_area.begin() + trailer);
    cases.push_back({"no trailer", none, &area, DataFileStatus::kNoTrailer});
  }
  // Both headers get the new level, so a trailer mismatch cannot be what decides. 13 passes the
  // "not above 14" rule and fails the exact one; 15 fails both.
  for (uint16_t level : {13, 15}) {
    auto f = good_area;
    SetU16(&f, 10, level);
    SetU16(&f, trailer + 10, level);
    cases.push_back(
        {"area level", f, &area, level < 14 ? DataFileStatus::kOk : DataFileStatus::kBadLevel});
    auto g = good_link;
    SetU16(&g, 10, level);
    SetU16(&g, trailer + 10, level);
    cases.push_back({"link level", g, &link, DataFileStatus::kBadLevel});
    cases.push_back({"compile level", g, &kCompileNeededRules, DataFileStatus::kBadLevel});
  }
  {
    auto f = good_area;
    // This pair shows the two trailer rules side by side: the same changed count is a mismatch
    // under kAllFields and is accepted under kSignatureAndLevel.
    SetU16(&f, trailer + 12, 2);  // trailer count differs
    cases.push_back({"area trailer count", f, &area, DataFileStatus::kTrailerMismatch});
    auto g = good_link;
    SetU16(&g, trailer + 12, 2);  // the link reader does not test it
    cases.push_back({"link trailer count", g, &link, DataFileStatus::kOk});
    auto h = good_link;
    h[trailer] = std::byte{'X'};
    cases.push_back({"link trailer sig", h, &link, DataFileStatus::kTrailerMismatch});
  }
  {
    auto f = good_area;
    // Four records need 24 bytes, and 32 follow the leading header, so the body seems complete by
    // taking 6 bytes of the trailer. Only 8 bytes are then left, hence a missing trailer and not a
    // truncated body.
    SetU16(&f, 12, 4);  // claims one record more than there are
    cases.push_back({"count too high", f, &area, DataFileStatus::kNoTrailer});
    // 60000 records would need 360000 bytes, far more than the 32 present, so the body test fails
    // first.
    SetU16(&f, 12, 60000);
    cases.push_back({"count far too high", f, &area, DataFileStatus::kTruncated});
  }
  {
    // 4001 is one above the limit of these rules. The three body bytes do not matter, as a record
    // size of 0 leaves them unmeasured against the count.
    auto lang = BuildDataFile(kLanguageSignature, 4001, Records(1, 3));
    cases.push_back({"language count", lang, &kLanguageFileRules, DataFileStatus::kBadCount});
    auto ok = BuildDataFile(kLanguageSignature, 4000, Records(1, 3));
    ok.erase(ok.end() - 14, ok.end());  // the language loader reads no trailer
    cases.push_back({"language ok", ok, &kLanguageFileRules, DataFileStatus::kOk});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(CheckDataFile(c.file, *c.rules), c.want)
        << c.name << ": " << DataFileStatusText(CheckDataFile(c.file, *c.rules));
  }
}

TEST(DataFileHeader, ViewHoldsTheRecords) {
  const auto records = Records(2, 5);
  const auto file = BuildDataFile(kLinkCacheSignature, 2, records);
  DataFileRules rules = kLinkCacheRules;
  DataFileView view;
  // With record size 0 the body is whatever lies between the headers: 38 - 28 = 10 bytes. With
  // size 5 it follows from the count, 2 * 5, and must come out the same.
  ASSERT_EQ(CheckDataFile(file, rules, &view), DataFileStatus::kOk);  // size 0
  EXPECT_EQ(view.header.count, 2);
  EXPECT_EQ(std::vector<std::byte>(view.body.begin(), view.body.end()), records);
  rules.record_size = 5;
  ASSERT_EQ(CheckDataFile(file, rules, &view), DataFileStatus::kOk);
  EXPECT_EQ(view.body.size(), 10u);
  // An empty cache: header and trailer only.
  const auto empty = BuildDataFile(kAreaCacheSignature, 0, {});
  EXPECT_EQ(empty.size(), 28u);
  rules = kAreaCacheRules;
  // Zero records take no room whatever their size, so the trailer is expected directly at offset
  // 14.
  rules.record_size = 398;
  ASSERT_EQ(CheckDataFile(empty, rules, &view), DataFileStatus::kOk);
  EXPECT_TRUE(view.body.empty());
}

std::vector<std::byte> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> c((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::byte> out(c.size());
  for (size_t i = 0; i < c.size(); ++i) out[i] = static_cast<std::byte>(c[i]);
  return out;
}

TEST(DataFileHeader, WriteReplacesWholeFileOrKeepsTheOld) {
  // mkdtemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal.
  char tmpl[] = "/tmp/zl_dfh_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string path = dir + "/zlmlink.zlm";
  const auto records = Records(2, 4);
  ASSERT_EQ(WriteDataFile(path, kLinkCacheSignature, 2, records, 0600), 0);
  const auto first = ReadBytes(path);
  EXPECT_EQ(first, BuildDataFile(kLinkCacheSignature, 2, records));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits. 0600 differs from the default 0644 and so proves that the
  // mode argument took effect.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  {
    zelmor::platform::FaultPlan plan;
    plan.path_contains = ".tmp";
    plan.fail_write_at = 1;
    zelmor::platform::ScopedFaultPlan armed(plan);
    // Count and records differ from the first write, so the comparison below would notice if
    // anything of this attempt had reached the real path.
    EXPECT_NE(WriteDataFile(path, kLinkCacheSignature, 1, Records(1, 4)), 0);
  }
  EXPECT_EQ(ReadBytes(path), first);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  std::filesystem::remove_all(dir);
}

}  // namespace
