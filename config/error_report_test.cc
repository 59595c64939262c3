/*
 * Crashes real child processes and inspects what they leave behind, since the handlers under test
 * end the process they run in. RunCrashingChild prepares the child like a normal run and returns
 * its wait status; CheckReport then reads the report and log and looks for leftover files. The
 * text layout is checked separately, without a crash.
 */
#include "config/error_report.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "config/test_support.h"

namespace {

void Throw() { throw std::runtime_error("boom"); }

// Nothing can catch what leaves a noexcept function.
void CallNoexcept(void (*f)()) noexcept { f(); }

using cfgtest::ReadFile;
using cfgtest::TempDir;

TEST(ErrorReportTest, ReportText) {
  EXPECT_EQ(FormatErrorReport("03.02.26", "Zelmor", "2.50", 139, 0x1234ABCD),
            "Runtime Error aufgetreten \r\n"
            "Date        : 03.02.26\r\n"
            "Programm    : Zelmor 2.50\r\n"
            "ErrorCode   : 139\r\n"
            "Address     : $1234:$ABCD\r\n");
  EXPECT_EQ(FormatErrorLogLines(134, 0),
            "ERROR     > Runtime Error aufgetreten\r\n"
            "ERROR     > Program-Laufzeitfehler: 134\r\n"
            "ERROR     > Fehleradresse         : 0000:0000\r\n");
}

// Runs `crash` in a child set up like a run: report directory, open log,
// held lock. Returns the child's wait status.
int RunCrashingChild(const TempDir& dir, void (*crash)()) {
  pid_t pid = fork();
  if (pid == 0) {
    // Must come before the directory is set, because installation stores a default directory of
    // its own.
    InstallErrorReport();
    SetErrorReportDirectory(dir.dir());
    SetErrorReportProgram("Zelmor", "2.50");
    int log = open((dir.dir() + "ZELMOR.LOG").c_str(),
                   O_WRONLY | O_CREAT | O_APPEND, 0644);
    SetErrorReportLogFd(log);
    LockStamp stamp;
    int error = 0;
    if (TakeLockFile(dir.dir() + "zelmor.bsy", time(nullptr), &stamp, &error) ==
        LockTake::kTaken) {
      SetEmergencyLock(dir.dir() + "zelmor.bsy", stamp);
    }
    crash();
    // Reached only if the crash function returns; it keeps the child from running on into the
    // remaining tests.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

void CheckReport(const TempDir& dir, int code) {
  std::string report = ReadFile(dir.dir() + "zelmor.err");
  // Date and address differ from run to run, so only their shape is tested, while the code must
  // match exactly.
  std::regex shape(
      "Runtime Error aufgetreten \r\n"
      "Date        : \\d\\d\\.\\d\\d\\.\\d\\d\r\n"
      "Programm    : Zelmor 2\\.50\r\n"
      "ErrorCode   : " + std::to_string(code) + "\r\n"
      "Address     : \\$[0-9A-F]{4}:\\$[0-9A-F]{4}\r\n");
  EXPECT_TRUE(std::regex_match(report, shape)) << report;
  std::string log = ReadFile(dir.dir() + "ZELMOR.LOG");
  EXPECT_NE(log.find("ERROR     > Runtime Error aufgetreten\r\n"), std::string::npos);
  EXPECT_NE(log.find("ERROR     > Program-Laufzeitfehler: " + std::to_string(code)),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.dir() + "zelmor.bsy"));
  EXPECT_FALSE(std::filesystem::exists(dir.dir() + "zelmor.err.tmp"));
}

TEST(ErrorReportTest, SegmentationFaultWritesTheReportAndReleasesTheLock) {
  TempDir dir;
  // The match must cover the whole file, so any remainder of this older text would fail the test.
  cfgtest::WriteFile(dir.dir() + "zelmor.err", "an older report\r\n");
  int status = RunCrashingChild(dir, [] { raise(SIGSEGV); });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  CheckReport(dir, 128 + SIGSEGV);
}

TEST(ErrorReportTest, UncaughtExceptionWritesOneReport) {
  TempDir dir;
  // The exception leaves a noexcept function, so std::terminate runs at once and no outer catch
  // can take it.
  int status = RunCrashingChild(dir, [] { CallNoexcept(&Throw); });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  CheckReport(dir, 128 + SIGABRT);
  std::string log = ReadFile(dir.dir() + "ZELMOR.LOG");
  // Equal first and last positions mean a single occurrence: terminate and the abort after it must
  // not both report.
  EXPECT_EQ(log.find("Runtime Error"), log.rfind("Runtime Error"));
}

TEST(ErrorReportTest, ConsoleBreakEndsWith255AndReleasesTheLock) {
  TempDir dir;
  int status = RunCrashingChild(dir, [] { raise(SIGINT); });
  // The handler leaves through _exit(255), so this is a normal exit and not death by signal; a
  // break writes no report either.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_FALSE(std::filesystem::exists(dir.dir() + "zelmor.bsy"));
  EXPECT_FALSE(std::filesystem::exists(dir.dir() + "zelmor.err"));
}

}  // namespace
