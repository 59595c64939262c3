/*
 * Exercises the INI class against real files in a scratch directory made anew for each test. The
 * usual path is to write raw bytes, load them, read or change values by name, and then compare the
 * file's bytes after Done() or the destructor. The fixture's log hook collects the log lines, so a
 * test can also check what was reported and that no value leaked into it. The failure tests make
 * the rewrite fail through an armed fault plan or a write-protected directory and expect the old
 * file untouched.
 */
#include "msgstore/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "baselib/dates.h"
#include "platform/fault_plan.h"

namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/zl_ini_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // Each log call becomes one string, the level, a blank and the text, for example "-1 inifile
    // error in ...". The hook captures this, so an IniFile given it must not outlive the fixture.
    log_ = [this](int level, const std::string& text) {
      lines_.push_back(std::to_string(level) + " " + text);
    };
  }
  void TearDown() override {
    // A test that takes write permission from the directory may stop before giving it back;
    // without this line remove_all could not delete the files in it.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Binary mode here and in ReadRaw keeps CR and LF as they are, which the byte comparisons depend
  // on.
  void WriteRaw(const std::string& name, const std::string& text) {
    std::ofstream out(Path(name), std::ios::binary);
    out << text;
  }
  std::string ReadRaw(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string dir_;
  std::vector<std::string> lines_;
  IniLogHook log_;
};

// One input holds the odd line forms together. The "x" line stands before the first section and
// still gives no log line, so the single entry expected in lines_ belongs to "After=1", the ninth
// line.
TEST_F(IniFileTest, ParsesLinesAsWritten) {
  WriteRaw("a.ini",
           "; comment\r\n"
           "x\r\n"  // one character: skipped
           "[ZLMAKA]  trailing text\r\n"
           "MainAka=2:240/1\r\n"
           "Key = Value \r\n"  // key keeps its blank
           "  NoEquals  \r\n"
           "Empty=\r\n"
           "[]\r\n"       // empty name: ends ZLMAKA
           "After=1\n"    // skipped; LF alone ends a line too
           "[Second\r\n"  // missing "]" tolerated
           "Pass=  se cret  \r\n"
           "[zlmaka]\r\n"  // second section of the same name
           "MainAka=9:9/9\r\n");
  IniFile ini = IniFile::Load(Path("a.ini"), log_);
  EXPECT_EQ(ini.section_count(), 3u);
  // Two sections match this name when case is ignored. The first one wins, so the result is
  // 2:240/1 and not 9:9/9.
  EXPECT_EQ(ini.ReadString("zlmakA", "mainaka", "?"), "2:240/1");
  EXPECT_EQ(ini.ReadString("ZLMAKA", "Key ", "?"), "Value");
  // The key was stored as "Key " with its blank, so the name without the blank is a different key
  // and gives the default.
  EXPECT_EQ(ini.ReadString("ZLMAKA", "Key", "?"), "?");
  // An empty result instead of "?" shows that a line without "=" becomes a key with an empty
  // value, found here without the blanks around it.
  EXPECT_EQ(ini.ReadString("ZLMAKA", "NoEquals", "?"), "");
  EXPECT_EQ(ini.ReadString("ZLMAKA", "Empty", "?"), "");
  EXPECT_EQ(ini.ReadString("ZLMAKA", "After", "?"), "?");
  EXPECT_EQ(ini.ReadString("second", "pass", "?"), "se cret");
  EXPECT_EQ(ini.SectionName(3), "zlmaka");
  EXPECT_EQ(ini.SectionName(0), "");
  EXPECT_EQ(ini.SectionName(4), "");
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find("line 9: After"), std::string::npos);
  EXPECT_FALSE(ini.modified());
}

TEST_F(IniFileTest, LongLineIsCutAt255) {
  WriteRaw("a.ini", "[S]\r\nK=" + std::string(300, 'v') + "\r\nNext=2\r\n");
  IniFile ini = IniFile::Load(Path("a.ini"), log_);
  // The limit counts the whole line: 255 less the two characters of "K=" leaves 253. Next must
  // still read as 2, so the cut-off rest is dropped and not taken for a line of its own.
  EXPECT_EQ(ini.ReadString("S", "K", ""), std::string(253, 'v'));
  EXPECT_EQ(ini.ReadLong("S", "Next", 0), 2);
}

TEST_F(IniFileTest, RepeatedKeysReadOneByOne) {
  WriteRaw("a.ini", "[Aka]\r\nAka=1:1/1\r\nOther=x\r\naka=2:2/2\r\nAKA=3:3/3\r\n");
  IniFile ini = IniFile::Load(Path("a.ini"), log_);
  std::vector<std::string> got;
  std::string v;
  // ReadNth counts from 1 and returns false past the last match, which ends the loop after three
  // values. The unrelated key between them is not counted.
  for (int n = 1; ini.ReadNth("AKA", "aka", n, v); ++n) got.push_back(v);
  EXPECT_EQ(got, (std::vector<std::string>{"1:1/1", "2:2/2", "3:3/3"}));
  EXPECT_FALSE(ini.ReadNth("AKA", "aka", 0, v));
  // After a failed ReadNth the output string is empty and does not keep the last value found.
  EXPECT_EQ(v, "");
}

TEST_F(IniFileTest, NumbersCharsAndFlags) {
  IniFile ini = IniFile::Init(Path("n.ini"), log_);
  ini.WriteString("S", "Lead", " 42");
  ini.WriteString("S", "Bad", "12abc");
  ini.WriteString("S", "Hex", "$FF");
  ini.WriteString("S", "Neg", "-5");
  // 2147483648 is one more than an int32_t holds, so it must give the default and not wrap. The
  // "Min" value just below fits exactly.
  ini.WriteString("S", "Big", "2147483648");
  ini.WriteString("S", "Min", "-2147483648");
  EXPECT_EQ(ini.ReadLong("S", "Lead", -1), 42);
  EXPECT_EQ(ini.ReadLong("S", "Bad", -1), -1);
  EXPECT_EQ(ini.ReadLong("S", "Hex", -1), 255);
  EXPECT_EQ(ini.ReadLong("S", "Neg", -1), -5);
  EXPECT_EQ(ini.ReadLong("S", "Big", -1), -1);
  EXPECT_EQ(ini.ReadLong("S", "Min", -1), INT32_MIN);
  EXPECT_EQ(ini.ReadLong("S", "Missing", 7), 7);
  EXPECT_EQ(ini.ReadChar("S", "Neg", 'x'), '-');
  EXPECT_EQ(ini.ReadChar("S", "Missing", 'x'), 'x');

  const struct {
    const char* value;
    bool on;
  } flags[] = {{"1", true},   {" 1 ", true}, {"0", false},   {"yes", false},
               {"11", false}, {"", false},   {"true", false}};
  for (const auto& f : flags) {
    ini.WriteString("F", "Flag", f.value);
    // The default passed is true, so a false result proves that the stored value was judged and
    // the default not used.
    EXPECT_EQ(ini.ReadFlag("F", "flag", true), f.on) << "'" << f.value << "'";
  }
  EXPECT_TRUE(ini.ReadFlag("F", "Absent", true));
  ini.WriteFlag("F", "Flag", true);
  EXPECT_EQ(ini.ReadString("F", "Flag", ""), "1");
  EXPECT_TRUE(ini.Done());
}

TEST_F(IniFileTest, RenderIsByteExact) {
  IniFile ini = IniFile::Init(Path("r.ini"), log_);
  ini.WriteString("ZLMAKA", "MainAka", "2:240/1");
  // Both names differ from the stored ones in case alone, so this replaces the value under the
  // existing key and adds nothing.
  ini.WriteString("zlmaka", "mainaka", "2:240/2");  // keeps "MainAka"
  ini.AddString("ZLMAKA", "Aka", "2:240/3");
  ini.AddString("ZLMAKA", "Aka", "2:240/4");
  ini.WriteLong("Limits", "MaxFilesOpen", 30);
  ini.WriteChar("Limits", "Drive", 'C');
  ini.WriteString("Empty", "Nothing", "");
  // A line break inside a value would start a new line in the file, and "[Injected]" would be read
  // back as a section. CR and LF each become one blank, hence two blanks before the bracket and
  // one after it.
  ini.WriteString("Evil", "Name", "a\r\n[Injected]\nb");
  EXPECT_EQ(ini.Render("05.03.24"),
            "; created 05.03.24\r\n"
            "\r\n"
            "[ZLMAKA]\r\n"
            "MainAka=2:240/2\r\n"
            "Aka=2:240/3\r\n"
            "Aka=2:240/4\r\n"
            "\r\n"
            "[Limits]\r\n"
            "MaxFilesOpen=30\r\n"
            "Drive=C\r\n"
            "\r\n"
            "[Empty]\r\n"
            "Nothing=\r\n"
            "\r\n"
            "[Evil]\r\n"
            "Name=a  [Injected] b\r\n"
            "\r\n");
  // The rewrite puts the current date in its first line, so the clock is fixed to make the file
  // comparable byte for byte.
  SetClockSource([] { return DateTimeRec{2024, 3, 5, 23, 59, 58}; });
  EXPECT_EQ(IniFile::TodayText(), "05.03.24");
  // Rendered before Done(), because Done() empties the object and a later Render would have no
  // sections to write.
  const std::string expected = ini.Render("05.03.24");
  EXPECT_TRUE(ini.Done());
  SetClockSource(nullptr);
  EXPECT_EQ(ReadRaw("r.ini"), expected);
  EXPECT_FALSE(fs::exists(Path("r.ini.tmp")));
}

TEST_F(IniFileTest, RoundTripKeepsOrderAndTrimsValues) {
  {
    IniFile ini = IniFile::Init(Path("rt.ini"), log_);
    ini.WriteString("One", "A", "  padded  ");
    ini.WriteString("Two", "B", "2");
    // Section One is extended after Two was begun. The key must join One's list and leave the
    // section order alone.
    ini.AddString("One", "A", "again");
    ini.WriteString("One", "C", "3");
    ini.WriteString("Three", "D", "4");
  }  // the destructor writes
  IniFile back = IniFile::Load(Path("rt.ini"), log_);
  ASSERT_EQ(back.section_count(), 3u);
  const auto& s = back.sections();
  EXPECT_EQ(s[0].Name, "One");
  EXPECT_EQ(s[1].Name, "Two");
  EXPECT_EQ(s[2].Name, "Three");
  ASSERT_EQ(s[0].Keys.size(), 3u);
  // The blanks were written as part of the value and are trimmed when the file is read back.
  EXPECT_EQ(s[0].Keys[0].Value, "padded");
  EXPECT_EQ(s[0].Keys[1].Value, "again");
  EXPECT_EQ(s[0].Keys[2].Key, "C");
  EXPECT_FALSE(back.modified());
  EXPECT_TRUE(lines_.empty());
}

// A rewrite goes through a temporary file and a rename, so it would show as a new inode. The
// modification time, compared down to nanoseconds, would show a write in place.
TEST_F(IniFileTest, UnchangedFileIsNotRewritten) {
  const std::string text = "[Main]\r\nSysop=Ann\r\nLevel=3\r\n";
  WriteRaw("u.ini", text);
  struct stat before {};
  ASSERT_EQ(stat(Path("u.ini").c_str(), &before), 0);
  {
    IniFile ini = IniFile::Load(Path("u.ini"), log_);
    ini.WriteString("MAIN", "sysop", "Ann");  // same value
    ini.WriteLong("Main", "Level", 3);
    ini.DeleteKey("Main", "Absent");
    ini.DeleteSection("Absent");
    EXPECT_FALSE(ini.modified());
  }
  struct stat after {};
  ASSERT_EQ(stat(Path("u.ini").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(ReadRaw("u.ini"), text);
}

TEST_F(IniFileTest, DeleteSectionClearsTheLookupCache) {
  WriteRaw("d.ini", "[A]\r\nK=first\r\n[A]\r\nK=second\r\n[B]\r\nK=b\r\n");
  IniFile ini = IniFile::Load(Path("d.ini"), log_);
  // This lookup fills the cache of the last section found. Deleting that section moves the second
  // [A] to the front, and the next read must find its value.
  EXPECT_EQ(ini.ReadString("a", "k", ""), "first");  // now cached
  EXPECT_TRUE(ini.DeleteSection("A"));
  EXPECT_EQ(ini.ReadString("a", "k", ""), "second");
  EXPECT_TRUE(ini.DeleteKey("A", "k"));
  EXPECT_EQ(ini.ReadString("a", "k", "none"), "none");
  // Deleting the last key leaves the section itself in place with no keys.
  EXPECT_TRUE(ini.SectionExists("a"));
  EXPECT_TRUE(ini.modified());
}

TEST_F(IniFileTest, KeyBeforeFirstSectionIsLoggedAndSkipped) {
  WriteRaw("k.ini", "; head\r\nPassword=topsecret\r\n[]\r\nAlso=x\r\n[Main]\r\nSysop=Ann\r\n");
  IniFile ini = IniFile::Load(Path("k.ini"), log_);
  ASSERT_EQ(lines_.size(), 2u);
  // The message names the file, the line and the key and stops there. The value after "=" must not
  // appear, which the loop below checks for both lines.
  EXPECT_EQ(lines_[0], "-1 inifile error in " + Path("k.ini") + " line 2: Password");
  EXPECT_NE(lines_[1].find("line 4: Also"), std::string::npos);
  for (const auto& l : lines_) EXPECT_EQ(l.find("topsecret"), std::string::npos);
  EXPECT_EQ(ini.section_count(), 1u);
  EXPECT_EQ(ini.ReadString("main", "sysop", ""), "Ann");
  EXPECT_FALSE(ini.modified());
}

// An area written with an empty tag: its keys must not fill the area before.
TEST_F(IniFileTest, EmptySectionNameEndsTheSectionBefore) {
  WriteRaw("e.ini",
           "[Area1]\r\nAreaName=FIDO.GER\r\nPath=/a\r\n[ ]\r\nPath=/leer\r\nLink=2:2/2\r\n"
           "[Area2]\r\nAreaName=ZWEI\r\n");
  IniFile ini = IniFile::Load(Path("e.ini"), log_);
  ASSERT_EQ(ini.section_count(), 2u);
  EXPECT_EQ(ini.ReadString("Area1", "Path", ""), "/a");
  std::string v;
  // If the keys behind "[ ]" had joined Area1, /leer would be its second Path. A name of blanks
  // thus counts as empty.
  EXPECT_FALSE(ini.ReadNth("Area1", "Path", 2, v));
  EXPECT_FALSE(ini.ReadNth("Area1", "Link", 1, v));
  EXPECT_EQ(ini.ReadString("Area2", "AreaName", ""), "ZWEI");
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[0], "-1 inifile error in " + Path("e.ini") + " line 5: Path");
  EXPECT_NE(lines_[1].find("line 6: Link"), std::string::npos);
}

TEST_F(IniFileTest, OnlyCommentsGiveNoSections) {
  WriteRaw("c.ini", "; one\r\n\r\n   \r\n;two\r\n");
  IniFile ini = IniFile::Load(Path("c.ini"), log_);
  EXPECT_EQ(ini.section_count(), 0u);
  EXPECT_TRUE(lines_.empty());
  IniFile missing = IniFile::Load(Path("none.ini"), log_);
  EXPECT_EQ(missing.section_count(), 0u);
  EXPECT_EQ(missing.ReadString("a", "b", "dflt"), "dflt");
  // Nothing was changed, so Done() succeeds without writing, and loading a missing file does not
  // create it.
  EXPECT_TRUE(missing.Done());
  EXPECT_FALSE(fs::exists(Path("none.ini")));
}

TEST_F(IniFileTest, FailedRewriteKeepsTheOldFile) {
  const std::string text = "[Main]\r\nSysop=Ann\r\n";
  struct Case {
    const char* name;
    zelmor::platform::FaultPlan plan;
  };
  zelmor::platform::FaultPlan write_fails;
  write_fails.path_contains = ".tmp";
  write_fails.fail_write_at = 1;
  zelmor::platform::FaultPlan disk_full;
  disk_full.disk_full = true;
  zelmor::platform::FaultPlan open_fails;
  open_fails.path_contains = ".tmp";
  open_fails.open_fail_count = 5;
  // Each round writes the file again and loads a new object, because Done() empties its object
  // even when the rewrite fails.
  for (const Case& c :
       {Case{"write", write_fails}, Case{"full", disk_full}, Case{"open", open_fails}}) {
    WriteRaw("f.ini", text);
    lines_.clear();
    IniFile ini = IniFile::Load(Path("f.ini"), log_);
    ini.WriteString("Main", "Sysop", "Bob");
    bool ok;
    {
      // The faults are armed for Done() alone, so the setup before it and the checks after it work
      // on the real files.
      zelmor::platform::ScopedFaultPlan armed(c.plan);
      ok = ini.Done();
    }
    EXPECT_FALSE(ok) << c.name;
    EXPECT_EQ(ReadRaw("f.ini"), text) << c.name;
    EXPECT_FALSE(fs::exists(Path("f.ini.tmp"))) << c.name;
    ASSERT_EQ(lines_.size(), 1u) << c.name;
    // rfind with position 0 can match at the start alone, so this is a prefix test that leaves the
    // error detail at the end open.
    EXPECT_EQ(lines_[0].rfind("-1 inifile write error in " + Path("f.ini"), 0), 0u) << lines_[0];
    EXPECT_EQ(lines_[0].find("Bob"), std::string::npos);
  }
}

TEST_F(IniFileTest, ReadOnlyDirectoryKeepsTheOldFile) {
  // Root may write in a directory without write permission, so the rewrite would succeed and the
  // test would prove nothing.
  if (geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
  const std::string text = "[Main]\r\nSysop=Ann\r\n";
  WriteRaw("ro.ini", text);
  IniFile ini = IniFile::Load(Path("ro.ini"), log_);
  ini.WriteString("Main", "Sysop", "Bob");
  // The file itself stays writable. The rewrite fails because the temporary file cannot be created
  // in this directory.
  fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_FALSE(ini.Done());
  fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(ReadRaw("ro.ini"), text);
  EXPECT_EQ(lines_.size(), 1u);
}

TEST_F(IniFileTest, RewriteKeepsModeAndNewFilesTakeTheirMode) {
  WriteRaw("p.ini", "[L]\r\nPassword=x\r\n");
  // 0600 differs from the 0644 used for new files by default, so a rewrite that lost the old mode
  // would be noticed.
  ASSERT_EQ(chmod(Path("p.ini").c_str(), 0600), 0);
  {
    IniFile ini = IniFile::Load(Path("p.ini"), log_);
    ini.WriteString("L", "Password", "y");
  }
  struct stat st {};
  ASSERT_EQ(stat(Path("p.ini").c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permission bits to compare.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  {
    IniFile ini = IniFile::Init(Path("new.ini"), log_);
    // Has to be set before the object is destroyed, since the destructor creates the file.
    ini.set_new_file_mode(0600);
    ini.WriteString("L", "Password", "z");
  }
  ASSERT_EQ(stat(Path("new.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(IniFileTest, NameIsFoundWithoutRegardToCase) {
  WriteRaw("ZELMOR.INI", "[Main]\r\nSysop=Ann\r\n");
  {
    IniFile ini = IniFile::Load(Path("zelmor.ini"), log_);
    EXPECT_EQ(ini.ReadString("main", "sysop", ""), "Ann");
    ini.WriteString("Main", "Sysop", "Bob");
  }
  // The change must go into the existing ZELMOR.INI. A second file in the requested spelling would
  // leave two competing copies on a file system that tells case apart.
  EXPECT_FALSE(fs::exists(Path("zelmor.ini")));
  IniFile back = IniFile::Load(Path("ZELMOR.INI"), log_);
  EXPECT_EQ(back.ReadString("main", "sysop", ""), "Bob");
}

TEST_F(IniFileTest, MovedFromObjectWritesNothing) {
  IniFile a = IniFile::Init(Path("m.ini"), log_);
  a.WriteString("S", "K", "v");
  // The move takes the pending change along, so a has nothing left to write and b writes the file
  // exactly once.
  IniFile b = std::move(a);
  EXPECT_TRUE(a.Done());  // NOLINT: moved-from object is empty
  EXPECT_FALSE(fs::exists(Path("m.ini")));
  EXPECT_TRUE(b.Done());
  EXPECT_TRUE(fs::exists(Path("m.ini")));
}

}  // namespace
