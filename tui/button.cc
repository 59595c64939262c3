/*
 * Draws a push button and leads clicks, hot letters, Enter, Space and the cmDefault broadcast to
 * Press, which queues the command or broadcasts it to the owner. flags_ keeps the role the button
 * was built with, while am_default_ tells whether it holds the default role now. Buttons pass that
 * role around by broadcasts when the focus moves.
 */
#include "tui/button.h"

#include "tui/application.h"
#include "tui/group.h"

namespace tui {

Button::Button(const Rect& bounds, std::string title, uint16_t command, uint8_t flags)
    : View(bounds),
      title_(std::move(title)),
      command_(command),
      flags_(flags),
      am_default_((flags & bfDefault) != 0) {
  options_ |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
}

// Without an application there is no disabled set, so only the view's own state counts.
bool Button::usable() const { return enabled() && (!App() || App()->CommandEnabled(command_)); }

void Button::Press() {
  if (!usable()) return;
  if (flags_ & bfBroadcast) {
    Message(owner(), evBroadcast, command_, this);
  } else if (App()) {
    // Queued, not run at once: the command is handled after the current event is finished.
    App()->PutEvent(Event::Command(evCommand, command_, this));
  }
}

void Button::Draw(Painter& p) {
  const WindowColors& c = Colors();
  uint8_t face = c.button;
  if (!usable()) {
    face = c.button_disabled;
  } else if (IsFocused()) {
    face = c.button_focused;
  } else if (am_default_) {
    face = c.button_default;
  }
  // The last column and row are left for the shadow. A 12x2 button has an 11x1 face, and a title
  // of 4 starts at (11 - 4) / 2 = 3.
  const int w = width() - 1;
  const int h = std::max(1, height() - 1);
  p.Fill({0, 0, w, h}, ' ', face);
  const int len = HotTextLength(title_);
  const int x = std::max(0, (w - len) / 2);
  p.HotText(x, (h - 1) / 2, title_, face, usable() ? c.button_hot : face, w);
  // Shadow: a half block beside the top row, full blocks below it.
  p.Put(w, 0, 0xDC, c.button_shadow);
  for (int y = 1; y < h; ++y) p.Put(w, y, 0xDB, c.button_shadow);
  if (height() > 1) {
    p.Put(0, h, ' ', c.button_shadow);
    for (int xx = 1; xx <= w; ++xx) p.Put(xx, h, 0xDF, c.button_shadow);
  }
}

void Button::HandleEvent(Event& e) {
  if (e.what == evMouseDown) {
    if (e.buttons == mbLeftButton && MouseInView(e.where) && usable()) {
      ClearEvent(e);
      Press();
    }
    return;
  }
  if (e.what == evKeyDown) {
    const char hot = HotKeyChar(title_);
    char typed = static_cast<char>(e.char_code());
    if (typed >= 'A' && typed <= 'Z') typed = static_cast<char>(typed - 'A' + 'a');
    const Phase phase = owner() ? owner()->phase() : Phase::kFocused;
    // The plain letter counts only in post-process, after the focused view had its chance to take
    // it as text. A title without hot letter gives 0, which must not match keys that have no Alt
    // letter.
    const bool by_hot =
        hot != 0 && (AltKeyChar(e.key_code) == hot ||
                     (phase == Phase::kPostProcess && typed == hot && (e.key_code >> 8) == 0));
    const bool by_focus =
        phase == Phase::kFocused && IsFocused() && (e.key_code == kbEnter || e.key_code == kbSpace);
    if ((by_hot || by_focus) && usable()) {
      ClearEvent(e);
      Press();
    }
    return;
  }
  if (e.what != evBroadcast) return;
  switch (e.command) {
    case cmDefault:
      if (am_default_ && usable()) {
        ClearEvent(e);
        Press();
      }
      break;
    case cmGrabDefault:
    case cmReleaseDefault:
      if (flags_ & bfDefault) am_default_ = e.command == cmReleaseDefault;
      break;
    case cmReceivedFocus:
    case cmReleasedFocus:
      // A focused button without bfDefault takes the role from the default button and returns it
      // on losing focus, so Enter does not press two buttons.
      if (e.info_ptr == this && !(flags_ & bfDefault)) {
        Message(owner(), evBroadcast,
                e.command == cmReceivedFocus ? cmGrabDefault : cmReleaseDefault, this);
      }
      break;
    default:
      break;
  }
}

}  // namespace tui
