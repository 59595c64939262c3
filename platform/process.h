#pragma once

#include <string>
#include <string_view>
#include <vector>

// Running external programs (archivers) without a shell.

namespace zelmor::platform {

struct RunResult {
  int error = 0;      // DOS error of starting it (2: program not found)
  int exit_code = 0;  // the program's exit code; 128 + signal when killed
};

// Runs argv[0] with the arguments argv[1..] (each passed as one argument,
// blanks and leading "-" untouched), stdin from /dev/null, stdout and stderr
// inherited, in working_dir when not empty; waits for it. argv[0] must be
// a path (see FindProgram); a bare name is looked up along PATH only.
RunResult RunProgram(const std::vector<std::string>& argv, std::string_view working_dir = {});

// Finds an executable program file: name as given when it holds a "/" or
// "\" (mapped with MapPath), else in each of dirs (stored paths) in turn,
// then along PATH; the current directory is never searched implicitly.
// Names are matched without regard to case. Returns an absolute native
// path, empty when not found.
std::string FindProgram(std::string_view name, const std::vector<std::string>& dirs = {});

// Splits a command line into words at blanks and tabs; double quotes group.
std::vector<std::string> SplitCommandLine(std::string_view line);

void SleepMilliseconds(int ms);

}  // namespace zelmor::platform
