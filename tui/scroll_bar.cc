/*
 * Keeps a value within a range, draws it as a thumb and turns wheel, mouse and key events into new
 * values. Every change runs through SetParams, which clamps, stores and then notifies the owner.
 * Drawing and click handling share ThumbPos, so a click is judged against the thumb as drawn.
 */
#include "tui/scroll_bar.h"

#include <algorithm>

#include "tui/group.h"

namespace tui {

ScrollBar::ScrollBar(const Rect& bounds) : View(bounds) {}

void ScrollBar::SetParams(int value, int min, int max, int page_step, int arrow_step) {
  // std::clamp is undefined when the upper bound is below the lower, so max is raised first. A
  // value of 12 in the range 0 to 9 is stored as 9.
  max = std::max(max, min);
  value = std::clamp(value, min, max);
  const bool changed = value != value_;
  value_ = value;
  min_ = min;
  max_ = max;
  page_step_ = page_step;
  arrow_step_ = arrow_step;
  // Sent after all fields are stored, so a receiver reads the new state. A new range or step that
  // leaves the value alone sends nothing.
  if (changed) Message(owner(), evBroadcast, cmScrollBarChanged, this);
}

void ScrollBar::Draw(Painter& p) {
  const WindowColors& c = Colors();
  const int len = vertical() ? height() : width();
  auto put = [&](int i, uint8_t ch, uint8_t attr) {
    if (vertical()) {
      p.Put(0, i, ch, attr);
    } else {
      p.Put(i, 0, ch, attr);
    }
  };
  for (int i = 0; i < len; ++i) put(i, 0xB1, c.scroll_bar);
  if (len < 2) return;
  put(0, vertical() ? 0x1E : 0x11, c.scroll_bar);
  put(len - 1, vertical() ? 0x1F : 0x10, c.scroll_bar);
  if (len < 3) return;
  put(ThumbPos(), 0xFE, c.scroll_thumb);
}

int ScrollBar::ThumbPos() const {
  const int len = vertical() ? height() : width();
  if (len < 3) return -1;
  // The thumb travels between the arrows, from cell 1 to len - 2. With 10 cells and a range of 0
  // to 29, value 12 gives 12 * 7 / 29 + 1 = 3 and value 29 gives 8. An empty range rests at 1 and
  // avoids dividing by zero.
  return max_ > min_ ? (value_ - min_) * (len - 3) / (max_ - min_) + 1 : 1;
}

void ScrollBar::HandleEvent(Event& e) {
  if (e.what == evMouseWheel) {
    SetValue(value_ + 3 * arrow_step_ * e.wheel);
    ClearEvent(e);
    return;
  }
  if (e.what == evMouseDown && MouseInView(e.where)) {
    const Point at = MakeLocal(e.where);
    const int i = vertical() ? at.y : at.x;
    const int len = vertical() ? height() : width();
    const int thumb = ThumbPos();
    int v = value_;
    if (i == 0) {
      v -= arrow_step_;
    } else if (i == len - 1) {
      v += arrow_step_;
    } else if (thumb >= 0 && i < thumb) {
      v -= page_step_;
    } else if (thumb >= 0 && i > thumb) {
      v += page_step_;
    }
    SetValue(v);
    ClearEvent(e);
    return;
  }
  if (e.what != evKeyDown || !visible()) return;
  int v = value_;
  const KeyCode k = e.key_code;
  if (vertical()) {
    switch (k) {
      case kbUp:
        v -= arrow_step_;
        break;
      case kbDown:
        v += arrow_step_;
        break;
      case kbPgUp:
        v -= page_step_;
        break;
      case kbPgDn:
        v += page_step_;
        break;
      case kbCtrlPgUp:
        v = min_;
        break;
      case kbCtrlPgDn:
        v = max_;
        break;
      default:
        // Keys that do not belong to this direction stay uncleared, so other views can still take
        // them.
        return;
    }
  } else {
    switch (k) {
      case kbLeft:
        v -= arrow_step_;
        break;
      case kbRight:
        v += arrow_step_;
        break;
      case kbCtrlLeft:
        v -= page_step_;
        break;
      case kbCtrlRight:
        v += page_step_;
        break;
      case kbHome:
        v = min_;
        break;
      case kbEnd:
        v = max_;
        break;
      default:
        return;
    }
  }
  SetValue(v);
  ClearEvent(e);
}

}  // namespace tui
