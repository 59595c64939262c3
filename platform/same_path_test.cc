#include "platform/same_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/test_temp_dir.h"

namespace zelmor::platform {
namespace {

struct PathPair {
  const char* a;
  const char* b;
  bool same;
};

// Paths relative to a scratch directory holding "netmail/", "Bases/test.jhr"
// and a link "alias" -> "netmail".
const PathPair kPairs[] = {
    {"./netmail", "netmail/", true},
    {"netmail", "NETMAIL", true},
    {"netmail", "sub/../netmail//", true},
    {"alias", "netmail", true},
    {"netmail\\", "./netmail", true},
    {"bases/test", "Bases/test", true},      // a base stem: no such file itself
    {"bases/./test", "BASES/TEST", true},
    {"bases/test", "bases/other", false},
    {"netmail", "netmail2", false},
    {"netmail", "bases", false},
    {"netmail/new", "netmail/", false},
};

class SamePathTest : public ::testing::TestWithParam<PathPair> {};

TEST_P(SamePathTest, ComparesTheNamedFiles) {
  TestTempDir dir;
  std::filesystem::create_directories(dir / "netmail");
  std::filesystem::create_directories(dir / "sub");
  std::filesystem::create_directories(dir / "netmail2");
  dir.Write("Bases/test.jhr", "");
  std::filesystem::create_directory_symlink(dir / "netmail", dir / "alias");
  const PathPair& p = GetParam();
  // Relative forms, as a sysop writes them, and absolute against relative.
  const std::string old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(SamePath(p.a, p.b), p.same) << p.a << " / " << p.b;
  EXPECT_EQ(SamePath(dir.path() + "/" + p.a, p.b), p.same) << p.a << " / " << p.b;
  std::filesystem::current_path(old);
}

INSTANTIATE_TEST_SUITE_P(Table, SamePathTest, ::testing::ValuesIn(kPairs));

}  // namespace
}  // namespace zelmor::platform
