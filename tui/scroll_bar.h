#pragma once

#include "tui/view.h"

namespace tui {

// A vertical (one column wide) or horizontal bar with arrows and a thumb.
// A change of value is broadcast to the owner as cmScrollBarChanged with
// the bar as info. With ofPostProcess set it also takes the arrow and page
// keys that the focused view leaves.
class ScrollBar : public View {
 public:
  explicit ScrollBar(const Rect& bounds);

  bool vertical() const { return width() == 1; }
  int value() const { return value_; }
  int min() const { return min_; }
  int max() const { return max_; }
  void SetParams(int value, int min, int max, int page_step, int arrow_step);
  void SetValue(int v) { SetParams(v, min_, max_, page_step_, arrow_step_); }
  void SetRange(int min, int max) { SetParams(value_, min, max, page_step_, arrow_step_); }
  void SetStep(int page, int arrow) { SetParams(value_, min_, max_, page, arrow); }

  void Draw(Painter& p) override;
  void HandleEvent(Event& e) override;

 private:
  // Where the thumb is drawn, -1 when the bar is too short for one.
  int ThumbPos() const;

  int value_ = 0;
  int min_ = 0;
  int max_ = 0;
  int page_step_ = 1;
  int arrow_step_ = 1;
};

}  // namespace tui
