/*
 * Finds a program, runs it to its end and reports the result. RunProgram() looks up the program
 * through FindProgram() and checks the working directory before it spawns, so a bad name or
 * directory comes back as a DOS error without a child. After a successful start, the way the child
 * ended becomes the exit code. SplitCommandLine() turns a command text into the word list that
 * RunProgram() takes.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/dos_error.h"
#include "platform/path_map.h"

extern char** environ;

namespace zelmor::platform {
namespace {

bool IsExecutableFile(const std::string& native) {
  struct stat st;
  // Directories usually carry the execute bit too, so access alone would accept them.
  return stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(native.c_str(), X_OK) == 0;
}

// The child may change directory before the program is loaded, and a relative path would then
// point elsewhere. Returns empty when realpath cannot resolve the name.
std::string Absolute(const std::string& native) {
  if (!native.empty() && native[0] == '/') return native;
  char* real = realpath(native.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string result(real);
  std::free(real);
  return result;
}

// Looks for name inside one native directory, exact spelling first.
std::string FindIn(const std::string& native_dir, std::string_view name) {
  if (native_dir.empty()) return {};
  std::string dir = native_dir;
  if (dir.back() != '/') dir += '/';
  std::string candidate = dir + std::string(name);
  if (IsExecutableFile(candidate)) return Absolute(candidate);
  std::string found = FindEntryNoCase(native_dir, name);
  if (!found.empty() && IsExecutableFile(dir + found)) {
    return Absolute(dir + found);
  }
  return {};
}

}  // namespace

std::string FindProgram(std::string_view name, const std::vector<std::string>& dirs) {
  if (name.empty()) return {};
  // A name with a separator or drive is a path: it is mapped and tested as it stands, and neither
  // dirs nor PATH is searched.
  if (name.find_first_of("\\/") != std::string_view::npos || HasDriveLetter(name)) {
    MappedPath mapped = MapPath(name);
    if (mapped.error != 0 || !IsExecutableFile(mapped.native)) return {};
    return Absolute(mapped.native);
  }
  for (const std::string& dir : dirs) {
    if (dir.empty()) continue;  // an unset directory is not the current one
    MappedPath mapped = MapPath(dir);
    if (mapped.error != 0) continue;
    std::string found = FindIn(mapped.native, name);
    if (!found.empty()) return found;
  }
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string_view list(path);
  size_t pos = 0;
  // For /bin:/usr/bin, 13 characters long, the entries start at 0 and 5; pos then becomes 14 and
  // ends the loop.
  while (pos <= list.size()) {
    size_t end = list.find(':', pos);
    if (end == std::string_view::npos) end = list.size();
    std::string_view dir = list.substr(pos, end - pos);
    // Empty and relative PATH entries would mean the current directory.
    if (!dir.empty() && dir[0] == '/') {
      std::string found = FindIn(std::string(dir), name);
      if (!found.empty()) return found;
    }
    pos = end + 1;
  }
  return {};
}

RunResult RunProgram(const std::vector<std::string>& argv, std::string_view working_dir) {
  RunResult result;
  if (argv.empty() || argv[0].empty()) {
    result.error = kDosFileNotFound;
    return result;
  }
  std::string program = FindProgram(argv[0]);
  if (program.empty()) {
    result.error = kDosFileNotFound;
    return result;
  }
  std::string native_dir;
  if (!working_dir.empty()) {
    MappedPath mapped = MapPath(working_dir);
    if (mapped.error != 0) {
      result.error = mapped.error;
      return result;
    }
    struct stat st;
    // Tested here because a failed directory change in the child would come back from posix_spawn
    // as ENOENT, just like a missing program.
    if (stat(mapped.native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      result.error = kDosPathNotFound;
      return result;
    }
    native_dir = mapped.native;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // posix_spawn wants non-const pointers but leaves the strings alone. The child sees argv[0] as
  // the caller wrote it, not the path that was found.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A program that asks for input gets end of file at once instead of waiting at the terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!native_dir.empty()) {
    // Takes effect in the child only, so the caller's current directory does not move.
    posix_spawn_file_actions_addchdir_np(&actions, native_dir.c_str());
  }
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself rather than setting errno.
  if (rc != 0) {
    result.error = rc == ENOENT ? kDosFileNotFound : DosErrorFromErrno(rc);
    return result;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // A signal handled during the wait only interrupts it; giving up then would leave the child
    // unreaped.
    if (errno != EINTR) {
      result.error = kDosGeneralFailure;
      return result;
    }
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // Follows the shell convention: a child killed by SIGKILL, signal 9, gives 137.
    result.exit_code = 128 + WTERMSIG(status);
  }
  return result;
}

// Quotes group blanks and are dropped, even inside a word: x"y z" gives xy z. There is no escape
// character, and an unclosed quote runs to the end of the line.
std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      // Makes a word exist even without characters, so an empty pair of quotes passes an empty
      // argument.
      in_word = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

void SleepMilliseconds(int ms) {
  if (ms <= 0) return;
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  // tv_nsec must stay below one second, hence the split: 1500 ms is 1 s and 500000000 ns.
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // nanosleep stores the time left in ts, so after an interruption the sleep goes on instead of
  // starting over.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace zelmor::platform
