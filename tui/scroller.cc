/*
 * Keeps a scroll offset in step with up to two optional scroll bars. ScrollTo and SetLimit clamp
 * the offset and push it to the bars; a bar moved by the user reports back through HandleEvent,
 * which pulls the values in.
 */
#include "tui/scroller.h"

#include <algorithm>

#include "tui/scroll_bar.h"

namespace tui {

Scroller::Scroller(const Rect& bounds, ScrollBar* hbar, ScrollBar* vbar)
    : View(bounds), hbar_(hbar), vbar_(vbar) {
  options_ |= ofSelectable;
}

void Scroller::SyncBars() {
  // Setting the first bar can broadcast at once. Without this flag the handler would then read the
  // second bar's old value and overwrite the new delta_.y.
  syncing_ = true;
  if (hbar_) {
    hbar_->SetParams(delta_.x, 0, std::max(0, limit_.x - width()), std::max(1, width() - 1), 1);
  }
  if (vbar_) {
    vbar_->SetParams(delta_.y, 0, std::max(0, limit_.y - height()), std::max(1, height() - 1), 1);
  }
  syncing_ = false;
}

void Scroller::ScrollTo(int x, int y) {
  // With 100 columns in a view of 80 the offset ends at 20; a smaller area pins it to 0.
  delta_.x = std::clamp(x, 0, std::max(0, limit_.x - width()));
  delta_.y = std::clamp(y, 0, std::max(0, limit_.y - height()));
  SyncBars();
}

void Scroller::SetLimit(int x, int y) {
  limit_ = {x, y};
  ScrollTo(delta_.x, delta_.y);
}

void Scroller::HandleEvent(Event& e) {
  // The last test rejects a null info pointer, which would otherwise match a missing bar.
  if (e.what == evBroadcast && e.command == cmScrollBarChanged && !syncing_ &&
      (e.info_ptr == hbar_ || e.info_ptr == vbar_) && e.info_ptr) {
    delta_.x = hbar_ ? hbar_->value() : delta_.x;
    delta_.y = vbar_ ? vbar_->value() : delta_.y;
  } else if (e.what == evMouseWheel) {
    ScrollTo(delta_.x, delta_.y + 3 * e.wheel);
    ClearEvent(e);
  }
}

}  // namespace tui
