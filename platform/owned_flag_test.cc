/*
 * Checks who may create a flag, when it may be deleted and what an ending signal does to it.
 * Forked children supply what the test process cannot be itself: a PID that no longer runs, and a
 * process that dies by SIGTERM while holding a flag.
 */
#include "platform/owned_flag.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/test_temp_dir.h"

namespace zelmor::platform {
namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

pid_t DeadPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  // Without the wait the child would stay a zombie, and kill(pid, 0) would still find it.
  waitpid(child, nullptr, 0);
  return child;
}

TEST(OwnedFlagTest, CreatedExclusivelyWithThePidAndRemovedOnlyWhenOurs) {
  TestTempDir dir;
  const std::string flag = dir / "00f00001.bsy";
  OwnedFlagFile first;
  ASSERT_EQ(first.Create(flag, "zlm"), FlagTake::kTaken);
  EXPECT_EQ(Read(flag), std::to_string(getpid()) + " zlm\n");
  OwnedFlagFile second;
  EXPECT_EQ(second.Create(flag, "zlm"), FlagTake::kHeld);
  EXPECT_FALSE(second.held());
  first.Remove();
  EXPECT_FALSE(std::filesystem::exists(flag));
  // A flag replaced by another program meanwhile is left alone.
  ASSERT_EQ(first.Create(flag, "zlm"), FlagTake::kTaken);
  // Done behind the object's back: first still believes it holds the flag when Remove() meets the
  // foreign text.
  std::filesystem::remove(flag);
  dir.Write("00f00001.bsy", "binkd");
  first.Remove();
  EXPECT_EQ(Read(flag), "binkd");
  // A missing directory is kError, not kHeld, so a caller does not wait for a flag nobody holds.
  EXPECT_EQ(second.Create(dir / "missing/x.bsy", "zlm"), FlagTake::kError);
}

TEST(OwnedFlagTest, OnlyOrphansOfOurProgramAreRemoved) {
  TestTempDir dir;
  const std::string dead = std::to_string(DeadPid());
  struct Case {
    const char* content;
    bool removed;
  } cases[] = {
      {"", false},
      {"binkd", false},
      {"12\n", false},  // a mailer's PID alone
      {"x1 zlm\n", false},
  };
  // None of these parse as an owner: no text, no blank, a PID without a tag, and a PID with a
  // letter in it.
  for (const Case& c : cases) {
    dir.Write("a.bsy", c.content);
    EXPECT_EQ(RemoveIfOrphaned(dir / "a.bsy", "zlm"), c.removed) << c.content;
  }
  dir.Write("a.bsy", dead + " zlm\n");
  EXPECT_TRUE(RemoveIfOrphaned(dir / "a.bsy", "zlm"));
  EXPECT_FALSE(std::filesystem::exists(dir / "a.bsy"));
  // The PID is dead, so only the longer word after it can save this file.
  dir.Write("a.bsy", dead + " zlmx\n");
  EXPECT_FALSE(RemoveIfOrphaned(dir / "a.bsy", "zlm"));
  dir.Write("a.bsy", std::to_string(getpid()) + " zlm\n");  // runs
  EXPECT_FALSE(RemoveIfOrphaned(dir / "a.bsy", "zlm"));
}

TEST(OwnedFlagTest, SigtermRemovesTheHeldFlag) {
  TestTempDir dir;
  const std::string flag = dir / "a.bsy";
  const pid_t child = fork();
  if (child == 0) {
    OwnedFlagFile f;
    if (f.Create(flag, "zlm") != FlagTake::kTaken) _exit(1);
    kill(getpid(), SIGTERM);
    pause();
    // Keeps a child that outlives the signal from running the remaining tests. Status 2 is a
    // normal exit and fails the WIFSIGNALED check.
    _exit(2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Death by the signal itself shows that the handler passed it on after deleting the flag.
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_FALSE(std::filesystem::exists(flag));
}

}  // namespace
}  // namespace zelmor::platform
