/*
 * Keeps child views in back-to-front order, draws them and passes events on to them. order_ lists
 * each child, while owned_ holds those the group must delete, so InsertRef fills the first and
 * InsertView both. Focus normally moves through SetCurrent, which keeps current_ and sfSelected in
 * step and broadcasts the loss and the gain. Handlers may add or remove children, so keys,
 * commands and broadcasts are routed over a copy of order_, with a membership test before each
 * call.
 */
#include "tui/group.h"

#include <algorithm>

namespace tui {

Group::Group(const Rect& bounds) : View(bounds) {}

Group::~Group() {
  current_ = nullptr;
  // Owned children die front to back; references are only let go.
  for (View* v : order_) v->owner_ = nullptr;
  order_.clear();
  while (!owned_.empty()) owned_.pop_back();
}

View* Group::InsertView(std::unique_ptr<View> v) {
  View* raw = v.get();
  owned_.push_back(std::move(v));
  InsertRef(raw);
  return raw;
}

void Group::InsertRef(View* v) {
  Rect b = v->bounds();
  if (v->options() & ofCenterX) {
    const int x = (width() - b.width()) / 2;
    b = b.Moved(x - b.ax, 0);
  }
  if (v->options() & ofCenterY) {
    const int y = (height() - b.height()) / 2;
    b = b.Moved(0, y - b.ay);
  }
  v->SetBounds(b);
  v->owner_ = this;
  order_.push_back(v);
  // Must come last: SetCurrent broadcasts to the children, and v has to be in order_ with its
  // owner set by then.
  if (CanFocus(v)) SetCurrent(v);
}

std::unique_ptr<View> Group::Remove(View* v) {
  auto it = std::find(order_.begin(), order_.end(), v);
  if (it == order_.end()) return nullptr;
  if (current_ == v) {
    // The view is going; it cannot refuse the focus.
    v->state_ &= ~sfSelected;
    current_ = nullptr;
  }
  order_.erase(it);
  v->owner_ = nullptr;
  if (!current_) {
    for (auto r = order_.rbegin(); r != order_.rend(); ++r) {
      if (CanFocus(*r)) {
        // The search runs from the front, so the topmost willing child wins. The loop must stop
        // after this call, which may reorder order_ and spoil the iterator.
        SetCurrent(*r);
        break;
      }
    }
  }
  for (auto o = owned_.begin(); o != owned_.end(); ++o) {
    if (o->get() == v) {
      std::unique_ptr<View> out = std::move(*o);
      owned_.erase(o);
      return out;
    }
  }
  // A view added with InsertRef has been taken out too, but its caller owns it already.
  return nullptr;
}

bool Group::Contains(const View* v) const {
  return std::find(order_.begin(), order_.end(), v) != order_.end();
}

void Group::BringToFront(View* v) {
  auto it = std::find(order_.begin(), order_.end(), v);
  if (it == order_.end()) return;
  // This also makes the view last in Tab order.
  order_.erase(it);
  order_.push_back(v);
}

bool Group::CanFocus(const View* v) {
  return (v->options() & ofSelectable) && v->visible() && v->enabled();
}

bool Group::SetCurrent(View* v) {
  if (v == current_) return true;
  // Only a view with ofValidate is asked; a refusal leaves the focus and both flags untouched.
  if (current_ && (current_->options() & ofValidate) && !current_->Valid(cmReleasedFocus)) {
    return false;
  }
  View* old = current_;
  if (old) {
    old->state_ &= ~sfSelected;
    // Sent while current_ still names the old view, whose sfSelected is already off.
    Message(this, evBroadcast, cmReleasedFocus, old);
  }
  current_ = v;
  if (v) {
    v->state_ |= sfSelected;
    if (v->options() & ofTopSelect) BringToFront(v);
    Message(this, evBroadcast, cmReceivedFocus, v);
  }
  return true;
}

bool Group::FocusNext(bool backwards) {
  if (order_.empty()) return false;
  const int n = static_cast<int>(order_.size());
  int start = 0;
  if (current_) {
    start = static_cast<int>(std::find(order_.begin(), order_.end(), current_) - order_.begin());
  } else {
    // Chosen so that the first step lands on an end: forwards on child 0, backwards on child n -
    // 1.
    start = backwards ? 0 : n - 1;
  }
  for (int step = 1; step <= n; ++step) {
    // The remainder of a negative number is negative in C++, hence the added n: of 4 children, one
    // step back from 0 gives -1, then 3. Step n comes round to the starting child.
    const int i = ((start + (backwards ? -step : step)) % n + n) % n;
    if (CanFocus(order_[i])) return SetCurrent(order_[i]);
  }
  if (current_ && !CanFocus(current_)) {
    current_->state_ &= ~sfSelected;
    current_ = nullptr;
  }
  return false;
}

void Group::DrawBackground(Painter&) {}

void Group::DrawChildren(Painter& p) {
  for (View* v : order_) {
    if (!v->visible()) continue;
    Painter sub = p.Sub(v->bounds());
    v->Draw(sub);
    if (v->GetState(sfShadow)) {
      const Rect b = v->bounds();
      // Drawn through p because the shadow lies outside the child's own bounds. Children further
      // front are painted later and cover it.
      p.Shade({b.bx, b.ay + 1, b.bx + 2, b.by + 1}, kShadowAttr);
      p.Shade({b.ax + 2, b.by, b.bx, b.by + 1}, kShadowAttr);
    }
  }
}

void Group::Draw(Painter& p) {
  DrawBackground(p);
  DrawChildren(p);
}

void Group::Route(Event& e, uint16_t option) {
  // A handler may change order_ during the loop, which would spoil iterators into it.
  const std::vector<View*> snapshot = order_;
  for (View* v : snapshot) {
    if (e.what == evNothing) return;
    // Hidden views still see them: a hidden window may wait for the command
    // that shows it again.
    if (!Contains(v) || !(v->options() & option) || !v->enabled()) continue;
    v->HandleEvent(e);
  }
}

void Group::RouteMouse(Event& e) {
  const Point at = MakeLocal(e.where);
  for (auto r = order_.rbegin(); r != order_.rend(); ++r) {
    View* v = *r;
    if (!v->visible() || !v->bounds().Contains(at)) continue;
    if (!v->enabled()) {
      // A disabled child swallows the event, so nothing behind it reacts.
      ClearEvent(e);
      return;
    }
    // A press that cannot move the focus is dropped, so the child never sees it.
    if (e.what == evMouseDown && CanFocus(v) && v != current_ && !SetCurrent(v)) {
      ClearEvent(e);
      return;
    }
    v->HandleEvent(e);
    return;
  }
}

void Group::HandleEvent(Event& e) {
  if (e.what == evNothing) return;
  if (e.what & evMouse) {
    RouteMouse(e);
  } else if (e.what & (evKeyDown | evCommand)) {
    // Children can read phase() to tell which pass is calling them; it returns to kFocused
    // afterwards.
    phase_ = Phase::kPreProcess;
    Route(e, ofPreProcess);
    phase_ = Phase::kFocused;
    if (e.what != evNothing && current_ && current_->visible() && current_->enabled()) {
      current_->HandleEvent(e);
    }
    phase_ = Phase::kPostProcess;
    Route(e, ofPostProcess);
    phase_ = Phase::kFocused;
  } else if (e.what & evBroadcast) {
    const std::vector<View*> snapshot = order_;
    for (View* v : snapshot) {
      if (e.what == evNothing) return;
      if (Contains(v)) v->HandleEvent(e);
    }
  }
}

bool Group::Valid(uint16_t command) {
  if (command == cmReleasedFocus) {
    return !current_ || !(current_->options() & ofValidate) || current_->Valid(command);
  }
  // Stops at the first refusal, so children further front are then not asked.
  for (View* v : order_) {
    if (!v->Valid(command)) return false;
  }
  return true;
}

uint16_t Group::GetHelpCtx() const {
  // The current child's context wins; the group's own serves as fallback.
  uint16_t h = current_ ? current_->GetHelpCtx() : hcNoContext;
  return h == hcNoContext ? View::GetHelpCtx() : h;
}

void Group::StoreBinding() {
  for (View* v : order_) v->StoreBinding();
}

}  // namespace tui
