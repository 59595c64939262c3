/*
 * Drives a text screen from one loop: GetEvent picks a queued event, a due timer or a key,
 * ModalLoop hands it to the modal view, and a nonzero end state that the view accepts stops the
 * loop. Nested ExecView calls stack up on modal_stack_ and share one queue, timer list and
 * graveyard. Views given to DeferDestroy stay allocated until a handler has returned. GetEvent
 * redraws when nothing is queued or due, just before it waits for input.
 */
#include "tui/application.h"

#include <algorithm>

#include "tui/menu.h"
#include "tui/status_line.h"

namespace tui {
namespace {

Application* g_app = nullptr;

}  // namespace

Application* App() { return g_app; }

Desktop::Desktop(const Rect& bounds) : Group(bounds) {}

void Desktop::DrawBackground(Painter& p) { p.Fill(extent(), kDesktopChar, kDesktopAttr); }

Application::Application(Backend* backend)
    : Group(Rect(0, 0, backend->Size().x, backend->Size().y)), backend_(backend) {
  g_app = this;
  state_ |= sfSelected;
  desktop_ = Insert(std::make_unique<Desktop>(extent()));
  desktop_->SetOption(ofSelectable, true);
  SetCurrent(desktop_);
}

// The children are destroyed in the body because the base destructor runs only after timers_ is
// gone, and a view's destructor reaches into that list through ForgetView.
Application::~Application() {
  timers_.clear();
  graveyard_.clear();
  // Children go first, while App() still names this object.
  while (!children().empty()) Remove(children().back());
  g_app = nullptr;
}

void Application::Layout() {
  // On an 80x25 screen with one-row bars, ay becomes 1 and by 24, so the desktop gets rows 1 to
  // 23.
  Rect d = extent();
  if (menu_bar_) d.ay = menu_bar_->bounds().by;
  if (status_line_) d.by = status_line_->bounds().ay;
  desktop_->SetBounds(d);
}

void Application::SetMenuBar(std::unique_ptr<MenuBar> bar) {
  // The old bar is destroyed here, as the owner returned by Remove is dropped. A null bar gives
  // its row back to the desktop.
  if (menu_bar_) Remove(menu_bar_);
  menu_bar_ = bar ? Insert(std::move(bar)) : nullptr;
  Layout();
}

void Application::SetStatusLine(std::unique_ptr<StatusLine> line) {
  if (status_line_) Remove(status_line_);
  status_line_ = line ? Insert(std::move(line)) : nullptr;
  Layout();
}

uint16_t Application::Run() { return ModalLoop(this); }

uint16_t Application::ExecView(View* v) {
  const bool borrowed = v->owner() == nullptr;
  if (borrowed) desktop_->InsertRef(v);
  View* before = v->owner()->current();
  const uint16_t result = ModalLoop(v);
  if (borrowed) {
    desktop_->Remove(v);
  } else if (before && v->owner() && v->owner()->Contains(before)) {
    v->owner()->SetCurrent(before);
  }
  return result;
}

uint16_t Application::ModalLoop(View* v) {
  modal_stack_.push_back(v);
  v->SetState(sfModal, true);
  if (v->options() & ofSelectable) v->Select();
  // A result left from an earlier run would end the loop after its first event.
  v->set_end_state(0);
  for (;;) {
    Event e;
    GetEvent(e);
    // Valid() is not asked here: a view that refused to close would otherwise get the same key
    // forever.
    if (e.what == evKeyDown && e.key_code == kbEndOfInput) {
      v->set_end_state(v == this ? cmQuit : cmCancel);
      break;
    }
    if (e.what != evNothing) v->HandleEvent(e);
    graveyard_.clear();
    if (v->end_state() != 0) {
      if (v->Valid(v->end_state())) break;
      v->set_end_state(0);
    }
  }
  const uint16_t result = v->end_state();
  v->SetState(sfModal, false);
  modal_stack_.pop_back();
  // Once the outermost loop has unwound, new input may be scripted again.
  if (modal_stack_.empty()) input_ended_ = false;
  return result;
}

View* Application::TopModal() const {
  return modal_stack_.empty() ? const_cast<Application*>(this) : modal_stack_.back();
}

void Application::GetEvent(Event& e) {
  e = Event{};
  if (!queue_.empty()) {
    e = queue_.front();
    queue_.pop_front();
    return;
  }
  // ReadKey is not called again after the end of input. Each enclosing modal loop receives the
  // same key and unwinds in turn, but queued events still come first.
  if (input_ended_) {
    e = Event::Key(kbEndOfInput);
    return;
  }
  // A timer may have ended a modal view: let the loop look before reading on.
  if (FireDueTimers()) return;
  Redraw();
  const KeyCode k = backend_->ReadKey(NextTimeout());
  // After a timeout the event stays evNothing, and the next call fires the timer that was due.
  if (k == kbNoKey) return;
  if (k == kbEndOfInput) input_ended_ = true;
  if (k == kbMouse) {
    TakeMouseEvent(e);
    if (e.what == evMouseDown && status_line_ && status_line_->MouseInView(e.where)) {
      status_line_->HandleEvent(e);
    }
    return;
  }
  e = Event::Key(k);
  if (k != kbEndOfInput && status_line_) status_line_->HandleEvent(e);
}

void Application::TakeMouseEvent(Event& e) {
  MouseReport r;
  if (!backend_->TakeMouse(&r)) return;
  e = Event::Mouse(r.what, r.where, r.buttons);
  e.wheel = r.wheel;
  if (r.what != evMouseDown) return;
  const uint64_t now = NowMs();
  // Presses at 1000 ms and 1300 ms with the same buttons in the same cell make a double click,
  // since 300 is within 400.
  e.double_click = had_press_ && last_press_buttons_ == r.buttons && last_press_at_ == r.where &&
                   now - last_press_ms_ <= kDoubleClickMs;
  // A third press starts over instead of making a second double click.
  had_press_ = !e.double_click;
  last_press_at_ = r.where;
  last_press_buttons_ = r.buttons;
  last_press_ms_ = now;
}

void Application::HandleEvent(Event& e) {
  Group::HandleEvent(e);
  if (e.what == evCommand && e.command == cmQuit) {
    EndModal(cmQuit);
    ClearEvent(e);
  }
}

void Application::Redraw() {
  ScreenBuffer buf(width(), height());
  Painter p(&buf, {0, 0}, extent());
  if (status_line_) status_line_->Update();
  Draw(p);
  // Follow the current views down to the innermost one, which owns the caret. A group without a
  // current view is itself the leaf.
  View* leaf = this;
  while (auto* g = dynamic_cast<Group*>(leaf)) {
    if (!g->current()) break;
    leaf = g->current();
  }
  std::optional<Point> cursor;
  if (leaf->GetState(sfCursorVis) && leaf->IsFocused()) {
    const Point c = leaf->cursor();
    if (leaf->extent().Contains(c)) cursor = leaf->MakeGlobal(c);
  }
  backend_->Flush(buf, cursor, leaf->GetState(sfCursorIns));
}

int Application::SetTimer(View* target, uint32_t ms) {
  const int id = next_timer_id_++;
  timers_.push_back({id, NowMs() + ms, target});
  return id;
}

void Application::KillTimer(int id) {
  std::erase_if(timers_, [id](const Timer& t) { return t.id == id; });
}

bool Application::FireDueTimers() {
  const uint64_t now = NowMs();
  bool fired = false;
  // The search starts over after each handler, because a handler may set or kill timers and so
  // invalidate iterators. The timer is copied and erased before the call for the same reason. With
  // now read once, a handler that sets a new timer with a nonzero delay cannot keep this loop
  // running.
  for (;;) {
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [now](const Timer& t) { return t.deadline <= now; });
    if (it == timers_.end()) return fired;
    fired = true;
    const Timer t = *it;
    timers_.erase(it);
    Event e = Event::Command(evBroadcast, cmTimerExpired);
    e.info_int = t.id;
    t.target->HandleEvent(e);
    graveyard_.clear();
  }
}

int Application::NextTimeout() const {
  if (timers_.empty()) return -1;
  uint64_t next = timers_.front().deadline;
  for (const Timer& t : timers_) next = std::min(next, t.deadline);
  const uint64_t now = backend_->NowMs();
  // The cap of 2^30 ms, about 12 days, keeps the wait within int. Waking early does no harm, as
  // the loop just waits again.
  return next <= now ? 0 : static_cast<int>(std::min<uint64_t>(next - now, 1 << 30));
}

void Application::EnableCommand(uint16_t command, bool on) {
  // Only disabled commands are stored, so a command never mentioned counts as enabled.
  if (on) {
    disabled_.erase(command);
  } else {
    disabled_.insert(command);
  }
}

void Application::DeferDestroy(View* v) {
  if (!v->owner()) return;
  std::unique_ptr<View> owned = v->owner()->Remove(v);
  if (owned) graveyard_.push_back(std::move(owned));
}

void Application::ForgetView(View* v) {
  // Timers hold plain pointers, so entries for a dying view must go before FireDueTimers can call
  // it.
  std::erase_if(timers_, [v](const Timer& t) { return t.target == v; });
}

std::string Application::ScreenSizeProblem(Point size) {
  if (size.x >= kMinWidth && size.y >= kMinHeight) return {};
  return "Das Terminal ist zu klein: " + std::to_string(size.x) + "x" + std::to_string(size.y) +
         " Zeichen, mindestens " + std::to_string(kMinWidth) + "x" + std::to_string(kMinHeight) +
         " werden gebraucht.";
}

}  // namespace tui
