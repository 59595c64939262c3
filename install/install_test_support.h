/*
 * Lets a test run the installer in a private directory and inspect what it left there. MakeRun
 * starts a run object while the ZELMOR variable points to that directory, and the file helpers
 * write inputs and read results. ScopedEnv and LogCapture change state of the whole process and
 * put it back in their destructors, so they belong in local variables that end in reverse order.
 */
#pragma once

// Scratch directories, environment, captured log lines and a reader of the
// settings file for the installer's tests.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "baselib/log_hook.h"
#include "config/settings.h"
#include "install/install_run_object.h"
#include "msgstore/ini_file.h"
#include "platform/test_temp_dir.h"

namespace insttest {

// Only the pointer to the name is kept, so the name must outlive the object; a string literal
// does.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. had_
    // tells a variable that was empty from one that was not set, so that each is restored as it
    // was.
    if (const char* old = getenv(name)) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// LogHook is a plain function pointer and cannot carry an object, so the static Hook finds its
// target through current_. Use one capture at a time.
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
  bool Contains(const std::string& part) const {
    for (const auto& l : lines_) {
      if (l.second.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // A negative level marks an error; the same text logged as a note does not count.
  bool ContainsError(const std::string& part) const {
    for (const auto& l : lines_) {
      if (l.first < 0 && l.second.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // Counts lines, not occurrences: a line holding the text twice adds 1.
  int Count(const std::string& part) const {
    int n = 0;
    for (const auto& l : lines_) n += l.second.find(part) != std::string::npos;
    return n;
  }

 private:
  static void Hook(int16_t level, std::string_view text, uint16_t) {
    if (current_ != nullptr) current_->lines_.emplace_back(level, std::string(text));
  }
  static inline LogCapture* current_ = nullptr;
  LogHookProc previous_;
  std::vector<std::pair<int, std::string>> lines_;
};

// Binary mode keeps CR LF visible to the tests. A file that cannot be opened gives an empty
// string.
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteAll(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The temporary stream closes at the end of the statement, so the text is in the file when the
  // function returns.
  std::ofstream(path, std::ios::binary) << text;
}

inline unsigned ModeOf(const std::string& path) {
  return static_cast<unsigned>(std::filesystem::status(path).permissions()) & 0777;
}

// The settings as the other programs read them back from dir.
struct SavedSettings {
  GlobalSettings s;
  std::string main_aka;
  std::vector<std::string> akas;
};
inline SavedSettings ReadSettings(const std::string& dir) {
  SavedSettings out;
  IniFile ini = IniFile::Load(dir + "zelmor.ini");
  ExportDefinition def;
  ApplySettingsIni(ini, SettingsReadContext{dir, [] {}}, &out.s, &def);
  out.main_aka = ini.ReadString("ZLMAKA", "MainAka", "");
  std::string v;
  // ReadNth numbers the Aka lines from 1; the first number without a line ends the loop.
  for (int n = 1; ini.ReadNth("ZLMAKA", "Aka", n, v); ++n) out.akas.push_back(v);
  return out;
}

// A quiet-start run object whose configuration directory is dir.
inline RunObjectPtr<InstallRunObject> MakeRun(const std::string& dir) {
  // The variable is needed only while the run object starts; its former value is back once the
  // function returns.
  ScopedEnv env("ZELMOR", dir);
  return MakeRunObject<InstallRunObject>(kQuietStart);
}

}  // namespace insttest
