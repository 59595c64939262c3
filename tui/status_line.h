#pragma once

#include <string>
#include <vector>

#include "tui/view.h"

namespace tui {

// One key of the status line; an empty text makes a hidden key that acts
// without being shown.
struct StatusItem {
  std::string text;  // "~F1~ Hilfe"
  KeyCode key = 0;
  uint16_t command = 0;
};

// The keys shown while the help context lies in [min, max].
struct StatusDef {
  uint16_t min = 0;
  uint16_t max = 0xFFFF;
  std::vector<StatusItem> items;
};

// The bottom line: keys that follow the help context of the innermost
// modal view's focused view (the first matching range wins), then a hint.
class StatusLine : public View {
 public:
  StatusLine(const Rect& bounds, std::vector<StatusDef> defs);
  // The visible item at column x, -1 for none.
  int ItemAt(int x) const;

  // Text shown right of the keys for a help context; empty by default.
  virtual std::string Hint(uint16_t help_ctx);
  // Takes the help context of the innermost modal view.
  void Update();
  uint16_t shown_ctx() const { return ctx_; }

  void Draw(Painter& p) override;
  // Turns a key of the current range into its command.
  void HandleEvent(Event& e) override;

 private:
  const StatusDef* Current() const;

  std::vector<StatusDef> defs_;
  uint16_t ctx_ = hcNoContext;
};

}  // namespace tui
