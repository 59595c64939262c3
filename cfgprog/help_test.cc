// The help compiler, the help index file, the topic layout and the help
// window on a memory screen.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "baselib/log_hook.h"
#include "cfgprog/help_index.h"
#include "platform/test_temp_dir.h"
#include "tui/application.h"
#include "tui/memory_backend.h"

namespace {

using zelmor::platform::TestTempDir;

// Compiles small help sources in a temporary directory and checks the result from three sides: the
// raw index bytes, the lookups and notes after loading, and the laid-out lines. The fixture swaps
// the log hook so that compiler messages land in g_log, which tests clear before the step whose
// messages they examine. The window tests queue keys and callbacks on the memory screen first,
// because ShowHelp returns only after the window has closed. The last group makes the program
// directory read-only to see where the index goes then.
std::vector<std::string> g_log;
void CaptureLog(int16_t, std::string_view text, uint16_t) { g_log.emplace_back(text); }

// Joined with + instead of being written inside the literals: a hex escape takes every hex digit
// that follows, so "\xB3Drei" would swallow the D.
const std::string kBar = "\xB3";

class HelpTest : public ::testing::Test {
 protected:
  // The base is upper case while Source() writes a lower-case file name, so the fixture also
  // relies on HelpFiles lowering its names.
  HelpTest() : files_(dir_ / "ZLMCFG") {
    previous_ = LogHook;
    LogHook = &CaptureLog;
    g_log.clear();
  }
  // The hook outlives the test, so the previous one goes back even when an assertion has ended the
  // test body early.
  ~HelpTest() override { LogHook = previous_; }

  void Source(const std::string& text) { dir_.Write("zlmcfg.hlp", text); }
  // A missing index gives an empty vector, so callers assert the size before they read at offsets.
  std::vector<uint8_t> Index() const {
    std::ifstream in(files_.index_path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool HasIndex() const { return std::filesystem::exists(files_.index_path()); }
  bool Logged(const std::string& s) const {
    for (const auto& l : g_log) {
      if (l == s) return true;
    }
    return false;
  }
  // Little-endian: the bytes 0x34 0x12 give 0x1234. The offset is not checked here.
  static uint16_t U16(const std::vector<uint8_t>& d, size_t at) {
    return static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
  }
  static uint32_t U32(const std::vector<uint8_t>& d, size_t at) {
    return U16(d, at) | (static_cast<uint32_t>(U16(d, at + 2)) << 16);
  }

  // Must stay declared before files_, whose initialiser already builds its path from dir_.
  TestTempDir dir_;
  HelpFiles files_;
  LogHookProc previous_;
};

// The topics stand in the source as 30, 10, 40, 20, so a table that merely kept source order would
// fail.
TEST_F(HelpTest, IndexLayoutSortedBalancedWithKeywords) {
  const std::string src = "{T 30" + kBar + "Drei}text{K Alpha" + kBar + "Beta}\r\n{T 10" + kBar +
                          "Eins}{K Alpha}{T 40" + kBar + "Vier}{N 1" + kBar + "2" + kBar +
                          "3}{T 20" + kBar + "Zwei}";
  Source(src);
  ASSERT_TRUE(files_.BuildHelpIndex());
  EXPECT_TRUE(Logged("erstelle Hilfe-Index"));
  const auto d = Index();
  ASSERT_GE(d.size(), 16u + 48u);
  // The header's first field is the offset behind the table: a 16-byte header plus four entries of
  // 12 bytes gives 64.
  EXPECT_EQ(U32(d, 0), 16u + 12u * 4);
  EXPECT_EQ(U16(d, 8), 2);  // root index
  EXPECT_EQ(U16(d, 10), 4);
  // {N 1, 2, 3} sets the first three colours; the fourth keeps its default of 32.
  EXPECT_EQ(std::vector<uint8_t>(d.begin() + 12, d.begin() + 16), (std::vector<uint8_t>{1, 2, 3, 32}));
  const uint16_t numbers[] = {10, 20, 30, 40};
  for (size_t i = 0; i < 4; ++i) {
    // Within an entry the number is at 0, the title position at 2, the kind at 6, the note flag at
    // 7, and the left and right child at 8 and 10.
    const size_t at = 16 + 12 * i;
    EXPECT_EQ(U16(d, at), numbers[i]);
    EXPECT_EQ(d[at + 6], 'T');
    EXPECT_EQ(d[at + 7], 0);
  }
  // Title start is the character after the separator behind the number.
  EXPECT_EQ(U32(d, 16 + 24 + 2), src.find("Drei"));
  // Balanced: 2 -> (1 -> 0), 3.
  EXPECT_EQ(U16(d, 16 + 24 + 8), 1);
  EXPECT_EQ(U16(d, 16 + 24 + 10), 3);
  EXPECT_EQ(U16(d, 16 + 12 + 8), 0);
  // Entry 1 (topic 20) has a smaller neighbour but no larger one below it; 0xFFFF marks the absent
  // child.
  EXPECT_EQ(U16(d, 16 + 12 + 10), 0xFFFF);
  // Keywords: Alpha (topics 10 then 30, latest first), Beta (30); end byte; notes.
  const std::vector<uint8_t> kw = {2, 0, 0, 2, 0, 5, 'A', 'l', 'p', 'h', 'a',
                                   1, 2, 0, 4, 'B', 'e', 't', 'a', 0};
  ASSERT_EQ(std::vector<uint8_t>(d.begin() + 64, d.begin() + 64 + kw.size()), kw);
  // The 20 keyword bytes after offset 64 put the notes at 84. A fresh index has only the 4 closing
  // bytes there, so the file is 88 bytes long.
  EXPECT_EQ(U32(d, 4), 64u + kw.size());
  EXPECT_EQ(d.size(), 64u + kw.size() + 4);
  // The build writes through a temporary file; after success it must not be left behind.
  EXPECT_FALSE(std::filesystem::exists(files_.index_path() + ".tmp"));

  // Loads once more from the file, so the lookups below test what was written and not what the
  // build kept in memory.
  ASSERT_TRUE(files_.LoadHelpIndex());
  for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(files_.FindTopic(numbers[i]), i);
  // 25 lies between two stored numbers; the search must report it missing rather than return a
  // neighbour.
  EXPECT_EQ(files_.FindTopic(25), kNoHelpTopic);
  EXPECT_EQ(files_.ReadTitle(2), "Drei");
  const auto words = files_.ReadKeywords();
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].text, "Alpha");
  // Keywords refer to table indexes, not topic numbers: 0 and 2 stand for topics 10 and 30.
  EXPECT_EQ(words[0].topics, (std::vector<uint16_t>{0, 2}));
}

TEST_F(HelpTest, CompileErrorsRemoveTheIndex) {
  // The numeric cases sit one past the accepted limit: indent 71 against 70, colour 256 against
  // 255, a title of 251 characters against 250. The split literal "\xE1" "er" keeps the escape
  // from taking the e as a hex digit.
  struct Case {
    std::string source;
    std::string error;
  } cases[] = {
      {"{R 7" + kBar + "x}", "Nur als Verweis vorhanden."},
      {"{T 5" + kBar + "a}{T 5" + kBar + "b}", "Hilfenummer schon verwendet"},
      {"{T 1" + kBar + "a}{I 71}", "Zu gro\xE1" "er Einzugwert [0..70]"},
      {"{T 1" + kBar + "a}{C 256}", "Ung\x81ltige Farbenzahl [0..255]"},
      {"{T 1" + kBar + std::string(251, 'x') + "}", "Fehlendes }"},
      {"{R 2" + kBar + "x}{K wort}{T 2" + kBar + "a}", "Schl\x81sselwort steht vor Hilfethema"},
      {"{T 1 a}", "\xB3 erwartet."},
      {"{T 1" + kBar + "a}{X}", "Ung\x81ltiges Zeichen nach {"},
      {"nur Text", "Kein Hilfethema vorhanden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // Without this, a message left by an earlier case could satisfy the check.
    g_log.clear();
    // A good index from before must not survive a failed build.
    Source("{T 1" + kBar + "gut}");
    ASSERT_TRUE(files_.BuildHelpIndex());
    Source(c.source);
    EXPECT_FALSE(files_.BuildHelpIndex());
    EXPECT_TRUE(Logged("Fehler : " + c.error));
    EXPECT_FALSE(HasIndex());
    // The topics loaded by the good build must go as well, or lookups would still answer from a
    // file that no longer exists.
    EXPECT_TRUE(files_.table().empty());
    // The number of a topic that is only referenced is shown on its own line.
    if (c.error == "Nur als Verweis vorhanden.") {
      EXPECT_TRUE(Logged("7"));
    }
  }
}

// The accepting side of the error cases: indent 70 and colour 255 are the largest values that
// compile.
TEST_F(HelpTest, ReferenceBeforeDefinitionAndAcceptedLimits) {
  const std::string src = "{R 7" + kBar + "Link}{T 7" + kBar + "Sieben}{I 70}{C 255" + kBar + "x}";
  Source(src);
  ASSERT_TRUE(files_.BuildHelpIndex());
  // The reference and the later definition of topic 7 share one entry, and the definition supplies
  // the title position.
  ASSERT_EQ(files_.table().size(), 1u);
  EXPECT_EQ(files_.table()[0].position, src.find("Sieben"));
}

TEST_F(HelpTest, IndexCheckRebuildsOnlyWhenOlder) {
  Source("{T 1" + kBar + "a}");
  // There is no source of that name, so neither loading nor rebuilding can succeed.
  EXPECT_FALSE(HelpFiles(dir_ / "fehlt").Check());
  ASSERT_TRUE(files_.Check());
  ASSERT_TRUE(files_.WriteNote(1, "Meine Notiz"));
  const auto t = std::filesystem::last_write_time(files_.source_path());
  // Writing the note left the index with its own time. Setting both times equal tests the
  // boundary, where the index still counts as current.
  std::filesystem::last_write_time(files_.index_path(), t);
  g_log.clear();
  ASSERT_TRUE(files_.Check());  // same time: loaded, the note kept
  EXPECT_FALSE(Logged("erstelle Hilfe-Index"));
  EXPECT_EQ(files_.ReadNote(1), "Meine Notiz");
  EXPECT_EQ(files_.table()[0].note, 1);
  // Ten seconds is a clear gap even on file systems with coarse time stamps.
  std::filesystem::last_write_time(files_.index_path(), t - std::chrono::seconds(10));
  ASSERT_TRUE(files_.Check());  // older: rebuilt, notes gone
  EXPECT_TRUE(Logged("erstelle Hilfe-Index"));
  EXPECT_EQ(files_.ReadNote(1), "");
}

TEST_F(HelpTest, NotesReplaceAndRemove) {
  Source("{T 1" + kBar + "a}{T 2" + kBar + "b}");
  ASSERT_TRUE(files_.BuildHelpIndex());
  ASSERT_TRUE(files_.WriteNote(1, "eins"));
  ASSERT_TRUE(files_.WriteNote(2, "zwei"));
  // A second note for the same topic has to take the place of "eins", not join it; the size check
  // at the end would show a leftover record.
  ASSERT_TRUE(files_.WriteNote(1, "neu"));
  EXPECT_EQ(files_.ReadNote(1), "neu");
  EXPECT_EQ(files_.ReadNote(2), "zwei");
  ASSERT_TRUE(files_.WriteNote(2, ""));
  EXPECT_EQ(files_.ReadNote(2), "");
  // Reads the flags back from the file, so a flag changed only in memory would be noticed.
  ASSERT_TRUE(files_.LoadHelpIndex());
  EXPECT_EQ(files_.table()[0].note, 1);
  EXPECT_EQ(files_.table()[1].note, 0);
  // Chain: "neu" record, terminator and two bytes.
  const auto d = Index();
  const uint32_t notes = U32(d, 4);
  // The record is a 2-byte length, the 3 characters of "neu" and the 2-byte topic number, followed
  // by the 4 closing bytes: 11 in all. A leftover "zwei" would add 8 more.
  ASSERT_EQ(d.size(), notes + 2 + 3 + 2 + 4);
  EXPECT_EQ(U16(d, notes), 3);
  EXPECT_EQ(U16(d, notes + 5), 1);
}

TEST_F(HelpTest, DamagedIndexIsRefused) {
  Source("{T 1" + kBar + "a}{T 2" + kBar + "b}");
  ASSERT_TRUE(files_.BuildHelpIndex());
  const auto good = Index();
  // 0 and 10 bytes end inside the 16-byte header, 20 bytes inside the first table entry.
  for (size_t cut : {size_t{0}, size_t{10}, size_t{20}}) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the load reads the file.
    std::ofstream(files_.index_path(), std::ios::binary)
        .write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(cut));
    EXPECT_FALSE(files_.LoadHelpIndex()) << cut;
  }
  auto bad = good;
  // Only the low byte changes. Whatever the high byte holds, the value is at least 9 in a table of
  // two and is not the 0xFFFF of an absent child.
  bad[16 + 8] = 9;  // left child outside the table
  std::ofstream(files_.index_path(), std::ios::binary)
      .write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
  EXPECT_FALSE(files_.LoadHelpIndex());
}

// Drops the colours, so that text can be compared without regard to where segments split.
std::string LineText(const HelpLine& l) {
  std::string s;
  for (const auto& seg : l) s += seg.text;
  return s;
}

TEST_F(HelpTest, LayoutWrapsIndentsAndLinks) {
  // One character more than a line holds and no blank to wrap at, so the word has to be cut hard
  // after 77.
  const std::string word78(78, 'w');
  std::string words;
  for (int i = 0; i < 20; ++i) words += "wort ";
  const std::string src = "{T 1" + kBar + "Titel}" + word78 + "\r{C 9}" + words + "\r{I 4}ab {R 2" +
                          kBar + " Ziel} {R 3" + kBar + "Pop}{T 2" + kBar + "z}{D 3" + kBar + "p}";
  Source(src);
  ASSERT_TRUE(files_.BuildHelpIndex());
  const HelpTopicText t = LayoutHelpTopic(files_, 0);
  EXPECT_EQ(t.title, "Titel");
  ASSERT_GE(t.lines.size(), 5u);
  EXPECT_EQ(LineText(t.lines[0]), std::string(77, 'w'));
  EXPECT_EQ(LineText(t.lines[1]), "w");
  // Wrapped after the last blank before column 77, the rest keeps colour 9.
  EXPECT_EQ(LineText(t.lines[2]), words.substr(0, 75));
  EXPECT_EQ(t.lines[3].back().colour, 9);
  EXPECT_EQ(LineText(t.lines[3]), words.substr(75));
  // Indent 4 on an empty line: four blanks in colour 1, then the text colour.
  const HelpLine& l = t.lines[4];
  EXPECT_EQ(l[0].text, "    ");
  EXPECT_EQ(l[0].colour, 112);
  EXPECT_EQ(LineText(l), "    ab Ziel Pop");
  ASSERT_EQ(t.links.size(), 2u);
  EXPECT_EQ(t.links[0].topic, 2);
  // Four columns of indent and "ab " put the link at 7. The blank before "Ziel" in the source is
  // skipped, and the end column 11 is exclusive.
  EXPECT_EQ(t.links[0].start_col, 7);
  EXPECT_EQ(t.links[0].end_col, 11);
  EXPECT_EQ(t.links[0].start_line, 4);
  bool topic_colour = false, popup_colour = false;
  // A link's text forms a segment of its own here, because the colour changes at both of its ends.
  for (const auto& seg : l) {
    if (seg.text == "Ziel") topic_colour = seg.colour == 127;
    if (seg.text == "Pop") popup_colour = seg.colour == 122;
  }
  EXPECT_TRUE(topic_colour);
  EXPECT_TRUE(popup_colour);
  EXPECT_TRUE(t.links[0].Contains(7, 4));
  EXPECT_FALSE(t.links[0].Contains(11, 4));
}

TEST(HelpBaseNameTest, DropsTheExtension) {
  EXPECT_EQ(HelpBaseName("C:\\ZLM\\ZLMCFG.EXE"), "C:\\ZLM\\ZLMCFG");
  EXPECT_EQ(HelpBaseName("/opt/zlm/zlmcfg"), "/opt/zlm/zlmcfg");
  // The dot belongs to a directory, so it is no extension and the path stays whole.
  EXPECT_EQ(HelpBaseName("/home/sysop/.local/zlm/ZLMCFG"), "/home/sysop/.local/zlm/ZLMCFG");
}

TEST_F(HelpTest, WindowShowsTopicFollowsLinksAndGoesBack) {
  Source("{T 1" + kBar + "Inhalt}Start {R 2" + kBar + "Zwei}{T 2" + kBar + "Zwei}Seite zwei {R 3" +
         kBar + "Drei}{T 3" + kBar + "Drei}Seite drei{K Suchwort}");
  tui::MemoryBackend screen(80, 25);
  tui::Application app(&screen);
  bool open_inside = false;
  screen.Call([&] { open_inside = HelpWindowOpen(); });
  screen.Key(tui::kbEnter);  // link to 2
  screen.Key(tui::kbEnter);  // link to 3
  screen.Snap();
  // By now the history holds topics 1 and 2, so the menu ends with the "Zurück" entry that End and
  // Right are meant to reach. Its submenu lists the latest topic first, and Enter there leads to
  // topic 2.
  screen.Key(tui::kbF10);
  screen.Key(tui::kbEnd);
  screen.Key(tui::kbRight);
  screen.Key(tui::kbEnter);  // the oldest "Zurück" entry
  screen.Snap();
  // Needed to close the window; otherwise ShowHelp would go on waiting for input.
  screen.Key(tui::kbEsc);
  ShowHelp("ZLMCFG", dir_ / "ZLMCFG.EXE", 1);
  EXPECT_TRUE(open_inside);
  EXPECT_FALSE(HelpWindowOpen());
  ASSERT_EQ(screen.snaps().size(), 2u);
  EXPECT_NE(screen.snaps()[0].Text().find("Seite drei"), std::string::npos);
  // The latest "Zurück" entry leads back to the topic left last.
  EXPECT_NE(screen.snaps()[1].Text().find("Seite zwei"), std::string::npos) << screen.snaps()[1].Text();
  EXPECT_NE(screen.snaps()[0].Text().find(" ZLMCFG \xB3"), std::string::npos);
  EXPECT_NE(screen.snaps()[0].Text().find("F10 Hilfemen\x81"), std::string::npos);
}

TEST_F(HelpTest, WindowWithoutSourceShowsTheMessage) {
  tui::MemoryBackend screen(80, 25);
  tui::Application app(&screen);
  screen.Snap();
  // Answers the message box, which the window's constructor shows; the window itself still opens
  // afterwards and takes the Esc.
  screen.Key(tui::kbEnter);
  screen.Key(tui::kbEsc);
  ShowHelp("ZLMCFG", dir_ / "NICHTDA.EXE", 1);
  ASSERT_GE(screen.snaps().size(), 1u);
  EXPECT_NE(screen.snaps()[0].Text().find("Die Hilfeindexdatei konnte nicht"), std::string::npos);
}

}  // namespace

namespace {

TEST(ShippedHelpTest, ExampleSourceCompilesWithContents) {
  TestTempDir dir;
  std::filesystem::copy_file(std::string(ZELMOR_SOURCE_DIR) + "/examples/zlmcfg.hlp", dir / "zlmcfg.hlp");
  HelpFiles files(dir / "zlmcfg");
  ASSERT_TRUE(files.BuildHelpIndex());
  // The table is sorted by number, and its first entry is what the contents command opens, so
  // topic 0 is the contents page.
  EXPECT_EQ(files.table().front().number, 0);
  for (uint16_t ctx : {78, 127, 128, 132, 133, 144, 152, 196}) {
    EXPECT_NE(files.FindTopic(ctx), kNoHelpTopic) << ctx;
  }
  const uint16_t popup = files.FindTopic(900);
  ASSERT_NE(popup, kNoHelpTopic);
  EXPECT_EQ(files.table()[popup].kind, 'D');
  EXPECT_EQ(LayoutHelpTopic(files, 0).links.size(), 16u);
}

}  // namespace

namespace {

// Makes a directory read-only for this process, root included: the mode
// for other users, the immutable flag for root (needs the right to set it).
class ReadOnlyDir {
 public:
  explicit ReadOnlyDir(const std::filesystem::path& dir) : dir_(dir) {
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_exec);
    // Root is not held back by permission bits, hence the flag below; for other users the mode
    // alone is enough.
    if (geteuid() != 0) {
      ok_ = true;
      return;
    }
    const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    // Reads the flags first, so that the others the directory carries are kept. If either call
    // fails, ok_ stays false and the test is skipped.
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      immutable_ = ok_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) ::close(fd);
  }
  ~ReadOnlyDir() {
    // The flag must go before the mode is restored, since an immutable directory refuses that
    // change, and before the temporary directory can be removed.
    if (immutable_) {
      const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
      int flags = 0;
      if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      if (fd >= 0) ::close(fd);
    }
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
  }
  // A copy's destructor would lift the protection while the original still counts on it.
  ReadOnlyDir(const ReadOnlyDir&) = delete;
  ReadOnlyDir& operator=(const ReadOnlyDir&) = delete;
  bool ok() const { return ok_; }

 private:
  std::filesystem::path dir_;
  bool ok_ = false;
  bool immutable_ = false;
};

TEST(HelpIndexPlaceTest, ReadOnlyProgramDirectoryGetsItsIndexInTheConfigDirectory) {
  TestTempDir tmp;
  const std::filesystem::path root = tmp.path();
  const std::filesystem::path program = root / "bin";
  const std::filesystem::path config = root / "cfg";
  std::filesystem::create_directories(program);
  std::filesystem::create_directories(config);
  std::ofstream(program / "zlmcfg.hlp") << "{T 1" << kBar << "Eins}Text eins\r\n{T 2" << kBar
                                        << "Zwei}Text zwei\r\n";
  // Comes after the source is written and after tmp is declared: destruction runs in reverse, so
  // the directory is writable again before tmp cleans up.
  ReadOnlyDir read_only(program);
  if (!read_only.ok()) GTEST_SKIP() << "cannot make a directory read-only here";

  HelpFiles files(program / "ZLMCFG", config.string());
  ASSERT_TRUE(files.Check());
  EXPECT_EQ(files.index_path(), (config / "zlmcfg.idx").string());
  EXPECT_FALSE(std::filesystem::exists(program / "zlmcfg.idx"));
  EXPECT_NE(files.FindTopic(2), kNoHelpTopic);
  // Found there the next time, without a rebuild; notes go there too.
  const auto built = std::filesystem::last_write_time(config / "zlmcfg.idx");
  HelpFiles again(program / "ZLMCFG", config.string());
  ASSERT_TRUE(again.Check());
  EXPECT_EQ(again.index_path(), (config / "zlmcfg.idx").string());
  // An unchanged time shows that the second object loaded the index instead of writing it anew.
  EXPECT_EQ(std::filesystem::last_write_time(config / "zlmcfg.idx"), built);
  EXPECT_TRUE(again.WriteNote(1, "Notiz"));
  EXPECT_EQ(HelpFiles(program / "ZLMCFG", config.string()).ReadNote(1), "");  // not loaded yet
  HelpFiles third(program / "ZLMCFG", config.string());
  // Loading from the configuration directory brings back the note that another object wrote there.
  ASSERT_TRUE(third.Check());
  EXPECT_EQ(third.ReadNote(1), "Notiz");
}

TEST(HelpIndexPlaceTest, WritableProgramDirectoryKeepsTheIndexBesideTheSource) {
  TestTempDir tmp;
  const std::filesystem::path root = tmp.path();
  std::filesystem::create_directories(root / "cfg");
  std::ofstream(root / "zlmcfg.hlp") << "{T 1" << kBar << "Eins}Text\r\n";
  HelpFiles files(root / "ZLMCFG", (root / "cfg").string());
  ASSERT_TRUE(files.Check());
  EXPECT_EQ(files.index_path(), (root / "zlmcfg.idx").string());
  // The second place is only a fallback and must stay untouched while the first one accepts the
  // index.
  EXPECT_FALSE(std::filesystem::exists(root / "cfg" / "zlmcfg.idx"));
}

}  // namespace
