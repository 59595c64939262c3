#pragma once

#include "tui/view.h"

namespace tui {

class ScrollBar;

// A view onto a larger area of limit() columns and rows, scrolled by delta()
// and kept in step with its scroll bars. Descendants draw the area.
class Scroller : public View {
 public:
  Scroller(const Rect& bounds, ScrollBar* hbar, ScrollBar* vbar);

  Point delta() const { return delta_; }
  Point limit() const { return limit_; }
  void ScrollTo(int x, int y);
  void SetLimit(int x, int y);
  ScrollBar* hbar() const { return hbar_; }
  ScrollBar* vbar() const { return vbar_; }

  void HandleEvent(Event& e) override;

 private:
  void SyncBars();

  ScrollBar* hbar_;
  ScrollBar* vbar_;
  Point delta_;
  Point limit_;
  bool syncing_ = false;
};

}  // namespace tui
