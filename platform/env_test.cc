/*
 * Checks the program's own path, environment lookup and parameter storage against the running test
 * process. The variable it sets is removed again, but the stored parameters stay empty afterwards.
 */
#include "platform/env.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

namespace zelmor::platform {
namespace {

TEST(Env, OwnPathAndVariables) {
  std::string self = OwnExecutablePath();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self[0], '/');
  // Ties the test to an executable whose path contains "platform_test".
  EXPECT_NE(self.find("platform_test"), std::string::npos);
  EXPECT_EQ(OwnExecutableDirectory(), self.substr(0, self.rfind('/') + 1));

  setenv("ZlEnvProbe", "x=y", 1);
  EXPECT_EQ(GetEnv("ZlEnvProbe").value_or(""), "x=y");
  EXPECT_FALSE(GetEnv("ZLENVPROBE").has_value());  // exact case here
  std::vector<std::string> all = EnvironmentEntries();
  // The value itself contains "=", so the entry has two and only the first separates the name.
  EXPECT_NE(std::find(all.begin(), all.end(), "ZlEnvProbe=x=y"), all.end());
  unsetenv("ZlEnvProbe");
}

TEST(Env, ProgramArgumentsSetAndFromArgv) {
  const char* argv[] = {"zlm", "TOSS", "-Debug"};
  SetProgramArguments(3, argv);
  EXPECT_EQ(ProgramArguments(), (std::vector<std::string>{"TOSS", "-Debug"}));
  // An explicitly empty list must stay empty and not be refilled from /proc.
  SetProgramArguments(std::vector<std::string>{});
  EXPECT_TRUE(ProgramArguments().empty());
}

}  // namespace
}  // namespace zelmor::platform
