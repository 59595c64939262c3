#pragma once

// The windowed ZLMCFG: menu bar, status line with hints, the info window
// that shows every log line, and the dispatch of the menu commands to the
// ConfigEditor.

#include <cstdint>
#include <string>
#include <vector>

#include "cfgprog/config_editor.h"
#include "tui/application.h"
#include "tui/status_line.h"

// The status line whose hint follows the help context.
class HintStatusLine : public tui::StatusLine {
 public:
  explicit HintStatusLine(const tui::Rect& bounds);
  std::string Hint(uint16_t help_ctx) override;
};

class SetupApplication : public tui::Application {
 public:
  // Builds the screen and the ConfigEditor; with report_status a start-up
  // problem of the editor is shown in a message box.
  SetupApplication(tui::Backend* backend, bool report_status);
  ~SetupApplication() override;

  ConfigEditor* editor() const { return editor_.get(); }
  void GetEvent(tui::Event& e) override;
  void HandleEvent(tui::Event& e) override;
  // Puts the small title window with name and version on the desktop.
  void InsertTitleWindow();

 private:
  void InitMenuBar();
  void InitStatusLine();
  // Carries out a command of the menus; false when it is not one.
  bool RunCommand(uint16_t command);
  void SaveConfiguration();
  void SaveOneList(bool areas);
  void ShowStartProblem();

  RunObjectPtr<ConfigEditor> editor_;
};

// The log hook of the windowed program: every line into the info window,
// errors also into the log file.
void SetupLogHook(int16_t level, std::string_view text, uint16_t detail);
// The log hook of batch mode: every line on standard output, errors also
// into the log file.
void BatchLogHook(int16_t level, std::string_view text, uint16_t detail);

// The memory estimate (its lines, and the dialog showing them) and the
// routing test (the answer for a typed address, and the dialog).
std::vector<std::string> MemoryEstimateLines(ConfigEditor& editor);
void ShowMemoryEstimate(ConfigEditor& editor);
std::string RoutingTestText(ConfigEditor& editor, const std::string& typed);
void RunRoutingTest(ConfigEditor& editor);

// The program: usage, one batch command, or the windowed application.
int SetupMain();
