/*
 * Starts a ConfigEditor on its own configuration directory for each test and collects what it
 * logs. ZELMOR must be set before the editor is created, and the hook goes in after Start, so
 * start-up lines are not in lines_. The destructor restores the old hook before it destroys the
 * editor.
 */
#pragma once

// A fixture for ZLMCFG's tests that work on a started editor: a fresh
// configuration directory, and every log line kept ("E:" before errors).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/log_hook.h"
#include "cfgprog/cfg_test_support.h"
#include "cfgprog/config_editor.h"
#include "platform/fault_plan.h"

namespace cfgtest {

class EditorTest : public ::testing::Test {
 protected:
  EditorTest() {
    setenv("ZELMOR", setup_.cfg().c_str(), 1);
    editor_ = std::make_unique<ConfigEditor>();
    editor_->Start();
    EXPECT_EQ(editor_->status(), 0);
    old_hook_ = LogHook;
    lines_now_ = &lines_;
    LogHook = &CaptureLine;
  }
  ~EditorTest() override {
    LogHook = old_hook_;
    editor_.reset();
    lines_now_ = nullptr;
    zelmor::platform::DisarmFaultPlan();
    unsetenv("ZELMOR");
  }

  std::string AllLines() const {
    std::string s;
    for (const std::string& l : lines_) s += l + "\n";
    return s;
  }

  CfgSetup setup_;
  std::vector<std::string> lines_;
  LogHookProc old_hook_ = nullptr;
  std::unique_ptr<ConfigEditor> editor_;

 private:
  static void CaptureLine(int16_t level, std::string_view text, uint16_t) {
    if (lines_now_ != nullptr) lines_now_->push_back((level < 0 ? "E:" : "") + std::string(text));
  }
  // Static because CaptureLine has no object to work on; it follows the fixture alive at the
  // moment.
  static inline std::vector<std::string>* lines_now_ = nullptr;
};

}  // namespace cfgtest
