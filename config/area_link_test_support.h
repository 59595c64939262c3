#pragma once

// Shared bits of the area and link tests: a scratch directory the test
// changes into, a run object published as the current instance, and the
// log lines written meanwhile.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "baselib/zllib.h"
#include "config/tosser_base.h"
#include "platform/test_temp_dir.h"

inline std::vector<std::string>& CapturedLog() {
  static std::vector<std::string> lines;
  return lines;
}

inline void CaptureLogHook(int16_t, std::string_view text, uint16_t) {
  CapturedLog().emplace_back(text);
}

inline bool LogHas(std::string_view text) {
  for (const std::string& l : CapturedLog()) {
    if (l.find(text) != std::string::npos) return true;
  }
  return false;
}

class DataModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    old_dir_ = getcwd(buf, sizeof buf) != nullptr ? buf : "/";
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    CapturedLog().clear();
    old_hook_ = LogHook;
    LogHook = &CaptureLogHook;
    run_ = std::make_unique<TosserBase>(kQuietStart);
    g_current_instance = run_.get();
    g_open_file_count = 0;
    g_debug = false;
  }
  void TearDown() override {
    g_current_instance = nullptr;
    run_.reset();
    LogHook = old_hook_;
    g_open_file_count = 0;
    (void)chdir(old_dir_.c_str());
  }

  std::string Path(const std::string& name) const { return dir_ / name; }

  zelmor::platform::TestTempDir dir_;
  std::unique_ptr<TosserBase> run_;
  std::string old_dir_;
  LogHookProc old_hook_ = nullptr;
};
