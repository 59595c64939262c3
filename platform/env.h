#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Process environment: variables, own path and the command line.

namespace zelmor::platform {

// Exact-case lookup of one variable.
std::optional<std::string> GetEnv(std::string_view name);
// Every "NAME=value" entry of the environment, in order.
std::vector<std::string> EnvironmentEntries();

// Absolute path of the running program (/proc/self/exe), empty on failure.
std::string OwnExecutablePath();
// Directory of OwnExecutablePath with a trailing "/".
std::string OwnExecutableDirectory();

// The command-line parameters without the program name. Programs call
// SetProgramArguments from main; until then they come from
// /proc/self/cmdline. Tests may set them.
void SetProgramArguments(int argc, const char* const* argv);
void SetProgramArguments(std::vector<std::string> params);
const std::vector<std::string>& ProgramArguments();

}  // namespace zelmor::platform
