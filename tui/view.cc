/*
 * Gives views their default behaviour and their links to the owner chain. Colours, focus, modal
 * ending and coordinates are all found by walking owner_ upwards, so their results depend on where
 * a view is inserted. State changes and destruction also inform the owner, which keeps track of
 * the current view.
 */
#include "tui/view.h"

#include "tui/application.h"
#include "tui/group.h"

namespace tui {

View::View(const Rect& bounds) : bounds_(bounds) {}

View::~View() {
  if (owner_) owner_->Remove(this);
  if (Application* app = App()) app->ForgetView(this);
}

void View::Draw(Painter& p) { p.Fill(extent(), ' ', Colors().interior); }

void View::HandleEvent(Event&) {}

bool View::Valid(uint16_t) { return true; }

void View::SetState(uint16_t flag, bool on) {
  const bool was_visible = visible();
  state_ = on ? (state_ | flag) : (state_ & ~flag);
  // A current view that was visible and is now hidden or disabled hands the focus on, so keys do
  // not stay with a view that cannot use them.
  if ((flag & (sfVisible | sfDisabled)) && owner_ && owner_->current() == this &&
      (!visible() || !enabled()) && was_visible) {
    owner_->FocusNext(false);
  }
}

const WindowColors& View::Colors() const {
  for (const View* v = this; v; v = v->owner_) {
    if (const WindowColors* c = v->OwnColors()) return *c;
  }
  return ColorsOf(Palette::kGray);
}

void View::SetOption(uint16_t flag, bool on) {
  options_ = on ? (options_ | flag) : (options_ & ~flag);
}

bool View::IsFocused() const {
  // A view without an owner counts as focused, which ends the recursion at the root.
  if (!owner_) return true;
  return GetState(sfSelected) && owner_->IsFocused();
}

bool View::Select() {
  if (!(options_ & ofSelectable) || !owner_) return false;
  return owner_->SetCurrent(this);
}

void View::EndModal(uint16_t command) {
  for (View* v = this; v; v = v->owner_) {
    if (v->GetState(sfModal)) {
      v->end_state_ = command;
      return;
    }
  }
}

Point View::MakeGlobal(Point local) const {
  for (const View* v = this; v; v = v->owner_) {
    local.x += v->bounds_.ax;
    local.y += v->bounds_.ay;
  }
  return local;
}

Point View::MakeLocal(Point global) const {
  // The global position of the view's own corner is the offset: with the corner at (12, 6), global
  // (15, 6) becomes local (3, 0).
  const Point origin = MakeGlobal({0, 0});
  return {global.x - origin.x, global.y - origin.y};
}

void* Message(View* receiver, uint16_t what, uint16_t command, void* info) {
  if (!receiver) return nullptr;
  Event e = Event::Command(what, command, info);
  receiver->HandleEvent(e);
  return e.what == evNothing ? e.info_ptr : nullptr;
}

}  // namespace tui
