#pragma once

// Helpers shared by the tests of this folder: temporary directories,
// captured log lines and small file utilities.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "baselib/log_hook.h"

namespace cfgtest {

// A fresh directory under the system's temporary directory, removed at the
// end of the test.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zlcfgXXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    path_ = made != nullptr ? made : "";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string dir() const { return path_ + "/"; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Collects every line given to the module's LogHook while it lives.
class LogCapture {
 public:
  LogCapture() : previous_(LogHook) {
    current_ = this;
    LogHook = &Hook;
  }
  ~LogCapture() {
    LogHook = previous_;
    current_ = nullptr;
  }
  struct Line {
    int level;
    std::string text;
    int detail;
  };
  const std::vector<Line>& lines() const { return lines_; }
  bool Contains(const std::string& part) const {
    for (const Line& l : lines_) {
      if (l.text.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  static void Hook(int16_t level, std::string_view text, uint16_t detail) {
    if (current_ != nullptr) current_->lines_.push_back({level, std::string(text), detail});
  }
  static inline LogCapture* current_ = nullptr;
  LogHookProc previous_;
  std::vector<Line> lines_;
};

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    if (old != nullptr) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

}  // namespace cfgtest
