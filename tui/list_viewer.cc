/*
 * Shows a scrolled window onto a list and keeps its focused entry and a scroll bar in step. Keys,
 * wheel turns, clicks and scroll bar broadcasts all move the focus through FocusItem, which clamps
 * the index, scrolls the window and updates the bar. ListBox supplies the entries from its own
 * strings and exchanges the focused index with a bound integer.
 */
#include "tui/list_viewer.h"

#include <algorithm>

#include "tui/group.h"
#include "tui/scroll_bar.h"

namespace tui {

ListViewer::ListViewer(const Rect& bounds, ScrollBar* vbar) : View(bounds), vbar_(vbar) {
  options_ |= ofSelectable | ofFirstClick;
  if (vbar_) vbar_->SetStep(std::max(1, height() - 1), 1);
}

void ListViewer::SetRange(int n) {
  range_ = std::max(0, n);
  if (vbar_) vbar_->SetRange(0, std::max(0, range_ - 1));
  // Focusing again pulls the focus into a shrunken list: entry 9 becomes 3 when n is 4.
  FocusItem(focused_);
}

void ListViewer::FocusItem(int item) {
  // An empty list is handled apart because std::clamp needs an upper bound not below the lower
  // one.
  focused_ = range_ == 0 ? 0 : std::clamp(item, 0, range_ - 1);
  if (focused_ < top_) top_ = focused_;
  // With height 5 and top 0, focusing entry 7 moves top to 3.
  if (focused_ >= top_ + height()) top_ = focused_ - height() + 1;
  // Keeps the last page full: 6 entries in 5 rows allow top to be at most 1.
  top_ = std::max(0, std::min(top_, std::max(0, range_ - height())));
  if (focused_ < top_) top_ = focused_;
  // Sending only a changed value, here and in HandleEvent, stops list and bar from notifying each
  // other endlessly.
  if (vbar_ && vbar_->value() != focused_) vbar_->SetValue(focused_);
}

void ListViewer::SelectItem(int item) {
  Message(owner(), evBroadcast, cmListItemSelected, this);
  (void)item;
}

void ListViewer::Draw(Painter& p) {
  const WindowColors& c = Colors();
  const bool active = IsFocused();
  for (int y = 0; y < height(); ++y) {
    const int item = top_ + y;
    uint8_t attr = c.list;
    std::string text;
    if (item < range_) {
      if (active && item == focused_) {
        attr = c.list_focused;
      } else if (IsSelected(item)) {
        attr = c.list_selected;
      }
      text = GetText(item, width() - 1);
    }
    p.Fill({0, y, width(), y + 1}, ' ', attr);
    p.Text(1, y, text, attr, width() - 1);
  }
  SetCursor(1, focused_ - top_);
}

void ListViewer::HandleEvent(Event& e) {
  if (e.what == evBroadcast && e.command == cmScrollBarChanged && vbar_ && e.info_ptr == vbar_) {
    if (vbar_->value() != focused_) FocusItem(vbar_->value());
    return;
  }
  if (e.what == evMouseDown && MouseInView(e.where)) {
    const int item = top_ + MakeLocal(e.where).y;
    if (item < range_) {
      FocusItem(item);
      if (e.double_click && e.buttons == mbLeftButton) SelectItem(focused_);
    }
    ClearEvent(e);
    return;
  }
  if (e.what == evMouseWheel) {
    FocusItem(focused_ + 3 * e.wheel);
    ClearEvent(e);
    return;
  }
  if (e.what != evKeyDown || !IsFocused()) return;
  const int page = std::max(1, height() - 1);
  int to = focused_;
  switch (e.key_code) {
    case kbUp:
      to = focused_ - 1;
      break;
    case kbDown:
      to = focused_ + 1;
      break;
    case kbPgUp:
      to = focused_ - page;
      break;
    case kbPgDn:
      to = focused_ + page;
      break;
    case kbCtrlPgUp:
      to = 0;
      break;
    case kbCtrlPgDn:
      // An empty list gives -1 here, which FocusItem turns into 0.
      to = range_ - 1;
      break;
    case kbHome:
      to = top_;
      break;
    case kbEnd:
      to = top_ + height() - 1;
      break;
    default:
      if (e.key_code == kbSpace && focused_ < range_) {
        SelectItem(focused_);
        ClearEvent(e);
      }
      return;
  }
  FocusItem(to);
  ClearEvent(e);
}

ListBox::ListBox(const Rect& bounds, ScrollBar* vbar) : ListViewer(bounds, vbar) {}

void ListBox::NewList(std::vector<std::string> items) {
  items_ = std::move(items);
  SetRange(static_cast<int>(items_.size()));
  FocusItem(0);
}

std::string ListBox::GetText(int item, int max_len) {
  if (item < 0 || item >= static_cast<int>(items_.size())) return {};
  return items_[item].substr(0, static_cast<size_t>(std::max(0, max_len)));
}

void ListBox::Bind(IntRef ref) {
  ref_ = std::move(ref);
  // The index is clamped to the present range, so NewList must come before Bind; it would also
  // reset the focus to 0.
  FocusItem(static_cast<int>(ref_.Get()));
}

void ListBox::StoreBinding() {
  if (ref_.bound()) ref_.Set(static_cast<uint32_t>(focused()));
}

}  // namespace tui
