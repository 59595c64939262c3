#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tui/backend.h"
#include "tui/group.h"

namespace tui {

class MenuBar;
class StatusLine;

// The area between menu bar and status line that holds the windows.
class Desktop : public Group {
 public:
  explicit Desktop(const Rect& bounds);

 protected:
  void DrawBackground(Painter& p) override;
};

// The program's root view: desktop, optional menu bar and status line, the
// event loop, modal execution, timers and the set of disabled commands.
// One instance at a time; App() names it.
class Application : public Group {
 public:
  static constexpr int kMinWidth = 80;
  static constexpr int kMinHeight = 25;
  // A second press of a button in the same cell within this time is a
  // double click.
  static constexpr uint64_t kDoubleClickMs = 400;

  explicit Application(Backend* backend);
  ~Application() override;

  Backend* backend() const { return backend_; }
  Desktop* desktop() const { return desktop_; }
  MenuBar* menu_bar() const { return menu_bar_; }
  StatusLine* status_line() const { return status_line_; }
  // The menu bar takes the top row and the status line the bottom row.
  void SetMenuBar(std::unique_ptr<MenuBar> bar);
  void SetStatusLine(std::unique_ptr<StatusLine> line);

  // Runs the event loop until cmQuit; returns the command that ended it.
  uint16_t Run();
  // Runs v modally (a view without owner is put on the desktop for the
  // time) and returns the command that ended it. Every event goes to v;
  // the loop ends when v ends its modal state with a command it accepts
  // in Valid(). When input runs out, it ends with cmCancel.
  uint16_t ExecView(View* v);

  // The next event: queued ones first, then due timers, then a key that
  // the status line may turn into its command.
  virtual void GetEvent(Event& e);
  void PutEvent(const Event& e) { queue_.push_back(e); }
  void HandleEvent(Event& e) override;

  // Draws the whole screen and shows it.
  void Redraw();
  // The innermost modal view (the application when none).
  View* TopModal() const;

  // A one-shot timer: after ms the target gets a broadcast cmTimerExpired
  // with info_int = the timer id. Timers die with their target.
  int SetTimer(View* target, uint32_t ms);
  void KillTimer(int id);
  uint64_t NowMs() const { return backend_->NowMs(); }

  bool CommandEnabled(uint16_t command) const { return !disabled_.count(command); }
  void EnableCommand(uint16_t command, bool on);

  // Takes v out of its owner now and destroys it once the current event
  // has been handled (views may close themselves from their handlers).
  void DeferDestroy(View* v);
  // Called by every view's destructor.
  void ForgetView(View* v);

  // Text for a screen below the minimum size, empty when it is large enough.
  static std::string ScreenSizeProblem(Point size);

 private:
  struct Timer {
    int id;
    uint64_t deadline;
    View* target;
  };

  uint16_t ModalLoop(View* v);
  bool FireDueTimers();
  int NextTimeout() const;
  // The waiting mouse report as an event (evNothing when there is none).
  void TakeMouseEvent(Event& e);
  void Layout();

  Backend* backend_;
  Desktop* desktop_ = nullptr;
  MenuBar* menu_bar_ = nullptr;
  StatusLine* status_line_ = nullptr;
  std::deque<Event> queue_;
  std::vector<Timer> timers_;
  int next_timer_id_ = 1;
  std::set<uint16_t> disabled_;
  std::vector<std::unique_ptr<View>> graveyard_;
  std::vector<View*> modal_stack_;
  bool input_ended_ = false;
  // The last press, for finding double clicks.
  bool had_press_ = false;
  Point last_press_at_;
  uint8_t last_press_buttons_ = 0;
  uint64_t last_press_ms_ = 0;
};

// The running application, or null.
Application* App();

}  // namespace tui
