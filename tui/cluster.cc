/*
 * Lays items out in columns and maps keys and clicks to one of them, leaving the meaning of a
 * press to the subclasses. Positions are worked out afresh from the height and the text lengths,
 * so drawing and hit testing agree without stored geometry. sel_ is the focused item and is
 * separate from the value, which subclasses keep and exchange with a bound field as one 32-bit
 * number.
 */
#include "tui/cluster.h"

#include <algorithm>

#include "tui/group.h"

namespace tui {

Cluster::Cluster(const Rect& bounds, std::vector<std::string> items)
    : View(bounds), items_(std::move(items)) {
  options_ |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
  state_ |= sfCursorVis;
}

void Cluster::set_focused_item(int i) {
  if (i >= 0 && i < count()) sel_ = i;
}

void Cluster::Bind(IntRef ref) {
  ref_ = std::move(ref);
  set_value(ref_.Get());
}

void Cluster::StoreBinding() {
  if (ref_.bound()) ref_.Set(value());
}

// Each earlier column takes its widest text plus 6: five for the icon and one as a gap. With 2
// rows and text lengths 3, 5 and 4, column 1 starts at 5 + 6 = 11 and column 2 at 11 + 4 + 6 = 21.
int Cluster::ColumnX(int column) const {
  const int rows = std::max(1, height());
  int x = 0;
  for (int c = 0; c < column; ++c) {
    int widest = 0;
    for (int i = c * rows; i < std::min(count(), (c + 1) * rows); ++i) {
      widest = std::max(widest, HotTextLength(items_[i]));
    }
    x += widest + 6;
  }
  return x;
}

void Cluster::Draw(Painter& p) {
  const WindowColors& c = Colors();
  p.Fill(extent(), ' ', c.cluster);
  const int rows = std::max(1, height());
  const bool focused = IsFocused();
  for (int i = 0; i < count(); ++i) {
    const int x = ColumnX(i / rows);
    const int y = i % rows;
    const uint8_t attr = focused && i == sel_ ? c.cluster_focused : c.cluster;
    const int next = ColumnX(i / rows + 1);
    p.Fill({x, y, std::min(next, width()), y + 1}, ' ', attr);
    p.Text(x, y, Icon(), attr);
    p.Put(x + 2, y, static_cast<uint8_t>(MarkChar(i)), attr);
    p.HotText(x + 5, y, items_[i], attr, c.cluster_hot, width() - x - 5);
  }
  const int rows_sel = sel_ % rows;
  SetCursor(ColumnX(sel_ / rows) + 2, rows_sel);
}

int Cluster::ItemAt(char hot) const {
  for (int i = 0; i < count(); ++i) {
    if (HotKeyChar(items_[i]) == hot) return i;
  }
  return -1;
}

// MovedTo lets a subclass react to the move; RadioButtons changes its value there.
void Cluster::MoveFocus(int to) {
  sel_ = to;
  MovedTo(to);
}

int Cluster::ItemAtPoint(Point at) const {
  const int rows = std::max(1, height());
  if (at.y < 0 || at.y >= rows) return -1;
  for (int column = 0; column * rows < count(); ++column) {
    if (at.x >= ColumnX(column) && at.x < ColumnX(column + 1)) {
      const int i = column * rows + at.y;
      // The last column may be partly filled: with 5 items in 3 rows, column 1, row 2 gives index
      // 5 and thus no item.
      return i < count() ? i : -1;
    }
  }
  return -1;
}

void Cluster::HandleEvent(Event& e) {
  if (e.what == evMouseDown && MouseInView(e.where) && count() > 0) {
    const int i = ItemAtPoint(MakeLocal(e.where));
    if (i >= 0 && e.buttons == mbLeftButton) {
      MoveFocus(i);
      Press(i);
    }
    // A click inside the view is used up even when it hits no item.
    ClearEvent(e);
    return;
  }
  if (e.what != evKeyDown || count() == 0) return;
  const Phase phase = owner() ? owner()->phase() : Phase::kFocused;
  const bool focused = IsFocused() && phase == Phase::kFocused;
  const int rows = std::max(1, height());
  if (focused) {
    switch (e.key_code) {
      case kbUp:
        MoveFocus(sel_ > 0 ? sel_ - 1 : count() - 1);
        ClearEvent(e);
        return;
      case kbDown:
        MoveFocus(sel_ + 1 < count() ? sel_ + 1 : 0);
        ClearEvent(e);
        return;
      case kbRight:
        // Left and Right stop at the edges while Up and Down wrap around. With 5 items in 3 rows,
        // Right goes from 1 to 4 but stays on 2.
        if (sel_ + rows < count()) MoveFocus(sel_ + rows);
        ClearEvent(e);
        return;
      case kbLeft:
        if (sel_ - rows >= 0) MoveFocus(sel_ - rows);
        ClearEvent(e);
        return;
      case kbSpace:
        Press(sel_);
        ClearEvent(e);
        return;
      default:
        break;
    }
  }
  char typed = static_cast<char>(e.char_code());
  if (typed >= 'A' && typed <= 'Z') typed = static_cast<char>(typed - 'A' + 'a');
  const bool plain =
      (e.key_code >> 8) == 0 && typed > ' ' && (focused || phase == Phase::kPostProcess);
  const char alt = AltKeyChar(e.key_code);
  const int i = ItemAt(alt ? alt : plain ? typed : 0);
  // With neither kind of letter ItemAt gets 0, which could match an item without hot letter, hence
  // the second test.
  if (i < 0 || (!alt && !plain)) return;
  // The item is pressed only if the cluster gets the focus or already has it.
  if (!Select() && !IsFocused()) return;
  sel_ = i;
  Press(i);
  ClearEvent(e);
}

void CheckBoxes::Press(int item) {
  // Shifting a 32-bit value by 32 or more is undefined, so items from 32 on do not toggle.
  if (item < 32) value_ ^= 1u << item;
}

void RadioButtons::set_value(uint32_t v) {
  value_ = v;
  // A value beyond the items is kept but marks none of them, and the focus stays where it was.
  set_focused_item(static_cast<int>(v));
}

MultiCheckBoxes::MultiCheckBoxes(const Rect& bounds, std::vector<std::string> items,
                                 std::string states)
    : Cluster(bounds, std::move(items)), states_(std::move(states)) {
  // At least one state is needed, as set_state divides by their number.
  if (states_.empty()) states_.push_back(' ');
  states_of_.assign(static_cast<size_t>(count()), 0);
}

void MultiCheckBoxes::set_state(int item, int s) {
  if (item < 0 || item >= count()) return;
  const int n = static_cast<int>(states_.size());
  // The remainder of a negative number is negative in C++; with 3 states, -1 becomes 2 and 3
  // becomes 0.
  states_of_[item] = ((s % n) + n) % n;
}

uint32_t MultiCheckBoxes::value() const {
  uint32_t v = 0;
  // Two bits per item: states 1, 2, 0 pack to 1 + (2 << 2) = 9. Items from 16 on do not fit and
  // are left out.
  for (int i = 0; i < count() && i < 16; ++i) v |= static_cast<uint32_t>(states_of_[i]) << (2 * i);
  return v;
}

void MultiCheckBoxes::set_value(uint32_t v) {
  // A field of 3 wraps to state 0 when there are three states. Items from 16 on keep their state.
  for (int i = 0; i < count() && i < 16; ++i) set_state(i, static_cast<int>((v >> (2 * i)) & 3));
}

void MultiCheckBoxes::Press(int item) { set_state(item, states_of_[item] + 1); }

}  // namespace tui
