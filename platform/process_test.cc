/*
 * Checks against a real file system how external programs are found and started, and how command
 * lines are split. The fixture puts a small shell script into a fresh scratch directory; the
 * script records its arguments and its stdin in its working directory, so a test reads back what
 * the child really received. One test changes the process-wide current directory and PATH and puts
 * both back at its end.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "platform/dos_error.h"
#include "platform/file_ops.h"
#include "platform/test_temp_dir.h"

namespace zelmor::platform {
namespace {

// A program that writes each argument on its own line into args.out of its
// working directory, the bytes it got on stdin into stdin.out, and exits 7.
constexpr char kDumpScript[] =
    "#!/bin/sh\n"
    "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > args.out\n"
    "cat > stdin.out\n"
    "exit 7\n";

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("Bin/ArgDump", kDumpScript);
    // Without the execute bit the script would be a plain file that cannot be started.
    chmod((dir_ / "Bin/ArgDump").c_str(), 0755);
    dir_.Write("work/.keep", "");
  }
  TestTempDir dir_;
};

TEST_F(ProcessTest, ArgumentsStayWholeWithoutAShell) {
  std::string program = FindProgram("argdump", {dir_ / "bin"});
  ASSERT_EQ(program, dir_ / "Bin/ArgDump");
  // A shell would expand $HOME and end the command at the semicolon; the expected output shows the
  // text arriving literally.
  RunResult r = RunProgram({program, "-x", "file with blanks.pkt", "-leading dash", "$HOME;*"},
                           dir_ / "WORK");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.exit_code, 7);
  EXPECT_EQ(dir_.Read("work/args.out"),
            "[-x]\n[file with blanks.pkt]\n[-leading dash]\n[$HOME;*]\n");
  EXPECT_EQ(dir_.Read("work/stdin.out"), "");  // stdin is /dev/null
}

TEST_F(ProcessTest, MissingProgramAndDirectory) {
  EXPECT_EQ(RunProgram({dir_ / "nothere"}).error, kDosFileNotFound);
  EXPECT_EQ(RunProgram({}).error, kDosFileNotFound);
  RunResult r = RunProgram({dir_ / "Bin/ArgDump"}, dir_ / "nowhere");
  EXPECT_EQ(r.error, kDosPathNotFound);
}

TEST_F(ProcessTest, SearchNeverUsesTheCurrentDirectory) {
  std::string old_cwd;
  ASSERT_EQ(GetCurrentDirectory(&old_cwd), 0);
  ASSERT_EQ(SetCurrentDirectory(dir_ / "Bin"), 0);
  const char* old_path = getenv("PATH");
  std::string saved = old_path ? old_path : "";
  // In a POSIX search path both the dot and the empty entry between the two colons mean the
  // current directory, which holds ArgDump here, so an empty result proves that both are skipped.
  setenv("PATH", ".::/usr/bin:/bin", 1);
  EXPECT_EQ(FindProgram("ArgDump"), "");
  EXPECT_EQ(FindProgram("ArgDump", {""}), "");
  EXPECT_NE(FindProgram("sh"), "");  // found along PATH
  setenv("PATH", (dir_ / "Bin").c_str(), 1);
  EXPECT_EQ(FindProgram("ARGDUMP"), dir_ / "Bin/ArgDump");
  setenv("PATH", saved.c_str(), 1);
  ASSERT_EQ(SetCurrentDirectory(old_cwd), 0);
  // A program named by a path is taken as it stands.
  EXPECT_EQ(FindProgram(dir_.path() + "\\BIN\\ARGDUMP"), dir_ / "Bin/ArgDump");
}

TEST(SplitCommandLine, BlanksAndQuotes) {
  EXPECT_EQ(SplitCommandLine("  zip -j  \"a b.zip\"\t@list "),
            (std::vector<std::string>{"zip", "-j", "a b.zip", "@list"}));
  // An empty pair of quotes still counts as a word, so an argument can be passed as empty.
  EXPECT_EQ(SplitCommandLine("x \"\" y"), (std::vector<std::string>{"x", "", "y"}));
  EXPECT_TRUE(SplitCommandLine("   ").empty());
}

}  // namespace
}  // namespace zelmor::platform
