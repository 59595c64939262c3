/*
 * Checks detection, the name and letter tables, and the ZIP member list, going from bytes in
 * memory to real files. Signatures are tried as a table of heads, including ones that are a byte
 * too short or just over a limit. The file tests write into a temporary directory and then use the
 * same rules through DetectArchiver. The ZIP test needs an external zip program and is skipped
 * without it.
 */
#include "msgstore/archiver_kind.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/test_temp_dir.h"

namespace {

// Copies by the length of the view, so NUL bytes inside a head survive.
std::vector<std::byte> Bytes(std::string_view text) {
  std::vector<std::byte> out;
  for (char c : text) out.push_back(static_cast<std::byte>(c));
  return out;
}

TEST(DetectArchiver, SignatureTable) {
  using K = ArchiverKind;
  // Heads with a NUL inside are built with an explicit length, since a plain literal would end at
  // the first NUL and test a shorter head.
  struct Case {
    std::string head;
    ArchiverKind kind;
  } cases[] = {
      {std::string("PK\x03\x04\x14\x00", 6), K::kZip},
      {std::string("PK\x03", 3), K::kUnknown},
      {std::string("PK\x05\x06", 4), K::kUnknown},
      {std::string("\x60\xEA\x26\x00", 4), K::kArj},
      {std::string("\x60\xEA\x53\x0B", 4), K::kArj},      // 2899
      {std::string("\x60\xEA\x54\x0B", 4), K::kUnknown},  // 2900
      {std::string("\x60\xEA\x26", 3), K::kUnknown},
      {std::string("\x20\x00-lh5-\x10\x00", 9), K::kLha},
      {std::string("\x20\x00-lh0-", 7), K::kLha},
      {std::string("\x20\x00-lhd-", 7), K::kLha},
      {std::string("\x20\x00-lz5-", 7), K::kUnknown},
      {std::string("\x20\x00-lh5", 6), K::kUnknown},
      {std::string("\x1A\x08", 2), K::kArc},
      {std::string("\x1A", 1), K::kUnknown},
      {std::string("\x1AHP%", 4), K::kHyp},
      {std::string("\x1AST\x00", 4), K::kHyp},
      {std::string("\x1AH", 2), K::kArc},
      {"ZOO 2.10 Archive.", K::kZoo},
      {"ZO", K::kUnknown},
      {"HLSQZ1", K::kSqz},
      {"HLSQ", K::kUnknown},
      {std::string("Rar!\x1A\x07\x00", 7), K::kRar},
      {std::string("Rar!\x1A\x07\x01\x00", 8), K::kUnknown},  // RAR 5
      {std::string("Rar!\x1A\x07", 6), K::kUnknown},
      {std::string("UC2\x1A", 4), K::kUc2},
      {std::string("UC2 ", 4), K::kUnknown},
      {"AREA:TEST\r", K::kUnknown},
      {"", K::kUnknown},
  };
  for (const Case& c : cases) {
    std::vector<std::byte> head = Bytes(c.head);
    // PrintToString writes unprintable bytes as escapes, so the failing head can be told from the
    // message.
    EXPECT_EQ(DetectArchiverBytes(head), c.kind) << testing::PrintToString(c.head);
  }
}

// The first two files carry misleading or unrelated extensions, so a result taken from the name
// would fail.
TEST(DetectArchiver, FilesByContentNotName) {
  zelmor::platform::TestTempDir dir;
  dir.Write("BUNDLE.ARJ", std::string("PK\x03\x04rest", 8));
  dir.Write("bundle.mo0", std::string("\x60\xEA\x26\x00more", 8));
  dir.Write("one", "\x1A");
  dir.Write("empty", "");
  dir.Write("text.pkt", "Hello, this is not an archive at all");
  // This path and the next differ in case from the names written above, so on a case-sensitive
  // file system they also depend on the open ignoring case.
  EXPECT_EQ(DetectArchiver(dir / "bundle.arj"), ArchiverKind::kZip);
  EXPECT_EQ(DetectArchiver(dir / "BUNDLE.MO0"), ArchiverKind::kArj);
  // ARC needs two bytes. This fails if the unread, zero-filled part of the buffer is counted as
  // data.
  EXPECT_EQ(DetectArchiver(dir / "one"), ArchiverKind::kUnknown);
  EXPECT_EQ(DetectArchiver(dir / "empty"), ArchiverKind::kUnknown);
  EXPECT_EQ(DetectArchiver(dir / "missing"), ArchiverKind::kUnknown);
  EXPECT_EQ(DetectArchiver(dir / "text.pkt"), ArchiverKind::kUnknown);
  // A directory gives kUnknown too, whether opening or reading it is what fails.
  EXPECT_EQ(DetectArchiver(dir.path()), ArchiverKind::kUnknown);
}

TEST(ArchiverKind, NamesAndLetters) {
  const char* names[] = {"", "ZIP", "ARJ", "ARC", "LHA", "LZH", "RAR", "SQZ", "UC2", "HYP", "ZOO"};
  // The position is the kind: 'L' stands at both 4 and 5, for LHA and LZH.
  const char letters[] = " ZJALLRSUHO";
  for (int kind = 0; kind <= kArchiverKindCount; ++kind) {
    EXPECT_EQ(ArchiverName(kind), names[kind]);
    EXPECT_EQ(ArchiverLetter(kind), letters[kind]);
    // Names must lead back to their kind, LZH included; letters are left out of this round trip
    // because 'L' cannot give back 5. The empty name of kind 0 is checked separately below.
    if (kind > 0) {
      EXPECT_EQ(static_cast<int>(ArchiverIndex(names[kind])), kind);
    }
  }
  EXPECT_EQ(ArchiverName(11), "");
  EXPECT_EQ(ArchiverName(-1), "");
  EXPECT_EQ(ArchiverLetter(11), ' ');
  EXPECT_EQ(ArchiverIndex("zip"), ArchiverKind::kZip);
  EXPECT_EQ(ArchiverIndex("LZH"), ArchiverKind::kLzh);
  EXPECT_EQ(ArchiverIndex(""), ArchiverKind::kUnknown);
  EXPECT_EQ(ArchiverIndex("ZIP "), ArchiverKind::kUnknown);
  EXPECT_EQ(ArchiverIndexOfLetter('L'), ArchiverKind::kLha);
  EXPECT_EQ(ArchiverIndexOfLetter('l'), ArchiverKind::kUnknown);
  EXPECT_EQ(ArchiverIndexOfLetter('O'), ArchiverKind::kZoo);
  EXPECT_EQ(ArchiverIndexOfLetter(' '), ArchiverKind::kUnknown);
  EXPECT_EQ(ArchiverNameOfLetter('U'), "UC2");
  EXPECT_EQ(ArchiverNameOfLetter('X'), "");
}

}  // namespace

// The -j option stores the files without their directories, so bare names are expected, and
// "Bb.pkt" shows the change to upper case.
TEST(ZipMembers, ReadsTheCentralDirectoryOfARealArchive) {
  if (zelmor::platform::FindProgram("zip").empty()) GTEST_SKIP() << "zip not installed";
  zelmor::platform::TestTempDir dir;
  dir.Write("a.pkt", "one");
  dir.Write("Bb.pkt", "two");
  ASSERT_EQ(zelmor::platform::RunProgram({"zip", "-q", "-j", dir / "x.zip", dir / "a.pkt",
                                          dir / "Bb.pkt"})
                .exit_code,
            0);
  EXPECT_EQ(ZipMemberNames(dir / "x.zip"), (std::vector<std::string>{"A.PKT", "BB.PKT"}));
  // Not a zip, cut, or missing: no names, no read past the data.
  dir.Write("junk.zip", "PK\x05\x06");
  // Four bytes are less than the 22-byte end record, so the size check already returns no names.
  EXPECT_TRUE(ZipMemberNames(dir / "junk.zip").empty());
  EXPECT_TRUE(ZipMemberNames(dir / "none.zip").empty());
  std::string whole;
  {
    // Binary mode keeps the archive's bytes unchanged where text mode would translate line ends.
    std::ifstream in(dir / "x.zip", std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Cuts at 0, 7, 14 and so on, below the full length. With no archive comment, each cut removes
  // part of the end record at the very end of the file. The check sets only an upper bound of the
  // two members stored, not an exact count.
  for (size_t cut = 0; cut < whole.size(); cut += 7) {
    dir.Write("cut.zip", whole.substr(0, cut));
    EXPECT_LE(ZipMemberNames(dir / "cut.zip").size(), 2u);
  }
}
