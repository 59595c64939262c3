#include "tui/scroll_bar.h"

#include <algorithm>

#include "tui/group.h"

namespace tui {

ScrollBar::ScrollBar(const Rect& bounds) : View(bounds) {}

void ScrollBar::SetParams(int value, int min, int max, int page_step, int arrow_step) {
  max = std::max(max, min);
  value = std::clamp(value, min, max);
  const bool changed = value != value_;
  value_ = value;
  min_ = min;
  max_ = max;
  page_step_ = page_step;
  arrow_step_ = arrow_step;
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
  const int span = len - 3;
  const int pos = max_ > min_ ? (value_ - min_) * span / (max_ - min_) + 1 : 1;
  put(pos, 0xFE, c.scroll_thumb);
}

void ScrollBar::HandleEvent(Event& e) {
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
