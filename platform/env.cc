/*
 * Gives access to the environment, the program's own path and its parameters, using the C library
 * and /proc. Parameters live in one process-wide store that is filled either by
 * SetProgramArguments or, on the first request, from /proc/self/cmdline. Once filled, the store is
 * used as it is until it is set again.
 */
#include "platform/env.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

extern char** environ;

namespace zelmor::platform {
namespace {

// The optional tells "not set yet" from "set to no parameters"; only the former makes
// ProgramArguments read /proc.
std::optional<std::vector<std::string>>& StoredArguments() {
  static std::optional<std::vector<std::string>> args;
  return args;
}

std::vector<std::string> ArgumentsFromProc() {
  std::vector<std::string> params;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  if (!in) return params;
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t pos = 0;
  bool first = true;
  // Parameters end with a zero byte: "zlm", "TOSS", "-Debug" yields the last two. Two zero bytes
  // in a row give an empty parameter, which is kept.
  while (pos < all.size()) {
    size_t end = all.find('\0', pos);
    if (end == std::string::npos) end = all.size();
    if (!first) params.push_back(all.substr(pos, end - pos));
    first = false;
    pos = end + 1;
  }
  return params;
}

}  // namespace

std::optional<std::string> GetEnv(std::string_view name) {
  // The copy supplies the terminating zero that getenv needs and a string_view may lack.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> EnvironmentEntries() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

std::string OwnExecutablePath() {
  std::string buffer(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts a long path silently, so a completely filled buffer is treated as failure.
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

std::string OwnExecutableDirectory() {
  std::string path = OwnExecutablePath();
  size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return {};
  return path.substr(0, cut + 1);
}

void SetProgramArguments(int argc, const char* const* argv) {
  std::vector<std::string> params;
  for (int i = 1; i < argc; ++i) params.emplace_back(argv[i]);
  StoredArguments() = std::move(params);
}

void SetProgramArguments(std::vector<std::string> params) { StoredArguments() = std::move(params); }

// The reference points into the store, so a later SetProgramArguments changes what it shows.
const std::vector<std::string>& ProgramArguments() {
  std::optional<std::vector<std::string>>& args = StoredArguments();
  if (!args) args = ArgumentsFromProc();
  return *args;
}

}  // namespace zelmor::platform
