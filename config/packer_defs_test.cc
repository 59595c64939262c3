/*
 * Tests template expansion, the INI round trip and the deferred search for default archivers.
 * Templates are put into the tables directly, read from an INI file, or produced by
 * FillDefaultPackers with a finder supplied by the test, which keeps results independent of the
 * installed programs. Only the example-file test needs real archivers, and it skips that part when
 * they are absent. Where arguments matter, small shell scripts take the place of the archivers and
 * record what they receive.
 */
#include "config/packer_defs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/settings.h"
#include "config/test_support.h"
#include "msgstore/ini_file.h"
#include "platform/process.h"

namespace {

using cfgtest::ReadFile;
using cfgtest::TempDir;
using cfgtest::WriteFile;

// Fills one entry and leaves the pending flags off, so the builders use exactly these texts and
// search for no defaults. The kind must be in range, as it is used as an index unchecked.
PackerTables OneTemplate(int kind, std::string add, std::string extract,
                         std::string list_sign = "@") {
  PackerTables t;
  t.dos[static_cast<size_t>(kind - 1)] = {std::move(add), std::move(extract), std::move(list_sign)};
  return t;
}

TEST(PackerCommandTest, TextFormExpandsTemplates) {
  // The rows cover in turn a packer path put in front with a list sign, a rooted program that gets
  // no path, an empty target that becomes ".", "%F" as "*.*" on extraction, a template of three
  // characters that is refused, and an unknown placeholder with a lone percent sign at the end.
  struct Case {
    const char* add;
    const char* extract;
    const char* packer_path;
    const char* archive;
    const char* second;
    bool use_list;
    bool is_add;
    const char* expected;
  } cases[] = {
      {"pkzip -ex %a %f", "", "C:\\ARC\\", "OUT.ZIP", "PKT.LST", true, true,
       "C:\\ARC\\pkzip -ex OUT.ZIP @PKT.LST"},
      {"C:\\TOOLS\\PKZIP.EXE -ex %a %f", "", "C:\\ARC\\", "OUT.ZIP", "A.PKT", false, true,
       "C:\\TOOLS\\PKZIP.EXE -ex OUT.ZIP A.PKT"},
      {"", "arj e %a %p", "", "X.MO1", "", false, false, "arj e X.MO1 ."},
      {"", "pkunzip %A %F %P", "", "X.MO1", "D:\\T", false, false, "pkunzip X.MO1 *.* D:\\T"},
      {"zip", "", "", "X", "Y", false, true, ""},
      {"pak %x %a %p %", "", "", "X", "Y", false, true, "pak %x X %P %"},
  };
  for (const Case& c : cases) {
    // Each row fills only the template its is_add selects, so picking the wrong one would give an
    // empty command.
    PackerTables t = OneTemplate(1, c.add, c.extract);
    EXPECT_EQ(BuildPackerCommand(1, c.archive, c.second, c.use_list, c.is_add, t, c.packer_path),
              c.expected)
        << c.add << c.extract;
  }
  // One past the last kind: it must be refused before it is used as an index.
  EXPECT_EQ(BuildPackerCommand(11, "a", "b", false, true, PackerTables{}, ""), "");
}

// The program is looked for in the packer directory, then along PATH, and
// never in the current directory.
TEST(PackerCommandTest, ArgvKeepsNamesWholeAndResolvesTheProgram) {
  TempDir dir;
  const std::string tool = dir.dir() + "tools/";
  std::filesystem::create_directories(tool);
  WriteFile(tool + "mypack", "#!/bin/sh\n");
  // Without the execute bits the script would not count as a program to run.
  chmod((tool + "mypack").c_str(), 0755);
  // "-o%p" has its placeholder inside a word, which shows that expansion does not depend on
  // separate words.
  PackerTables t = OneTemplate(2, "mypack a %a %f", "mypack e %a -o%p");
  // The name combines a blank, both kinds of quotes and a leading dash in the file part. It is
  // absolute already, so it must arrive unchanged.
  PackerArgv add = BuildPackerArgv(2, "/in/-x y'\".mo1", "0000 0001.pkt", false, true, t, tool);
  // The program, "a", the archive and the packet: a split after substitution would give more
  // words, because both names contain blanks.
  ASSERT_EQ(add.words.size(), 4u);
  EXPECT_EQ(add.words[2], "/in/-x y'\".mo1");
  EXPECT_EQ(add.words[3], "0000 0001.pkt");
  EXPECT_EQ(add.program, tool + "mypack");
  PackerArgv ext = BuildPackerArgv(2, "b.mo1", "", false, false, t, tool);
  // The empty target turns into "." and joins the option in front of it.
  EXPECT_EQ(ext.words.back(), "-o.");
  // With a list file the sign and the name form one word.
  PackerArgv list = BuildPackerArgv(2, "b.mo1", "/c/packlst.zlm", true, true, t, tool);
  EXPECT_EQ(list.words.back(), "@/c/packlst.zlm");

  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The tool lies in the directory entered here and no packer path is given, so only a search of
  // the current directory could find it.
  ASSERT_EQ(chdir(tool.c_str()), 0);
  PackerArgv from_cwd = BuildPackerArgv(2, "b", "c", false, true, t, "");
  // Back before the result is checked: the working directory belongs to the process and is shared
  // by the tests that follow.
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(from_cwd.program, "");
}

TEST(PackerIniTest, LhaKindsShareOneSectionAndMissingKeysStayEmpty) {
  TempDir dir;
  const std::string name = dir.dir() + "zlmzip.ini";
  PackerTables t;
  // Index 3 is kind 4 and index 4 is kind 5, the two that share a section. They get different
  // texts to show which one survives.
  t.dos[3] = {"lha4 a %a %f", "lha4 e %a", "@"};
  t.dos[4] = {"lha5 a %a %f", "lha5 e %a", "!"};
  t.win[0] = {"wzip %a %f", "wunzip %a", ""};
  GlobalSettings s;
  s.PackerPath = "C:\\ARC\\";
  IniFile out = IniFile::Init(name);
  WritePackerIni(t, s, &out);
  ASSERT_TRUE(out.Done());
  std::string text = ReadFile(name);
  // Equal first and last positions mean there is no second section of that name; the values read
  // back below show that it exists.
  EXPECT_EQ(text.find("[LHA]"), text.rfind("[LHA]"));
  EXPECT_NE(text.find("[WIN_ZIP]"), std::string::npos);
  // The OS/2 entries have no commands, so they must leave no section behind.
  EXPECT_EQ(text.find("[OS2_ZIP]"), std::string::npos);

  PackerTables back;
  GlobalSettings s2;
  ReadPackerIni(IniFile::Load(name), &back, &s2);
  EXPECT_EQ(s2.PackerPath, "C:\\ARC\\");
  // Kind 4 returns with the text of kind 5, which was written later into the same section. Both
  // kinds are then read from it.
  EXPECT_EQ(back.dos[3].Add, "lha5 a %a %f");
  EXPECT_EQ(back.dos[4].ListSign, "!");
  EXPECT_EQ(back.win[0].Extract, "wunzip %a");

  // This section has no list sign key, and the section of kind 2 is missing altogether. Both must
  // read as empty, without "@" being filled in.
  WriteFile(name, "[ZIP]\nADD=zip %a %f\nEXTRACT=unzip %a\n");
  ReadPackerIni(IniFile::Load(name), &back, &s2);
  EXPECT_EQ(back.dos[0].ListSign, "");
  EXPECT_EQ(back.dos[1].Add, "");
}

// The example ships its archivers so that a first run finds them without
// a search: zip and unzip only, and the two commands really round-trip.
TEST(PackerIniTest, TheExampleFileMakesAndUnpacksZipBundles) {
  PackerTables t;
  GlobalSettings s;
  ReadPackerIni(IniFile::Load(std::string(ZELMOR_SOURCE_DIR) + "/examples/zlmzip.ini"), &t, &s);
  EXPECT_EQ(s.PackerPath, "");
  // Starts at 2 because zip, kind 1, is the only one the example may define.
  for (int kind = 2; kind <= kArchiverKindCount; ++kind) {
    const PackerDef& d = t.dos[static_cast<size_t>(kind - 1)];
    EXPECT_TRUE(d.Add.empty() && d.Extract.empty()) << kind;
  }
  // Placed after the checks on the file's content, so those run even where the programs are not
  // installed.
  if (zelmor::platform::FindProgram("zip").empty() ||
      zelmor::platform::FindProgram("unzip").empty()) {
    GTEST_SKIP() << "zip or unzip not installed";
  }
  TempDir dir;
  // Separate directories, so that the packet found in target can only come from the bundle and not
  // be the original.
  const std::string pkts = dir.dir() + "pkts/", target = dir.dir() + "target/";
  std::filesystem::create_directories(pkts);
  std::filesystem::create_directories(target);
  WriteFile(pkts + "0000ffff.pkt", "packet");
  const std::string bundle = dir.dir() + "0000ffff.mo0";
  auto run = [](const PackerArgv& cmd, const std::string& where) {
    // A command can have words and still no resolved program; either gap gives -1 and fails the
    // comparison with 0.
    if (cmd.empty() || cmd.program.empty()) return -1;
    std::vector<std::string> argv = cmd.words;
    // The resolved path replaces the program word, so the start does not search for the name
    // again.
    argv[0] = cmd.program;
    auto r = zelmor::platform::RunProgram(argv, where);
    return r.error + r.exit_code;
  };
  // Runs in the packet directory because the packet is named without a path.
  EXPECT_EQ(run(BuildPackerArgv(1, bundle, "0000ffff.pkt", false, true, t, ""), pkts), 0);
  // Runs elsewhere on purpose: the target is passed as a path of its own.
  EXPECT_EQ(run(BuildPackerArgv(1, bundle, target, false, false, t, ""), dir.path()), 0);
  EXPECT_EQ(ReadFile(target + "0000ffff.pkt"), "packet");
}

// Stand-ins record the argument vector they were started with.
void WriteRecorder(const std::string& path, const std::string& log) {
  // The quoted "$@" keeps arguments with blanks whole, one to a line, and each start overwrites
  // the log. The log path stands unquoted in the script, so it must not contain blanks.
  WriteFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + log + "\n");
  chmod(path.c_str(), 0755);
}

// A line counts only once its newline is seen: "a\nb" gives just "a". Empty lines are kept, so an
// empty argument would show up.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return out;
}

TEST(DefaultPackersTest, EachKindRunsWithItsArgumentVector) {
  TempDir dir;
  const std::string tools = dir.dir() + "tools/";
  std::filesystem::create_directories(tools);
  const std::string log = dir.dir() + "argv.txt";
  // 7z and unrar are left out, so a row that needed its fallback would be noticed.
  for (const char* p : {"zip", "unzip", "arj", "arc", "lha", "rar", "sqz", "uuc", "zoo"}) {
    WriteRecorder(tools + p, log);
  }
  PackerTables t;
  std::vector<std::string> missing;
  // Only the stand-ins: a finder limited to the tools directory.
  FillDefaultPackers(
      &t,
      [&](std::string_view n) {
        // The closure refers to tools, and the other one to missing. Both are called later through
        // t, so these variables have to outlive its use.
        std::string p = tools + std::string(n);
        return access(p.c_str(), X_OK) == 0 ? p : std::string();
      },
      [&](const std::string& m) { missing.push_back(m); });
  // Nothing has been read yet, so nothing can have been reported; the same check at the end is the
  // telling one.
  EXPECT_TRUE(missing.empty());
  for (const PackerDef& d : t.os2) EXPECT_EQ(d.ListSign, "@");

  // The dash and the blank would break the command if the name were split or taken for an option.
  const std::string bundle = "/ob/-1 b.mo0";
  struct Case {
    int kind;
    bool is_add;
    std::vector<std::string> argv;  // after the program
  } cases[] = {
      {1, true, {"-j", "-q", bundle, "0000ffff.pkt"}},
      {1, false, {"-j", "-o", "-qq", bundle, "-d", "."}},
      {2, true, {"a", "-e", "-y", bundle, "0000ffff.pkt"}},
      {2, false, {"e", "-y", bundle, "."}},
      {3, true, {"a", bundle, "0000ffff.pkt"}},
      {3, false, {"e", bundle}},
      {4, true, {"aq", bundle, "0000ffff.pkt"}},
      {4, false, {"eifq", bundle}},
      {5, false, {"eifq", bundle}},
      {6, true, {"a", "-ep", "-y", "-idq", "-cfg-", bundle, "0000ffff.pkt"}},
      {6, false, {"e", "-o+", "-y", "-idq", "-cfg-", bundle, "./"}},
      {10, true, {"a", bundle, "0000ffff.pkt"}},
      {10, false, {"xO", bundle}},
  };
  for (const Case& c : cases) {
    PackerArgv cmd =
        BuildPackerArgv(c.kind, bundle, c.is_add ? "0000ffff.pkt" : "", false, c.is_add, t, tools);
    ASSERT_FALSE(cmd.program.empty()) << c.kind;
    std::vector<std::string> argv = cmd.words;
    argv[0] = cmd.program;
    // Removes the previous record, so a script that did not run cannot pass with old arguments.
    std::filesystem::remove(log);
    auto r = zelmor::platform::RunProgram(argv, dir.path());
    EXPECT_EQ(r.error + r.exit_code, 0);
    EXPECT_EQ(Lines(ReadFile(log)), c.argv) << "kind " << c.kind << " add " << c.is_add;
  }
  // The sign of the default row has replaced the "@" set by clearing.
  EXPECT_EQ(t.dos[1].ListSign, "!");
  EXPECT_EQ(t.dos[0].ListSign, "");  // Info-ZIP takes no list file
  // Index 8 is kind 9, which has no default row.
  EXPECT_TRUE(t.dos[8].Add.empty());
  (void)t.table(PackerPlatform::kDos);
  // Reading the whole table has also looked up kinds 7 and 8, which the cases leave out, so each
  // default row found its programs.
  EXPECT_TRUE(missing.empty());
}

// A program is searched when its kind is first used, never before: a run
// that packs nothing reads no directory and logs no missing packer.
TEST(DefaultPackersTest, ProgramsAreSearchedAtTheFirstUseOfTheirKind) {
  PackerTables t;
  std::vector<std::string> searched, missing;
  FillDefaultPackers(
      &t,
      [&](std::string_view n) {
        // Records failed searches too, so the lists below show precisely what was asked and in
        // which order.
        searched.emplace_back(n);
        return n == "zip" || n == "unzip" ? "/x/" + std::string(n) : std::string();
      },
      [&](const std::string& m) { missing.push_back(m); });
  EXPECT_TRUE(searched.empty());
  EXPECT_EQ(t.Dos(1)->Add, "/x/zip -j -q %a %f");
  // 7z is not asked for, since the first row for zip was complete.
  EXPECT_EQ(searched, (std::vector<std::string>{"zip", "unzip"}));
  EXPECT_TRUE(missing.empty());
  (void)t.Dos(1);
  // The second read finds the flag cleared and does not search again.
  EXPECT_EQ(searched.size(), 2u);
  EXPECT_TRUE(t.Dos(10)->Add.empty());
  // Packing and unpacking use the same program here, so the text names it once.
  EXPECT_EQ(missing, std::vector<std::string>{"Packer zoo nicht gefunden"});
  // The whole table (a rewrite of zlmzip.ini, the dialogs) has them all.
  (void)t.table(PackerPlatform::kDos);
  // Kinds 2 to 8 are still pending until the table is read, and with this finder each of them
  // fails and reports.
  EXPECT_GT(missing.size(), 1u);
}

TEST(DefaultPackersTest, MissingProgramsLeaveTheKindEmptyAndAreReported) {
  PackerTables t;
  std::vector<std::string> missing;
  FillDefaultPackers(
      &t, [](std::string_view n) { return n == "7z" ? std::string("/x/7z") : std::string(); },
      [&](const std::string& m) { missing.push_back(m); });
  // 7z stands in for zip and for the extract-only kinds.
  EXPECT_EQ(t.Dos(1)->Add, "/x/7z a -tzip -y -bd %a %f");
  // The fallback of arj only extracts, so the command for adding stays empty.
  EXPECT_EQ(t.Dos(2)->Add, "");
  EXPECT_EQ(t.Dos(2)->Extract, "/x/7z e -y -bd -aoa %a -o%p");
  // arc has no fallback program, so finding 7z does not help it.
  EXPECT_TRUE(t.Dos(3)->Extract.empty());
  EXPECT_NE(std::find(missing.begin(), missing.end(), "Packer arc nicht gefunden"), missing.end());
  // A kind served by its fallback counts as found and is not reported, although it cannot add
  // files.
  EXPECT_EQ(std::find(missing.begin(), missing.end(), "Packer arj nicht gefunden"), missing.end());
}

}  // namespace
