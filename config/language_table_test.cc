/*
 * Checks the language texts on three levels: single source lines, a table with its encoded bytes
 * in memory, and the program's table with real files. The file tests share process-wide state, so
 * their fixture points it at a temporary directory and frees the table before and after each test;
 * otherwise the load state of one test would decide the lookups of the next. Where a failure shows
 * only as a message, the log is captured and searched.
 */
#include "config/language_table.h"

#include <gtest/gtest.h>

#include "config/data_file_header.h"
#include "config/test_support.h"
#include "config/tosser_base.h"

namespace {

// The comma expression turns the call into an initialiser, so the unit is set up before the first
// test runs.
const bool kUnitReady = (InitTosserBaseUnit(), true);

using cfgtest::LogCapture;
using cfgtest::ReadFile;
using cfgtest::TempDir;
using cfgtest::WriteFile;

// Since 0 marks a refused line, a case cannot expect the number 0 itself, although the parser
// would return it.
struct LineCase {
  const char* line;
  int number;         // 0: the line yields nothing
  const char* text;
};

TEST(LanguageLineTest, SourceLineRules) {
  const LineCase cases[] = {
      {"12 = \"erste\", \"zweite\"", 12, "erste\r\nzweite"},
      {"12=\"a\" \"b\"", 12, "ab"},
      {"  7   =  \"mit Blanks\"  ", 7, "mit Blanks"},
      {"8 = x\"a\"y,z\"b\"", 8, "a\r\nb"},
      {"9 = \"offen bis zum Ende", 9, "offen bis zum Ende"},
      {"10 = \"\"", 0, ""},
      {"wort = \"text\"", 0, ""},
      {"; 11 = \"Kommentar\"", 0, ""},
      {"", 0, ""},
      {"13 \"ohne Gleich\"", 0, ""},
      // Only the first 10 characters of the number part are looked at.
      {"12345678901234 = \"lange Nummer\"", 1234567890, "lange Nummer"},
  };
  for (const LineCase& c : cases) {
    std::optional<LanguageLine> line = ParseLanguageLine(c.line);
    if (c.number == 0) {
      EXPECT_FALSE(line.has_value()) << c.line;
    } else {
      // ASSERT rather than EXPECT, because the next lines read through the optional.
      ASSERT_TRUE(line.has_value()) << c.line;
      EXPECT_EQ(line->number, c.number) << c.line;
      EXPECT_EQ(line->text, c.text) << c.line;
    }
  }
}

TEST(LanguageTableTest, LaterLineWinsEmptyLeavesAndRangeIsChecked) {
  LanguageTable t;
  t.ParseSource({"5 = \"eins\"", "5 = \"zwei\"", "5 = \"\"", "0 = \"null\"",
                 "4001 = \"zu gross\"", "4000 = \"letzter\""});
  EXPECT_EQ(t.Text(5), "zwei");
  EXPECT_EQ(t.Text(4000), "letzter");
  EXPECT_EQ(t.Text(6), "zlmlng[6] missing");
  EXPECT_EQ(t.Text(0), "zlmlng[0] missing");
  EXPECT_EQ(t.Text(4001), "zlmlng[4001] missing");
  // Only 5 and 4000 are left: the empty text changed nothing, and 0 and 4001 lie just outside the
  // range.
  EXPECT_EQ(t.CountPresent(), 2u);
  t.Set(1, std::string(300, 'x'));
  EXPECT_EQ(t.Text(1).size(), 255u);
}

TEST(LanguageTableTest, EncodedFileLayout) {
  LanguageTable t;
  t.Set(1, "A");
  // The literal is split because a hex escape takes every hex digit that follows, and "b" and "e"
  // are hex digits.
  t.Set(4000, "\x81" "ber");
  std::vector<std::byte> file = t.Encode();
  // header, 4000 entries (3998 empty bytes + 2 + 5), header
  ASSERT_EQ(file.size(), 14u + 3998u + 2u + 5u + 14u);
  // After the ten signature characters come level 14 and count 4000 (0x0FA0), low byte first.
  const unsigned char head[14] = {'Z', 'E', 'L', 'M', 'O', 'R', 'L', 'A',
                                  'N', 'G', 14, 0, 0xA0, 0x0F};
  for (size_t i = 0; i < 14; ++i) {
    EXPECT_EQ(static_cast<unsigned char>(file[i]), head[i]) << i;
    EXPECT_EQ(static_cast<unsigned char>(file[file.size() - 14 + i]), head[i]);
  }
  EXPECT_EQ(static_cast<unsigned char>(file[14]), 1);
  EXPECT_EQ(static_cast<char>(file[15]), 'A');
  // Entry 2 is absent and takes just its zero length byte, directly behind the "A".
  EXPECT_EQ(static_cast<unsigned char>(file[16]), 0);

  // Reading text 4000 back shows that the decoder stepped correctly over each entry before it.
  LanguageTable back;
  uint16_t level = 0;
  ASSERT_EQ(back.Decode(file, &level), LanguageTable::DecodeResult::kOk);
  EXPECT_EQ(back.Text(1), "A");
  EXPECT_EQ(back.Text(4000), "\x81" "ber");
  EXPECT_FALSE(back.Has(2));
}

TEST(LanguageTableTest, DecodeRefusesForeignFiles) {
  LanguageTable t;
  t.Set(3, "drei");
  std::vector<std::byte> file = t.Encode();
  uint16_t level = 0;
  LanguageTable back;

  std::vector<std::byte> old_level = file;
  // Byte 10 is the low byte of the level, so 14 becomes 13.
  old_level[10] = std::byte{13};
  EXPECT_EQ(back.Decode(old_level, &level), LanguageTable::DecodeResult::kBadLevel);
  // The level found is delivered even though the file is refused; the loader needs it for its
  // message.
  EXPECT_EQ(level, 13);

  std::vector<std::byte> foreign = file;
  foreign[0] = std::byte{'X'};
  EXPECT_EQ(back.Decode(foreign, &level), LanguageTable::DecodeResult::kBadSignature);

  std::vector<std::byte> big_count = file;
  // Byte 12 is the low byte of the count: 0xA1 makes it 4001, one above the limit.
  big_count[12] = std::byte{0xA1};
  EXPECT_EQ(back.Decode(big_count, &level), LanguageTable::DecodeResult::kBadCount);

  std::vector<std::byte> short_file(file.begin(), file.begin() + 9);
  EXPECT_EQ(back.Decode(short_file, &level), LanguageTable::DecodeResult::kShort);

  // Cut inside the texts: what is whole is read, nothing past the end.
  std::vector<std::byte> cut(file.begin(), file.begin() + 14 + 2 + 3);
  // The 19 bytes end inside entry 3: its length byte at 16 says 4, but only two characters follow,
  // so it is dropped and the result is still kOk.
  EXPECT_EQ(back.Decode(cut, &level), LanguageTable::DecodeResult::kOk);
  EXPECT_FALSE(back.Has(3));
}

class LanguageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLanguageDirectory(dir_.dir());
    FreeLanguageTable();
  }
  void TearDown() override {
    FreeLanguageTable();
    SetLanguageDirectory("");
  }
  TempDir dir_;
};

TEST_F(LanguageFileTest, CompileWritesTheFileAndTheNextRunLoadsIt) {
  WriteFile(dir_.dir() + "zlmlng.cfg",
            "; test\r\n11 = \"Netmail-Folder fehlt\"\r\n4000 = \"Ende\"\r\n");
  CompileLanguageFile(dir_.dir() + "zlmlng.cfg");
  EXPECT_TRUE(LanguageTableLoaded());
  EXPECT_EQ(LanguageText(11), "Netmail-Folder fehlt");
  EXPECT_EQ(LanguageText(12), "zlmlng[12] missing");
  ASSERT_TRUE(std::filesystem::exists(dir_.dir() + "zlmlng.zlm"));

  // Without this the lookup would be answered from the texts the compile left in memory, and the
  // file would go untested.
  FreeLanguageTable();
  EXPECT_EQ(LanguageText(4000), "Ende");  // loaded from the compiled file
}

TEST_F(LanguageFileTest, MissingOrBrokenCompiledFile) {
  LogCapture log;
  EXPECT_EQ(LanguageText(5), "zlmlng[5] missing");
  EXPECT_TRUE(log.Contains("kein Sprachfile vorhanden (" + dir_.dir() + "zlmlng.zlm)"));

  LanguageTable t;
  t.Set(5, "fuenf");
  std::vector<std::byte> file = t.Encode();
  file[10] = std::byte{13};
  WriteFile(dir_.dir() + "zlmlng.zlm",
            std::string(reinterpret_cast<const char*>(file.data()), file.size()));
  // The first lookup has recorded a failed load, so the table must be freed before the new file is
  // looked at.
  FreeLanguageTable();
  EXPECT_EQ(LanguageText(5), "zlmlng[5] missing");
  EXPECT_TRUE(log.Contains("Wrong language file version"));
  EXPECT_TRUE(log.Contains("Version found 13, version expected 14"));
  // A failed load is not tried again until the table is freed.
  size_t lines = log.lines().size();
  EXPECT_EQ(LanguageText(5), "zlmlng[5] missing");
  // An unchanged number of log lines is the proof that no second load was tried.
  EXPECT_EQ(log.lines().size(), lines);
}

TEST_F(LanguageFileTest, ATooLongTableIsNotWrittenButWorksInThisRun) {
  std::string source;
  for (int n = 1; n <= 300; ++n) {  // 300 x 241 bytes > 65500
    source += std::to_string(n) + " = \"" + std::string(240, 'a') + "\"\r\n";
  }
  WriteFile(dir_.dir() + "zlmlng.cfg", source);
  // The known content shows at the end whether the old file was replaced.
  WriteFile(dir_.dir() + "zlmlng.zlm", "old");
  LogCapture log;
  CompileLanguageFile(dir_.dir() + "zlmlng.cfg");
  EXPECT_TRUE(log.Contains("Internal Error: Language File too long"));
  // The last text still comes from memory, although nothing was written.
  EXPECT_EQ(LanguageText(300), std::string(240, 'a'));
  EXPECT_EQ(ReadFile(dir_.dir() + "zlmlng.zlm"), "old");
}

TEST_F(LanguageFileTest, MissingSourceIsReported) {
  LogCapture log;
  // The compile returns before it touches the table or a file, so the test looks at the log alone.
  CompileLanguageFile(dir_.dir() + "nothere.cfg");
  EXPECT_TRUE(log.Contains("Sprachfile " + dir_.dir() + "nothere.cfg nicht vorhanden"));
}

}  // namespace
